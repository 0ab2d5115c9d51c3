// The tray popover over a real application state with fake platform parts,
// on the offscreen platform: one window built once, shown and hidden by the
// icon's clicks, its visibility and content following the state.
#include "app/StatusItemController.h"

#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/PermissionManager.h"
#include "app/WindowManager.h"
#include "capture/WindowContext.h"
#include "platform/atspi/AccessibilityFake.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/desktop/GlobalHotkeys.h"
#include "platform/desktop/ScreenCaptureAccess.h"
#include "platform/desktop/ScreenSourceFake.h"
#include "platform/desktop/WindowList.h"
#include "platform/files/FileManager.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "ui/design/WindowVisibility.h"
#include "ui/menubar/MenuBarPanelModel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace tavrik {
namespace {

class StatusItemControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_settings = std::make_unique<AppSettings>(
            std::make_unique<QSettings>(m_folder.filePath(QStringLiteral("Tavrik.ini")), QSettings::IniFormat));
        m_screenAccess->m_granted = true;
        m_permissions = std::make_unique<PermissionManager>(
            PermissionManager::Probes{m_screenAccess, std::make_shared<AccessibilityFake>(), m_accessibilitySwitch}, m_settings->store(),
            m_clock);
        m_permissions->refresh();

        AppEnvironment environment;
        environment.clock = &m_clock;
        environment.secrets = &m_secrets;
        environment.dataRoot = [this] { return m_folder.filePath(QStringLiteral("data")); };
        environment.makeScreenSource = [] { return std::make_unique<ScreenSourceFake>(); };
        environment.makeActivitySources = [] { return ActivitySources{}; };
        auto windows = std::make_shared<WindowListFake>();
        environment.windowList = windows;
        environment.contextProvider =
            std::make_shared<ContextProvider>(windows, std::make_shared<AccessibilityFake>(), m_accessibilitySwitch);
        environment.clipboard = std::make_shared<ClipboardFake>();
        environment.fileManager = std::make_shared<FileManagerFake>();
        environment.hotkeys = std::make_shared<GlobalHotkeysFake>();
        m_state = std::make_unique<AppState>(*m_settings, *m_permissions, m_windows, std::move(environment));
        // The state makes its one controller while it starts, as in the
        // application, so its own actions can close the popover.
        ASSERT_TRUE(m_state->bootstrap());
        m_controller = m_state->statusItem();
        ASSERT_TRUE(m_controller);
    }

    void TearDown() override { m_state.reset(); }

    QTemporaryDir m_folder;
    ManualClock m_clock{QDateTime(QDate(2025, 3, 7), QTime(10, 0), Qt::LocalTime).toUTC()};
    SecretStoreMemory m_secrets;
    std::shared_ptr<ScreenCaptureAccessFake> m_screenAccess = std::make_shared<ScreenCaptureAccessFake>();
    std::shared_ptr<AccessibilitySwitchFake> m_accessibilitySwitch = std::make_shared<AccessibilitySwitchFake>();
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<PermissionManager> m_permissions;
    WindowManager m_windows;
    std::unique_ptr<AppState> m_state;
    StatusItemController* m_controller = nullptr;
};

TEST_F(StatusItemControllerTest, ToggleShowsAndHidesOneWindowWhoseVisibilityFollows)
{
    EXPECT_FALSE(m_controller->popover()) << "built on first opening";
    int visibilityChanges = 0;
    QObject::connect(&m_controller->visibility(), &WindowVisibility::isVisibleChanged, [&] { ++visibilityChanges; });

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

TEST_F(StatusItemControllerTest, OpeningReadsThePermissionsAgain)
{
    m_screenAccess->m_granted = false; // revoked since the last look
    EXPECT_EQ(m_permissions->screenRecording(), PermissionStatus::granted);
    m_controller->togglePopover();
    EXPECT_EQ(m_permissions->screenRecording(), PermissionStatus::notGranted);
    EXPECT_EQ(m_controller->panel().title(), QStringLiteral("Tavrik needs permission"));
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
    EXPECT_TRUE(panel.recordingEnabled());
    panel.setRecordingEnabled(false);
    EXPECT_FALSE(m_settings->isRecordingEnabled());
    EXPECT_FALSE(panel.recordingEnabled());

    panel.togglePause();
    ASSERT_TRUE(m_state->monitor().inputs().snoozedUntil);
    EXPECT_EQ(*m_state->monitor().inputs().snoozedUntil, m_clock.now().addSecs(AppState::kSnoozeSeconds));
    EXPECT_TRUE(panel.pauseShown()) << "a pending pause can be ended with recording off";
    EXPECT_EQ(panel.pauseTitle(), MenuBarPanelModel::kResumeTitle);
    panel.togglePause();
    EXPECT_FALSE(m_state->monitor().inputs().snoozedUntil);
    EXPECT_FALSE(panel.pauseShown());
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::umask(077);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
