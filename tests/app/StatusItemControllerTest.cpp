// The tray popover over a real application state with fake platform parts,
// on the offscreen platform: one window built once, shown and hidden by the
// icon's clicks, its visibility and content following the state.
#include "app/StatusItemController.h"

#include "api/LocalAPIConfig.h"
#include "app/HomeServices.h"
#include "app/StatusIcon.h"
#include "app/StatusItemFixture.h"
#include "capture/ActivityMonitor.h"
#include "capture/RecordingState.h"
#include "common/DateForm.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/WindowVisibility.h"
#include "ui/home/HomeView.h"
#include "ui/menubar/MenuBarPanelModel.h"

#include <QApplication>
#include <QtMath>
#include <QScreen>
#include <QCursor>
#include <QDeadlineTimer>
#include <QProcess>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <sys/stat.h>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using StatusItemControllerTest = StatusItemFixture;

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The local API starts and stops on pool threads and reports on the main thread.
template <typename Predicate>
bool settleUntil(Predicate done)
{
    QDeadlineTimer deadline(10'000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST_F(StatusItemControllerTest, ToggleShowsAndHidesOneWindowWhoseVisibilityFollows)
{
    EXPECT_FALSE(m_controller->popover()) << "built on first opening";
    int visibilityChanges = 0;
    // The controller outlives this body: the count must not be written after it.
    QObject counting;
    QObject::connect(&m_controller->visibility(), &WindowVisibility::isVisibleChanged, &counting, [&] { ++visibilityChanges; });

    m_controller->togglePopover();
    QQuickWindow* window = m_controller->popover();
    ASSERT_TRUE(window);
    EXPECT_TRUE(m_controller->isShown());
    EXPECT_TRUE(m_controller->visibility().isVisible());
    EXPECT_EQ(PipAnimations::visibilityOf(window), &m_controller->visibility());
    EXPECT_EQ(window->width(), 280) << "the panel's own width";
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));

    m_controller->togglePopover();
    EXPECT_FALSE(m_controller->isShown());
    EXPECT_FALSE(m_controller->visibility().isVisible());

    m_controller->togglePopover();
    EXPECT_EQ(m_controller->popover(), window) << "kept and reused";
    EXPECT_TRUE(m_controller->visibility().isVisible());
    EXPECT_EQ(visibilityChanges, 3);
}

// Opened from the bottom of the screen, the panel stays clear of where it
// was opened from as its content grows: a panel grown downwards would lie
// over the tray icon, and the next click on the icon would land on Quit.
TEST_F(StatusItemControllerTest, APanelThatGrowsStaysClearOfWhereItOpened)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    const QPoint opener(area.right() - 20, area.bottom() - 10);
    QCursor::setPos(opener);
    if (QCursor::pos() != opener)
        GTEST_SKIP() << "this platform does not move the pointer";
    m_controller->togglePopover();
    QQuickWindow* window = m_controller->popover();
    ASSERT_TRUE(window);
    QQuickItem* panel = window->contentItem()->childItems().value(0);
    ASSERT_TRUE(panel);
    EXPECT_FALSE(window->frameGeometry().contains(opener)) << "placed above the opener";

    panel->setImplicitHeight(panel->implicitHeight() + 120);
    EXPECT_EQ(window->height(), qCeil(panel->implicitHeight()));
    EXPECT_FALSE(window->geometry().contains(opener)) << "grew over where it was opened from";
    EXPECT_TRUE(area.contains(window->geometry())) << "left the screen";
}

TEST_F(StatusItemControllerTest, TrayIconAndPanelFollowTheDesktopsColourScheme)
{
    const auto drawnIn = [this](bool dark) {
        const QImage shown = m_controller->trayIcon()->icon().pixmap(QSize(StatusIcon::kWidth, StatusIcon::kHeight)).toImage();
        const QImage expected = StatusIcon::render(StatusIcon::State::paused, false, StatusIcon::labelColor(dark), 1);
        return shown.convertToFormat(QImage::Format_ARGB32_Premultiplied) == expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    for (const bool dark : {true, false, true}) {
        m_colorScheme->set(dark);
        EXPECT_EQ(DS::instance()->dark(), dark);
        EXPECT_TRUE(drawnIn(dark)) << (dark ? "dark" : "light");
    }
}

TEST_F(StatusItemControllerTest, TrayLabelSaysAwakeOrSleepingByTheIntentAlone)
{
    const QString awake = QStringLiteral("Tavrik, Tavrik is awake");
    const QString sleeping = QStringLiteral("Tavrik, Tavrik is sleeping");
    const struct Step {
        const char* what;
        std::function<void()> act;
        QString label;
        QString headline; // the popover's, which keeps what the label leaves out
    } steps[] = {
        {"recording off", [] {}, sleeping, QStringLiteral("Recording off")},
        {"recording on", [this] { m_settings->setIsRecordingEnabled(true); }, awake, QStringLiteral("Recording")},
        {"private window", [this] { m_state->monitor().setPrivacy(true, false); }, sleeping, QStringLiteral("Not recording this window")},
        {"private window gone", [this] { m_state->monitor().setPrivacy(false, false); }, awake, QStringLiteral("Recording")},
        {"paused for an hour", [this] { m_state->pauseForOneHour(); }, sleeping, QStringLiteral("Paused")},
        {"permission withdrawn",
         [this] {
             m_state->resumeFromPause();
             m_screenAccess->m_granted = false;
             m_permissions->refresh();
         },
         sleeping, QStringLiteral("Needs permission")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(m_controller->trayIcon()->toolTip(), step.label);
        EXPECT_EQ(m_controller->panel().headline(), step.headline);
    }
}

TEST_F(StatusItemControllerTest, OpeningReadsThePermissionsAgain)
{
    m_screenAccess->m_granted = false; // revoked since the last look
    EXPECT_EQ(m_permissions->screenRecording(), PermissionStatus::granted);
    m_controller->togglePopover();
    EXPECT_EQ(m_permissions->screenRecording(), PermissionStatus::notGranted);
    EXPECT_TRUE(m_controller->panel().headline().startsWith(QStringLiteral("Needs permission")));
    EXPECT_EQ(m_controller->panel().warning(), MenuBarPanelModel::Warning::PermissionWarning);
    EXPECT_FALSE(m_controller->panel().switchEnabled());
}

TEST_F(StatusItemControllerTest, EscapeAndTheActionsThatLeaveCloseIt)
{
    const struct Case {
        const char* name;
        std::function<void(StatusItemController&, AppState&)> act;
    } cases[] = {
        {"escape",
         [](StatusItemController& controller, AppState&) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(controller.popover(), &escape);
         }},
        {"remember this moment", [](StatusItemController& controller, AppState&) { controller.panel().rememberNow(); }},
        {"screen recording", [](StatusItemController&, AppState& state) { state.toggleScreenRecording(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_controller->togglePopover();
        ASSERT_TRUE(m_controller->isShown());
        c.act(*m_controller, *m_state);
        EXPECT_FALSE(m_controller->isShown());
        EXPECT_FALSE(m_controller->visibility().isVisible());
    }
}

TEST_F(StatusItemControllerTest, PanelFollowsTheStateAndItsSwitchAndPauseActOnIt)
{
    MenuBarPanelModel& panel = m_controller->panel();
    m_settings->setIsRecordingEnabled(true);
    settle();
    EXPECT_TRUE(panel.recordingEnabled());
    EXPECT_EQ(panel.pauseTitle(), MenuBarPanelModel::kPauseTitle);

    panel.togglePause();
    ASSERT_TRUE(m_state->monitor().inputs().snoozedUntil);
    EXPECT_EQ(*m_state->monitor().inputs().snoozedUntil, m_clock.now().addSecs(AppState::kSnoozeSeconds));
    EXPECT_EQ(panel.pauseTitle(), MenuBarPanelModel::kResumeTitle);
    panel.togglePause();
    EXPECT_FALSE(m_state->monitor().inputs().snoozedUntil);
    EXPECT_EQ(panel.pauseTitle(), MenuBarPanelModel::kPauseTitle);

    // The switch ends a pause: off leaves nothing to resume, and on records.
    panel.togglePause();
    panel.setRecordingEnabled(false);
    settle();
    EXPECT_FALSE(m_settings->isRecordingEnabled());
    EXPECT_FALSE(m_state->monitor().inputs().snoozedUntil);
    EXPECT_FALSE(panel.pauseShown()) << "no pause row while recording is off";

    // A pause ends at its end, and the row offers a new one.
    m_settings->setIsRecordingEnabled(true);
    settle();
    panel.togglePause();
    EXPECT_EQ(panel.pauseTitle(), MenuBarPanelModel::kResumeTitle);
    m_clock.advance(std::chrono::seconds(AppState::kSnoozeSeconds));
    settle();
    EXPECT_EQ(panel.pauseTitle(), MenuBarPanelModel::kPauseTitle);
    EXPECT_EQ(m_state->recordingState().kind, RecordingState::Kind::recording);
}

// The tray's pause is the one state: the home sidebar, the status line and
// the local API's health say it with its end, and the sidebar's click ends it
// rather than switching recording off.
TEST_F(StatusItemControllerTest, APauseFromTheTrayReadsTheSameEverywhereAndTheSidebarResumesIt)
{
    m_settings->setIsRecordingEnabled(true);
    m_settings->setLocalAPIEnabled(true);
    ASSERT_TRUE(settleUntil([this] { return m_state->localAPIPort() != 0; }));
    MenuBarPanelModel& panel = m_controller->panel();
    HomeView& sidebar = m_state->home().view();
    // `tavrik health`, as a person types it.
    const auto health = [this] {
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"TAVRIK_API_CONFIG"_s, LocalAPIConfig::path(dataRoot()));
        cli.setProcessEnvironment(environment);
        cli.start(QStringLiteral(TAVRIK_CLI_PATH), {u"health"_s});
        if (!cli.waitForFinished(10'000))
            return nlohmann::json();
        return nlohmann::json::parse(cli.readAllStandardOutput().toStdString(), nullptr, false);
    };
    ASSERT_EQ(health().value("recording", false), true);

    panel.togglePause(); // "Pause for 1 hour"
    settle();
    const QDateTime until = m_clock.now().addSecs(AppState::kSnoozeSeconds);
    const QString end = pauseEndText(until);
    EXPECT_TRUE(sidebar.statusText().startsWith(u"Paused until "_s + end)) << sidebar.statusText().toStdString();
    EXPECT_EQ(sidebar.statusTooltip(), u"Paused until "_s + end + u". Click to resume."_s);
    EXPECT_FALSE(sidebar.recordingActive()) << "the ring, not the dot";
    EXPECT_EQ(panel.message(), u"Paused until "_s + end + u". Nothing is remembered until then."_s);
    const nlohmann::json paused = health();
    EXPECT_EQ(paused.value("recording", true), false);
    EXPECT_EQ(paused.value("pauseReason", ""), "snoozed");
    EXPECT_EQ(paused.value("pausedUntil", ""), DateForm::toApiText(until).toStdString());

    sidebar.toggleRecording();
    settle();
    EXPECT_FALSE(m_state->monitor().inputs().snoozedUntil) << "the click resumed";
    EXPECT_TRUE(m_settings->isRecordingEnabled()) << "and left the switch on";
    EXPECT_EQ(m_state->recordingState().kind, RecordingState::Kind::recording);
    EXPECT_TRUE(sidebar.statusText().startsWith(u"Recording \u00B7"_s));
    EXPECT_EQ(panel.pauseTitle(), MenuBarPanelModel::kPauseTitle);
    const nlohmann::json resumed = health();
    EXPECT_EQ(resumed.value("recording", false), true);
    EXPECT_FALSE(resumed.contains("pausedUntil"));

    // Recording, the same click switches it off, and the next one on again.
    sidebar.toggleRecording();
    settle();
    EXPECT_FALSE(m_settings->isRecordingEnabled());
    EXPECT_TRUE(sidebar.statusText().startsWith(u"Recording off"_s));
    sidebar.toggleRecording();
    settle();
    EXPECT_TRUE(m_settings->isRecordingEnabled());
}

TEST_F(StatusItemControllerTest, EachOpeningReadsTodaysTimeAndTheNewestMomentsOfTheStore)
{
    ASSERT_TRUE(m_state->database());
    CaptureRecord record;
    record.capturedAt = m_clock.now();
    record.bundleID = QStringLiteral("org.gnome.Terminal");
    record.appName = QStringLiteral("Terminal");
    record.text = QStringLiteral("words on screen");
    m_state->database()->captures().insertCapture({record});

    MenuBarPanelModel& panel = m_controller->panel();
    m_controller->togglePopover();
    const auto arrived = [&panel] { return panel.moments()->rowCount() == 1 && panel.capturedToday(); };
    // The reads run on the shared pool; a busy machine may take a while.
    QElapsedTimer waited;
    waited.start();
    while (!arrived() && waited.elapsed() < 20'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    ASSERT_TRUE(arrived()) << "both reads land";
    EXPECT_TRUE(panel.headline().endsWith(QStringLiteral(" today"))) << panel.headline().toStdString();
    EXPECT_EQ(panel.moments()->data(panel.moments()->index(0), RecentMomentsModel::TitleRole), QStringLiteral("Terminal"));

    // A moment closes the popover on its way to Rewind.
    panel.openMoment(0);
    EXPECT_FALSE(m_controller->isShown());
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::umask(077);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    QApplication app(argc, argv);
    // As the application does, so the popover's controls take the design system's look.
    tavrik::ds::useControlStyle();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
