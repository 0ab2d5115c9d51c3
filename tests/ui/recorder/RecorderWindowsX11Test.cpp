// The recorder's windows on a private X display with openbox and two
// monitors, driven by real pointer and key events (xdotool): an area dragged
// on the second monitor, Escape, the window picker over real windows, and
// the bar and the heads-up panel placed on the pointer's monitor; and the
// overlays as seen on the screen with and without a compositing manager.
#include "platform/x11/FloatingWindowsX11.h"
#include "platform/x11/WindowListX11.h"
#include "recorder/ScreenRecorder.h"
#include "support/XvfbSession.h"
#include "ui/design/ControlStyle.h"
#include "ui/recorder/AreaSelector.h"
#include "ui/recorder/RecorderPanels.h"
#include "ui/recorder/ScreenOverlays.h"
#include "ui/recorder/WindowPicker.h"

#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Design_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Meetings_SidePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_RecorderPlugin)

namespace tavrik {
namespace {

using test::waitUntil;
using namespace Qt::StringLiterals;

test::XvfbSession* display = nullptr;

// A large primary monitor, and a small one to its right.
const QRect kLeft(0, 0, 1920, 1080);
const QRect kRight(1920, 0, 800, 500);
const std::vector<DisplayInfo> kDisplays{{11, u"left"_s, kLeft, true}, {22, u"right"_s, kRight, false}};

class RecorderWindowsX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!display->isRunning())
            GTEST_SKIP() << display->skipReason().toStdString();
        if (!display->run(u"xdotool"_s, {u"version"_s}))
            GTEST_SKIP() << "xdotool is not installed";
        m_engine = std::make_unique<QQmlEngine>();
    }

    static bool xdotool(const QStringList& arguments) { return display->run(u"xdotool"_s, arguments); }
    static bool allExposed(const std::vector<QQuickWindow*>& windows)
    {
        return !windows.empty() && std::all_of(windows.begin(), windows.end(), [](QQuickWindow* w) { return w->isExposed(); });
    }
    // Shown overlays of this process, whoever made them.
    static int visibleOverlays()
    {
        int count = 0;
        for (QWindow* window : QGuiApplication::topLevelWindows())
            count += window->isVisible() && window->flags().testFlag(Qt::BypassWindowManagerHint) ? 1 : 0;
        return count;
    }

    std::unique_ptr<QQmlEngine> m_engine;
};

TEST_F(RecorderWindowsX11Test, ADragOnTheSecondMonitorSelectsInItsOwnPixels)
{
    AreaSelector selector({.engine = m_engine.get(), .displays = [] { return kDisplays; }});
    ASSERT_TRUE(display->movePointer({2000, 100}));
    int calls = 0;
    int overlaysAtCompletion = -1;
    std::optional<AreaSelection> chosen;
    selector.begin([&](std::optional<AreaSelection> selection) {
        ++calls;
        overlaysAtCompletion = visibleOverlays();
        chosen = selection;
    });
    ASSERT_EQ(selector.overlays().size(), 2u) << "one overlay per monitor";
    ASSERT_TRUE(waitUntil([&] { return allExposed(selector.overlays()); }));
    EXPECT_EQ(selector.overlays()[1]->geometry(), kRight);

    ASSERT_TRUE(xdotool({u"mousedown"_s, u"1"_s}));
    ASSERT_TRUE(display->movePointer({2100, 180}));
    // Past the monitor's bottom edge: followed, then clipped to it.
    ASSERT_TRUE(display->movePointer({2300, 700}));
    ASSERT_TRUE(xdotool({u"mouseup"_s, u"1"_s}));
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(overlaysAtCompletion, 0) << "the overlays are gone before the completion runs";
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->displayID, 22u);
    EXPECT_EQ(chosen->rect, QRect(80, 100, 300, 400));
    EXPECT_FALSE(selector.selecting());
}

TEST_F(RecorderWindowsX11Test, EscapeEndsTheSelectionWithNothingAndOtherKeysDoNot)
{
    AreaSelector selector({.engine = m_engine.get(), .displays = [] { return kDisplays; }});
    ASSERT_TRUE(display->movePointer({500, 500}));
    std::vector<std::optional<AreaSelection>> answers;
    selector.begin([&](std::optional<AreaSelection> selection) { answers.push_back(selection); });
    ASSERT_TRUE(waitUntil([&] { return allExposed(selector.overlays()) && selector.inputGrabbed(); }))
        << "the overlay under the pointer takes the keyboard";

    ASSERT_TRUE(xdotool({u"key"_s, u"a"_s, u"Return"_s}));
    ASSERT_TRUE(display->movePointer({520, 520})); // a round trip: the keys have arrived
    EXPECT_TRUE(selector.selecting());
    EXPECT_TRUE(answers.empty());

    ASSERT_TRUE(xdotool({u"key"_s, u"Escape"_s}));
    ASSERT_TRUE(waitUntil([&] { return !answers.empty(); }));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);
    EXPECT_EQ(visibleOverlays(), 0);

    // A click without a drag is nothing too; the selector is ready again.
    selector.begin([&](std::optional<AreaSelection> selection) { answers.push_back(selection); });
    ASSERT_TRUE(waitUntil([&] { return allExposed(selector.overlays()); }));
    ASSERT_TRUE(xdotool({u"click"_s, u"1"_s}));
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }));
    EXPECT_FALSE(answers[1]);
}

TEST_F(RecorderWindowsX11Test, ThePickerPicksTheWindowUnderThePointerButNeverOursOrAnExcludedOne)
{
    auto editor = test::TestWindow::open({u"editor-app"_s, u"notes.txt"_s, Qt::gray, QRect(100, 100, 400, 300)});
    auto secret = test::TestWindow::open({u"secret-app"_s, u"Vault"_s, Qt::darkGreen, QRect(600, 100, 300, 300)});
    ASSERT_TRUE(editor && secret);
    QRasterWindow ours;
    ours.setGeometry(1000, 100, 300, 300);
    ours.show();
    ASSERT_TRUE(waitUntil([&] { return ours.isExposed(); }));

    WindowPicker picker({.engine = m_engine.get(), .windows = std::make_shared<WindowListX11>()});
    std::vector<std::optional<std::uint32_t>> answers;
    int overlaysAtCompletion = -1;
    ASSERT_TRUE(display->movePointer({1100, 200}));
    picker.begin({u"secret-app"_s}, [&](std::optional<std::uint32_t> window) {
        answers.push_back(window);
        overlaysAtCompletion = visibleOverlays();
    });
    ASSERT_TRUE(waitUntil([&] { return allExposed(picker.overlays()); }));
    auto* left = picker.overlays()[0];
    const auto outline = [&] { return left->contentItem()->childItems().value(0)->property("model").value<QObject*>(); };
    ASSERT_TRUE(outline());

    // Over our own window and the excluded one: nothing offered, a click waits on.
    for (const QPoint at : {QPoint(1100, 200), QPoint(700, 200)}) {
        SCOPED_TRACE(at.x());
        ASSERT_TRUE(display->movePointer(at));
        EXPECT_FALSE(outline()->property("marked").toBool());
        ASSERT_TRUE(xdotool({u"click"_s, u"1"_s}));
        ASSERT_TRUE(display->movePointer(at + QPoint(5, 5)));
        EXPECT_TRUE(picker.picking());
    }

    ASSERT_TRUE(display->movePointer({300, 250}));
    EXPECT_TRUE(waitUntil([&] { return outline()->property("marked").toBool(); }));
    EXPECT_EQ(outline()->property("rect").toRectF(), QRectF(editor->geometry()));
    EXPECT_TRUE(outline()->property("label").toString().startsWith(u"notes.txt"_s))
        << outline()->property("label").toString().toStdString();
    ASSERT_TRUE(xdotool({u"click"_s, u"1"_s}));
    ASSERT_TRUE(waitUntil([&] { return !answers.empty(); }));
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(QString::number(*answers[0]), editor->windowID());
    EXPECT_EQ(overlaysAtCompletion, 0);

    // Escape cancels.
    picker.begin({}, [&](std::optional<std::uint32_t> window) { answers.push_back(window); });
    ASSERT_TRUE(waitUntil([&] { return allExposed(picker.overlays()) && picker.inputGrabbed(); }));
    ASSERT_TRUE(xdotool({u"key"_s, u"Escape"_s}));
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }));
    EXPECT_FALSE(answers[1]);
    EXPECT_EQ(visibleOverlays(), 0);
}

// What the area selector's overlays show over a window of a known colour,
// read back from the screen itself: the window dimmed, then (after the window
// turns another colour under them) either still the first colour, from the
// overlays' own picture, or the new one, seen through them.
class OverlaysOnScreenTest : public RecorderWindowsX11Test {
protected:
    // On the second monitor, clear of the hint in its middle.
    static constexpr QRect kWindow{1940, 20, 200, 150};

    // The pixel as the X server has it.
    static QColor shownAt(QPoint at)
    {
        QScreen* screen = QGuiApplication::screenAt(at);
        return screen ? screen->grabWindow(0).toImage().pixelColor(at - screen->geometry().topLeft()) : QColor();
    }
    static QColor dimmed(QColor colour) // the area overlay's 35 % black
    {
        return QColor::fromRgbF(colour.redF() * 0.65f, colour.greenF() * 0.65f, colour.blueF() * 0.65f);
    }
    static bool near(QColor a, QColor b)
    {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
    }

    // Shows the area selector over a window of colour `first`, turns the
    // window `later` under it, and expects the window's place to show
    // `shownLater` then. Returns whether the overlays carried a picture.
    bool showOver(QColor first, QColor later, QColor shownLater)
    {
        auto window = test::TestWindow::open({u"tavrik-below"_s, u"Below"_s, first, kWindow});
        EXPECT_TRUE(window);
        if (!window)
            return false;
        const QPoint middle = kWindow.center();
        EXPECT_TRUE(waitUntil([&] { return shownAt(middle) == first; }));

        AreaSelector selector({.engine = m_engine.get(), .displays = [] { return kDisplays; }, .floatingWindows = m_floating});
        EXPECT_TRUE(display->movePointer({1500, 900}));
        bool answered = false;
        selector.begin([&](std::optional<AreaSelection>) { answered = true; });
        EXPECT_TRUE(waitUntil([&] { return allExposed(selector.overlays()) && selector.inputGrabbed(); }));
        const auto* model = selector.overlays().at(0)->contentItem()->childItems().value(0)->property("model").value<ScreenOverlayModel*>();
        const bool withPicture = model && !model->picture().isNull();
        QColor shown;
        EXPECT_TRUE(waitUntil([&] { return near(shown = shownAt(middle), dimmed(first)); }))
            << "shown " << shown.name().toStdString() << ", not " << dimmed(first).name().toStdString();

        // Drawn and synced when fill returns; a compositing manager redraws
        // the screen after it, so that is waited for.
        EXPECT_TRUE(window->fill(later));
        EXPECT_TRUE(waitUntil([&] { return near(shown = shownAt(middle), dimmed(shownLater)); }))
            << "shown " << shown.name().toStdString() << ", not " << dimmed(shownLater).name().toStdString();

        EXPECT_TRUE(xdotool({u"key"_s, u"Escape"_s}));
        EXPECT_TRUE(waitUntil([&] { return answered; }));
        return withPicture;
    }

    std::shared_ptr<FloatingWindowsX11> m_floating = std::make_shared<FloatingWindowsX11>();
};

TEST_F(OverlaysOnScreenTest, WithoutACompositingManagerTheOverlaysShowAStillPictureOfTheMonitor)
{
    ASSERT_FALSE(m_floating->composited());
    // The picture is taken once, before the overlays show.
    const QColor red(200, 60, 20);
    EXPECT_TRUE(showOver(red, Qt::blue, red));
}

TEST_F(OverlaysOnScreenTest, WithACompositingManagerTheDesktopShowsThroughTheOverlays)
{
    if (QStandardPaths::findExecutable(u"xcompmgr"_s).isEmpty())
        GTEST_SKIP() << "xcompmgr is not installed";
    QProcess compositor;
    compositor.start(u"xcompmgr"_s, {});
    ASSERT_TRUE(compositor.waitForStarted());
    const auto stop = qScopeGuard([&] {
        compositor.kill();
        compositor.waitForFinished();
        waitUntil([&] { return !m_floating->composited(); });
    });
    ASSERT_TRUE(waitUntil([&] { return m_floating->composited(); }));

    EXPECT_FALSE(showOver(QColor(200, 60, 20), Qt::blue, Qt::blue));
}

TEST_F(RecorderWindowsX11Test, TheBarAndThePanelComeUpOnThePointersMonitor)
{
    ScreenRecorder recorder({});
    auto floating = std::make_shared<FloatingWindowsX11>();
    int resultModels = 0;
    QPointer<QObject> firstModel;
    RecorderPanels panels(
        {.recorder = &recorder, .engine = m_engine.get(), .floatingWindows = floating, .makeResultModel = [&](QObject* parent) {
             auto* model = new QObject(parent);
             if (++resultModels == 1)
                 firstModel = model;
             return model;
         }});
    const auto frame = [&](QQuickWindow* window) { return floating->frame(std::uint32_t(window->winId())).value_or(QRect()); };

    ASSERT_TRUE(display->movePointer({2300, 300}));
    panels.showBar();
    QQuickWindow* bar = panels.bar();
    ASSERT_TRUE(bar);
    // Centred on the 800 × 500 monitor, its bottom 36 above the monitor's.
    EXPECT_TRUE(waitUntil([&] { return bar->isExposed() && frame(bar) == QRect(1920 + 120, 500 - 36 - 64, 560, 64); }))
        << frame(bar).x() << "," << frame(bar).y() << " " << frame(bar).width() << "x" << frame(bar).height();
    EXPECT_FALSE(bar->isActive()) << "shown without taking the focus";
    // Rounded only where transparent corners show the desktop, not black.
    QObject* barModel = bar->contentItem()->childItems().value(0)->property("model").value<QObject*>();
    ASSERT_TRUE(barModel);
    EXPECT_EQ(barModel->property("rounded").toBool(), floating->composited());

    panels.showHud();
    QQuickWindow* hud = panels.hud();
    ASSERT_TRUE(hud);
    EXPECT_TRUE(waitUntil([&] { return hud->isExposed() && frame(hud) == QRect(1920 + 285, 14, 230, 44); }))
        << frame(hud).x() << "," << frame(hud).y();

    // Again, with the pointer on the other monitor: the same bar moves there.
    ASSERT_TRUE(display->movePointer({500, 500}));
    panels.showBar();
    EXPECT_EQ(panels.bar(), bar);
    EXPECT_TRUE(waitUntil([&] { return frame(bar) == QRect(680, 1080 - 36 - 64, 560, 64); })) << frame(bar).x() << "," << frame(bar).y();
    int bars = 0;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        bars += window->isVisible() && window->width() == 560 && window->height() == 64 ? 1 : 0;
    EXPECT_EQ(bars, 1);
    panels.hideBar();
    panels.hideHud();
    EXPECT_TRUE(waitUntil([&] { return !bar->isExposed() && !hud->isExposed(); }));

    // The result window: ordinary, made once; closing it gives the next
    // showing a fresh model.
    panels.showResult();
    QQuickWindow* result = panels.result();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->title(), u"Recording"_s);
    EXPECT_EQ(result->size(), QSize(720, 600));
    EXPECT_FALSE(result->flags().testFlag(Qt::Tool));
    EXPECT_TRUE(waitUntil([&] { return result->isExposed(); }));
    panels.showResult();
    EXPECT_EQ(resultModels, 1) << "showing it again keeps its view";
    result->close();
    EXPECT_EQ(resultModels, 2);
    EXPECT_TRUE(waitUntil([&] { return firstModel.isNull(); })) << "the old model goes with its view";
    panels.showResult();
    EXPECT_EQ(panels.result(), result);
    EXPECT_TRUE(waitUntil([&] { return result->isExposed(); }));
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::umask(077);
    auto session = tavrik::test::XvfbSession::start({2720, 1080, true});
    tavrik::display = session.get();
    // The monitors exist before Qt connects, so it starts with both.
    if (session->isRunning()
        && !session->setMonitors({{QStringLiteral("left"), tavrik::kLeft, true}, {QStringLiteral("right"), tavrik::kRight, false}}))
        return 1;
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    tavrik::ds::useControlStyle();
    return tavrik::test::runGuiTests(argc, argv, *session);
}
