// The recorder's bar, heads-up panel and choice overlays offscreen: the bar
// over a recorder (its modes, switches and keys), the panel in every phase
// with a running clock, and the overlays' drawing. With
// TAVRIK_WRITE_REFERENCE=1 it also writes their pictures, light and dark, to
// tests/ui/reference/recorder/.
#include "platform/audio/AudioCaptureFake.h"
#include "platform/desktop/RecordingSourceFake.h"
#include "recorder/ScreenRecorder.h"
#include "support/QuickClick.h"
#include "ui/meetings/MeetingsUiSupport.h"
#include "ui/meetings/side/ElapsedTicker.h"
#include "ui/recorder/RecorderViewModel.h"
#include "ui/recorder/ScreenOverlays.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Design_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Meetings_SidePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_RecorderPlugin)

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;

class RecorderViewsTest : public ::testing::Test {
protected:
    void SetUp() override { ElapsedTicker::setClock(&m_clock); }
    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
        ElapsedTicker::setClock(nullptr);
    }

    void show(const char* document, QObject* model, QSize size, QPoint at = {20, 20})
    {
        m_view = test::createView(m_engine, document, {{u"model"_s, QVariant::fromValue(model)}});
        ASSERT_TRUE(m_view);
        m_window.resize(size);
        m_window.setColor(DS::instance()->background());
        m_view->setParentItem(m_window.contentItem());
        m_view->setPosition(at);
        m_window.show();
        m_window.requestActivate();
        test::settle();
    }

    QQuickItem* find(const char* name) const { return test::findVisible(m_window.contentItem(), name); }
    static QString text(QQuickItem* item) { return item ? item->property("text").toString() : u"<missing>"_s; }
    void click(const char* name)
    {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name;
        test::pressAndRelease(m_window, *item);
        test::settle();
    }

    ManualClock m_clock;
    // Outlive the view, which binds to them until TearDown.
    std::unique_ptr<ScreenRecorder> m_recorder;
    std::unique_ptr<RecorderViewModel> m_model;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

// What the view model was asked to do.
struct Calls {
    int record = 0;
    int close = 0;
    int stop = 0;
    RecorderViewModel::Actions actions()
    {
        return {[this] { ++record; }, [this] { ++close; }, [this] { ++stop; }, nullptr};
    }
};

TEST_F(RecorderViewsTest, TheBarShowsAndSetsTheRecordersOptions)
{
    // Chosen in an earlier run: an area, without the computer's sound.
    m_recorder = std::make_unique<ScreenRecorder>(
        ScreenRecorder::Services{.options = {ScreenRecorder::Mode::area, true, false}, .chooseWindow = [](const QSet<QString>&, auto) {}});
    ScreenRecorder& recorder = *m_recorder;
    show("import Tavrik.Recorder\nRecorderBar {}", RecorderViewModel::forRecorder(recorder, &recorder), {600, 104});
    const auto selected = [&](const char* name) { return find(name)->property("selected").toBool(); };

    EXPECT_EQ(text(find("screenMode")), u"Screen"_s);
    EXPECT_EQ(find("screenMode")->property("help").toString(), u"The whole screen with the pointer"_s);
    EXPECT_EQ(find("windowMode")->property("help").toString(), u"Click the window to record"_s);
    EXPECT_EQ(find("areaMode")->property("help").toString(), u"Drag to choose part of the screen"_s);
    EXPECT_FALSE(selected("screenMode"));
    EXPECT_FALSE(selected("windowMode"));
    EXPECT_TRUE(selected("areaMode"));
    EXPECT_EQ(find("microphoneSwitch")->property("label").toString(), u"Record your voice"_s);
    EXPECT_EQ(find("soundSwitch")->property("label").toString(), u"Record the computer's sound"_s);
    EXPECT_TRUE(find("microphoneSwitch")->property("isOn").toBool());
    EXPECT_FALSE(find("soundSwitch")->property("isOn").toBool());
    EXPECT_EQ(find("soundSwitch")->property("symbol").toString(), u"speaker.slash"_s);
    EXPECT_EQ(find("recordButton")->property("variant").toInt(), 0) << "primary";
    EXPECT_EQ(find("closeButton")->property("variant").toInt(), 2) << "quiet";
    EXPECT_EQ(m_view->width(), 560);
    EXPECT_EQ(m_view->height(), 64);
    test::writeReference(m_window, "recorder", "bar");

    click("windowMode");
    EXPECT_EQ(recorder.mode(), ScreenRecorder::Mode::window);
    EXPECT_TRUE(selected("windowMode"));
    EXPECT_FALSE(selected("areaMode"));

    // The microphone is never held back: always enabled, fully drawn.
    QQuickItem* microphone = find("microphoneSwitch");
    EXPECT_TRUE(microphone->isEnabled());
    EXPECT_EQ(microphone->opacity(), 1);
    click("microphoneSwitch");
    EXPECT_FALSE(recorder.microphone());
    EXPECT_EQ(microphone->property("symbol").toString(), u"mic.slash"_s);
    click("soundSwitch");
    EXPECT_TRUE(recorder.systemAudio());
    EXPECT_EQ(find("soundSwitch")->property("symbol").toString(), u"speaker.wave.2.fill"_s);

    // A change made elsewhere shows too.
    recorder.setMode(ScreenRecorder::Mode::screen);
    test::settle();
    EXPECT_TRUE(selected("screenMode"));
    EXPECT_FALSE(selected("windowMode"));
}

// A desktop that records no single window and cannot black out excluded apps
// (a Wayland session): no window choice, and the bar says what is recorded.
TEST_F(RecorderViewsTest, TheBarOffersOnlyWhatTheDesktopRecords)
{
    auto source = std::make_shared<RecordingSourceFake>();
    source->windows = false;
    source->hidesExcluded = false;
    // Chosen on an earlier desktop: a window.
    m_recorder =
        std::make_unique<ScreenRecorder>(ScreenRecorder::Services{.source = source, .options = {ScreenRecorder::Mode::window, true, true}});
    ScreenRecorder& recorder = *m_recorder;
    EXPECT_EQ(recorder.mode(), ScreenRecorder::Mode::screen);
    show("import Tavrik.Recorder\nRecorderBar {}", RecorderViewModel::forRecorder(recorder, &recorder), {600, 104});
    EXPECT_FALSE(find("windowMode")) << "no window choice";
    ASSERT_TRUE(find("screenMode") && find("areaMode"));
    EXPECT_TRUE(find("screenMode")->property("selected").toBool());
    EXPECT_TRUE(find("screenMode")->property("help").toString().contains(u"apps you excluded are recorded too"_s));
    EXPECT_TRUE(find("areaMode")->property("help").toString().contains(u"Apps you excluded are recorded too"_s));
    recorder.setMode(ScreenRecorder::Mode::window);
    EXPECT_EQ(recorder.mode(), ScreenRecorder::Mode::screen) << "no window mode to choose";
    test::writeReference(m_window, "recorder", "bar-no-windows");
}

// No sound server: before anything is recorded the bar says so, its sound
// switches read off and cannot be pressed, and Record records the screen.
TEST_F(RecorderViewsTest, WithoutASoundServerTheBarSaysSoAndRecordsWithoutSound)
{
    auto audio = std::make_shared<AudioCaptureFake>();
    audio->setNoServer(u"The sound server is not running."_s);
    m_recorder = std::make_unique<ScreenRecorder>(ScreenRecorder::Services{
        .source = std::make_shared<RecordingSourceFake>(), .audio = audio, .runner = [](std::function<void()> work) { work(); }});
    ScreenRecorder& recorder = *m_recorder;
    show("import Tavrik.Recorder\nRecorderBar {}", RecorderViewModel::forRecorder(recorder, &recorder), {600, 140});
    EXPECT_FALSE(find("soundNote")) << "nothing is known before the bar comes up";
    ASSERT_TRUE(recorder.toggle());
    QCoreApplication::processEvents();
    test::settle();

    for (const char* name : {"microphoneSwitch", "soundSwitch"}) {
        SCOPED_TRACE(name);
        QQuickItem* toggle = find(name);
        ASSERT_TRUE(toggle);
        EXPECT_FALSE(toggle->property("isOn").toBool());
        EXPECT_FALSE(toggle->isEnabled());
        EXPECT_TRUE(toggle->property("label").toString().endsWith(u"cannot be recorded: The sound server is not running."_s))
            << toggle->property("label").toString().toStdString();
    }
    EXPECT_EQ(text(find("soundNote")), u"The sound server is not running. Record makes the recording without sound."_s);
    EXPECT_GT(m_view->implicitHeight(), 64) << "the bar grows by its note";
    click("microphoneSwitch");
    EXPECT_TRUE(recorder.microphone()) << "a switch that cannot be pressed changes nothing";
    test::writeReference(m_window, "recorder", "bar-no-sound");

    // Turned off earlier: no note for what was not asked for.
    recorder.setMicrophone(false);
    recorder.setSystemAudio(false);
    test::settle();
    EXPECT_FALSE(find("soundNote"));
    EXPECT_EQ(m_view->implicitHeight(), 64);
}

TEST_F(RecorderViewsTest, ReturnRecordsAndEscapeClosesLikeTheirButtons)
{
    Calls calls;
    m_model = std::make_unique<RecorderViewModel>(calls.actions());
    show("import Tavrik.Recorder\nRecorderBar {}", m_model.get(), {600, 104});
    QTest::keyClick(&m_window, Qt::Key_Return);
    EXPECT_EQ(calls.record, 1);
    EXPECT_EQ(calls.close, 0);
    QTest::keyClick(&m_window, Qt::Key_Escape);
    EXPECT_EQ(calls.close, 1);
    QTest::keyClick(&m_window, Qt::Key_Space);
    click("recordButton");
    click("closeButton");
    EXPECT_EQ(calls.record, 2);
    EXPECT_EQ(calls.close, 2);
    EXPECT_EQ(calls.stop, 0);
}

TEST_F(RecorderViewsTest, ThePanelShowsTheCountdownTheRunningTimeAndTheSaving)
{
    Calls calls;
    m_model = std::make_unique<RecorderViewModel>(calls.actions());
    RecorderViewModel& model = *m_model;
    show("import Tavrik.Recorder\nRecorderHud {}", &model, {270, 84});
    const char* const rows[] = {"countdownRow", "recordingRow", "finishingRow"};
    const auto shownRows = [&] {
        QStringList shown;
        for (const char* row : rows) {
            if (find(row))
                shown << QLatin1String(row);
        }
        return shown;
    };
    EXPECT_EQ(m_view->width(), 230);
    EXPECT_EQ(m_view->height(), 44);

    for (const ScreenRecorder::Phase phase :
         {ScreenRecorder::Phase::idle, ScreenRecorder::Phase::choosing, ScreenRecorder::Phase::done, ScreenRecorder::Phase::failed}) {
        SCOPED_TRACE(ScreenRecorder::phaseName(phase).toStdString());
        model.setRecorderState(phase, 0, m_clock.now());
        test::settle();
        EXPECT_EQ(shownRows(), QStringList());
    }

    model.setRecorderState(ScreenRecorder::Phase::countdown, 3, {});
    test::settle();
    EXPECT_EQ(shownRows(), QStringList{u"countdownRow"_s});
    EXPECT_EQ(text(find("countdownText")), u"Recording in 3…"_s);
    test::writeReference(m_window, "recorder", "hud-countdown");
    model.setRecorderState(ScreenRecorder::Phase::countdown, 2, {});
    test::settle();
    EXPECT_EQ(text(find("countdownText")), u"Recording in 2…"_s);
    click("cancelButton");
    EXPECT_EQ(calls.stop, 1);

    model.setRecorderState(ScreenRecorder::Phase::recording, 0, m_clock.now().addSecs(-65));
    test::settle();
    EXPECT_EQ(shownRows(), QStringList{u"recordingRow"_s});
    EXPECT_EQ(text(find("elapsedText")), u"1:05"_s);
    m_clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(text(find("elapsedText")), u"1:06"_s) << "it ticks each second";
    test::writeReference(m_window, "recorder", "hud-recording");
    click("stopButton");
    EXPECT_EQ(calls.stop, 2) << "Cancel and Stop ask the same of the recorder";

    model.setRecorderState(ScreenRecorder::Phase::finishing, 0, {});
    test::settle();
    EXPECT_EQ(shownRows(), QStringList{u"finishingRow"_s});
    EXPECT_EQ(text(find("savingText")), u"Saving…"_s);
    test::writeReference(m_window, "recorder", "hud-finishing");
    EXPECT_EQ(calls.record + calls.close, 0);
}

// The overlays lie over a desktop: a picture stands in for it.
class RecorderOverlayViewsTest : public RecorderViewsTest {
protected:
    void showOverlay(const char* document)
    {
        m_desktop = test::createView(m_engine,
                                     "import QtQuick\nRectangle { width: 640; height: 400\n"
                                     "gradient: Gradient { orientation: Gradient.Horizontal\n"
                                     "GradientStop { position: 0; color: '#3d6fb6' } GradientStop { position: 1; color: '#e0b050' } }\n"
                                     "Rectangle { x: 60; y: 60; width: 300; height: 220; color: '#f4f4f4'; border.color: '#999' } }",
                                     {});
        ASSERT_TRUE(m_desktop);
        m_desktop->setParentItem(m_window.contentItem());
        show(document, &m_overlay, {640, 400}, {0, 0});
        m_view->setSize({640, 400});
        test::settle();
    }
    void TearDown() override
    {
        RecorderViewsTest::TearDown();
        if (m_desktop)
            m_desktop->setParentItem(nullptr);
    }

    ScreenOverlayModel m_overlay;
    std::unique_ptr<QQuickItem> m_desktop;
};

TEST_F(RecorderOverlayViewsTest, TheAreaOverlayDimsWithAHintThenCutsOutTheDrag)
{
    showOverlay("import Tavrik.Recorder\nAreaOverlay {}");
    EXPECT_EQ(text(find("areaHint")), u"Drag to choose an area · Esc to cancel"_s);
    EXPECT_FALSE(find("areaOutline"));
    const QImage hint = m_window.grabWindow();
    // Black at 35 % over the desktop's light window.
    EXPECT_NEAR(qRed(hint.pixel(80, 250)), 0xf4 * 0.65, 3);
    test::writeReference(m_window, "recorder", "area-hint");

    m_overlay.mark(QRectF(100.4, 120, 200.9, 100.2), u"200 × 100"_s);
    test::settle();
    EXPECT_FALSE(find("areaHint"));
    EXPECT_EQ(text(find("sizeLabel")), u"200 × 100"_s);
    EXPECT_LT(find("sizeLabel")->y() + find("sizeLabel")->height(), 120) << "above the rectangle";
    const QImage drag = m_window.grabWindow();
    EXPECT_EQ(qRed(drag.pixel(200, 170)), 0xf4) << "the rectangle is not dimmed";
    EXPECT_NEAR(qRed(drag.pixel(80, 250)), 0xf4 * 0.65, 3) << "the rest still is";
    test::writeReference(m_window, "recorder", "area-drag");
}

TEST_F(RecorderOverlayViewsTest, ThePickerOutlinesTheWindowWithItsName)
{
    showOverlay("import Tavrik.Recorder\nWindowPickerOverlay {}");
    EXPECT_EQ(text(find("pickerHint")), u"Click the window to record · Esc to cancel"_s);
    EXPECT_FALSE(find("windowOutline"));
    m_overlay.mark(QRectF(60, 60, 300, 220), u"notes.txt — Editor"_s);
    test::settle();
    ASSERT_TRUE(find("windowOutline"));
    EXPECT_EQ(find("windowOutline")->property("border").value<QObject*>()->property("width").toInt(), 3);
    EXPECT_EQ(text(find("windowName")), u"notes.txt — Editor"_s);
    test::writeReference(m_window, "recorder", "picker");
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
