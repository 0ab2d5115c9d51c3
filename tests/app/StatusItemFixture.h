#pragma once

#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/PermissionManager.h"
#include "app/StatusItemController.h"
#include "app/WindowManager.h"
#include "capture/WindowContext.h"
#include "platform/atspi/AccessibilityFake.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/desktop/ColorScheme.h"
#include "platform/desktop/GlobalHotkeys.h"
#include "platform/desktop/ScreenCaptureAccess.h"
#include "platform/desktop/ScreenSourceFake.h"
#include "platform/desktop/WindowList.h"
#include "platform/files/FileManager.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "FakeDesktopEnvironment.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrik {

// A real application state over fake platform parts, a temporary data
// folder and a manual clock, started as the application starts it, with the
// tray controller it makes (needs a QApplication).
class StatusItemFixture : public ::testing::Test {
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

        AppEnvironment environment = test::fakeDesktopEnvironment(
            m_clock, m_secrets, [this] { return m_folder.filePath(QStringLiteral("data")); }, m_accessibilitySwitch);
        environment.colorScheme = m_colorScheme;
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
    std::shared_ptr<ColorSchemeFake> m_colorScheme = std::make_shared<ColorSchemeFake>();
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<PermissionManager> m_permissions;
    WindowManager m_windows;
    std::unique_ptr<AppState> m_state;
    StatusItemController* m_controller = nullptr;
};

} // namespace tavrik
