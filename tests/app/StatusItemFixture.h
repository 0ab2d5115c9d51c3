#pragma once

#include "app/StatusItemController.h"
#include "platform/desktop/ColorScheme.h"
#include "AppStateFixture.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace tavrik {

// A real application state over fake platform parts, a temporary data
// folder and a manual clock, started as the application starts it, with the
// tray controller it makes (needs a QApplication).
class StatusItemFixture : public test::AppStateFixture {
protected:
    void SetUp() override
    {
        AppStateFixture::SetUp();
        m_permissions->refresh();

        AppEnvironment environment = test::fakeDesktopEnvironment(
            m_clock, m_secrets, [this] { return dataRoot(); }, m_accessibilitySwitch);
        environment.colorScheme = m_colorScheme;
        m_state = makeState(std::move(environment));
        // The state makes its one controller while it starts, as in the
        // application, so its own actions can close the popover.
        ASSERT_TRUE(m_state->bootstrap());
        m_controller = m_state->statusItem();
        ASSERT_TRUE(m_controller);
    }

    void TearDown() override
    {
        m_state.reset();
        // Work the state left on the shared pool lands before the next test
        // makes its own state.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    std::shared_ptr<ColorSchemeFake> m_colorScheme = std::make_shared<ColorSchemeFake>();
    std::unique_ptr<AppState> m_state;
    StatusItemController* m_controller = nullptr;
};

} // namespace tavrik
