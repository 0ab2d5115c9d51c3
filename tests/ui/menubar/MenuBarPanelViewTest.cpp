// The tray panel's view offscreen over its model, a fake state and a real
// keyed store: the rows a recording with a running meeting shows (the stop
// row with its running time, three moments, key caps where a shortcut is
// set), and those of a missing permission (the warning row, the switch
// disabled, no pause). With TAVRIK_WRITE_REFERENCE=1 it also writes its
// pictures, light and dark, to tests/ui/reference/menubar/.
#include "ui/menubar/MenuBarPanelModel.h"

#include "common/Clock.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/SearchFilter.h"
#include "models/SpeechModelStatus.h"
#include "support/QuickClick.h"
#include "ui/meetings/MeetingsUiSupport.h"
#include "ui/meetings/side/ElapsedTicker.h"
#include "ui/menubar/FakePanelState.h"
#include "ui/search/PreviewImages.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Design_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_SearchPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Meetings_SidePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_MenuBarPlugin)

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;

class MenuBarPanelViewTest : public ::testing::Test {
protected:
    MenuBarPanelViewTest()
    {
        EXPECT_TRUE(m_dir.isValid());
        // The moments' times in a locale whose short style has no seconds.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        m_state.database = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
        PreviewImages::install(m_engine, {});
        ElapsedTicker::setClock(&m_clock);
    }
    ~MenuBarPanelViewTest() override
    {
        ElapsedTicker::setClock(nullptr);
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
    }

    void insert(const QString& bundleID, const QString& app, const QString& title, int minutesAgo)
    {
        CaptureRecord record;
        record.capturedAt = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
        record.bundleID = bundleID;
        record.appName = app;
        record.windowTitle = title;
        record.text = u"words on screen"_s;
        m_state.database->captures().insertCapture({record});
    }

    void show()
    {
        MenuBarPanelSource source = m_state.source();
        source.recentMoments = [](Database& database, const QDateTime&) { return database.captures().recentCaptures(SearchFilter{}, 3); };
        source.now = [this] { return m_clock.now(); };
        m_model = std::make_unique<MenuBarPanelModel>(std::move(source));
        m_model->showing();
        m_view = test::createView(m_engine, "import Tavrik.MenuBar\nMenuBarPanelView {}",
                                  {{u"model"_s, QVariant::fromValue<QObject*>(m_model.get())}});
        ASSERT_TRUE(m_view);
        m_view->setParentItem(m_window.contentItem());
        m_window.show();
        test::settle();
        // As the status item does: the window takes the panel's size.
        m_window.resize(QSizeF(m_view->implicitWidth(), m_view->implicitHeight()).toSize());
        m_view->setSize(m_window.size());
        test::settle();
    }

    QQuickItem* find(const char* name) const { return test::findVisible(m_window.contentItem(), name); }
    QString textOf(const char* name) const
    {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString() : QString();
    }

    QTemporaryDir m_dir;
    // The meeting's running time reads this clock, so a slow machine cannot move it on.
    ManualClock m_clock{QDateTime::currentDateTimeUtc()};
    FakePanelState m_state;
    std::unique_ptr<MenuBarPanelModel> m_model;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(MenuBarPanelViewTest, ARecordingWithAMeetingShowsTheStopRowTheTimeAndThreeMoments)
{
    m_state.capturedSeconds = 7500;
    m_state.meetingRecording = true;
    m_state.message = u"Transcribing the meeting on this computer. 12 min so far."_s;
    m_state.meeting = {PanelMeetingState::Status::recording, false, false, m_clock.now().addSecs(-12 * 60 - 5)};
    m_state.suggestion = u"Zoom"_s; // hidden: a meeting records
    insert(u"org.gnome.Nautilus"_s, u"Files"_s, u"Documents"_s, 30);
    insert(u"org.gnome.TextEditor"_s, u"Text Editor"_s, u"plan.md"_s, 12);
    insert(u"org.gnome.Terminal"_s, u"Terminal"_s, QString(), 3);
    insert(u"firefox"_s, u"Firefox"_s, u"Release notes"_s, 1);
    show();

    EXPECT_EQ(m_view->width(), 280);
    EXPECT_EQ(textOf("headline"), u"Recording · 2h 05m today"_s);
    EXPECT_TRUE(find("recordingDot"));
    EXPECT_FALSE(find("ring"));
    EXPECT_FALSE(find("warningButton"));
    EXPECT_FALSE(find("suggestionCard"));
    EXPECT_TRUE(find("recordingSwitch")->isEnabled());
    EXPECT_EQ(find("meetingButton")->property("text").toString(), u"Stop meeting"_s);
    EXPECT_EQ(textOf("meetingElapsed"), u"12:05"_s);
    EXPECT_FALSE(find("meetingBusy"));

    QStringList moments;
    for (QQuickItem* title : test::findAllVisible(m_window.contentItem(), "momentTitle"))
        moments << title->property("text").toString();
    EXPECT_EQ(moments, (QStringList{u"Release notes"_s, u"Terminal"_s, u"plan.md"_s}));
    // Caps on the rows whose shortcut is set: Ask and Rewind, not Remember this.
    EXPECT_EQ(test::findAllVisible(m_window.contentItem(), "keys").size(), 2);
    test::writeReference(m_window, "menubar", "recording");

    test::pressAndRelease(m_window, *find("moment1"));
    test::pressAndRelease(m_window, *find("meetingButton"));
    EXPECT_EQ(m_state.calls.size(), 2);
    EXPECT_TRUE(m_state.calls.value(0).startsWith(u"moment "_s));
    EXPECT_EQ(m_state.calls.value(1), u"stop meeting"_s);
}

TEST_F(MenuBarPanelViewTest, WithoutThePermissionTheWarningRowShowsAndTheSwitchIsOff)
{
    m_state.headline = u"Needs permission"_s;
    m_state.message = u"Tavrik cannot see the screen. Open setup to see why and what to do."_s;
    m_state.screenGranted = false;
    m_state.capturing = false;
    m_state.recordingActive = false;
    m_state.recordingEnabled = false;
    m_state.suggestion = u"Zoom"_s;
    show();

    EXPECT_EQ(textOf("headline"), u"Needs permission · 0m today"_s);
    EXPECT_TRUE(find("ring"));
    EXPECT_FALSE(find("recordingDot"));
    QQuickItem* warning = find("warningButton");
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->property("text").toString(), u"Let Tavrik see the screen…"_s);
    EXPECT_FALSE(find("recordingSwitch")->isEnabled());
    EXPECT_FALSE(find("pauseButton"));
    EXPECT_TRUE(find("suggestionCard"));
    EXPECT_EQ(textOf("suggestionTitle"), u"Meeting in Zoom?"_s);
    EXPECT_FALSE(find("moment0")) << "no moments, no rows";
    test::writeReference(m_window, "menubar", "needs-permission");

    test::pressAndRelease(m_window, *warning);
    test::pressAndRelease(m_window, *find("recordSuggestion"));
    EXPECT_EQ(m_state.calls, (QStringList{u"open %1"_s.arg(static_cast<int>(PanelWindow::onboarding)), u"answer 1"_s}));
}

// The panel is where a failed Record meeting is read: the model it needs and
// the way to it show whole, not cut after the reason's first words.
TEST_F(MenuBarPanelViewTest, AFailedMeetingsReasonShowsWholeWithTheModelAndTheWayToIt)
{
    m_state.message = u"The meeting could not be recorded: "_s + SpeechModelStatus::notReadyLine(SpeechModelStatus::Reason::notDownloaded) + u'.';
    show();

    QQuickItem* message = find("message");
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->property("text").toString().contains(u"Meeting transcription model, not downloaded yet · Settings → Models"_s));
    EXPECT_FALSE(message->property("truncated").toBool());
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
