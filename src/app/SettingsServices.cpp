#include "app/SettingsServices.h"

#include "app/AppState.h"
#include "app/AppVersion.h"
#include "app/PermissionManager.h"
#include "app/WindowManager.h"
#include "ui/settings/SettingsHost.h"
#include "ui/settings/SettingsView.h"

#include <chrono>

namespace tavrik {

namespace {

// The window's way to the application state.
class StateSettingsHost final : public SettingsHost {
public:
    explicit StateSettingsHost(AppState& state)
        : m_state(state)
    {
        connect(&state, &AppState::requestedSettingsTabChanged, this, &SettingsHost::requestedTabChanged);
    }

    std::optional<SettingsTab> requestedTab() const override { return m_state.requestedSettingsTab(); }
    void clearRequestedTab() override { m_state.setRequestedSettingsTab(std::nullopt); }
    void startPermissionPolling() override { m_state.permissions().startPolling(std::chrono::seconds(1)); }
    void stopPermissionPolling() override { m_state.permissions().stopPolling(); }
    void openHome() override { m_state.windows().showHome(); }
    QString appVersion() const override { return tavrik::appVersion(); }

private:
    AppState& m_state;
};

} // namespace

SettingsServices::SettingsServices(AppState& state)
    : m_windows(state.windows())
    , m_windowsAlive(&state.windows())
    , m_host(std::make_unique<StateSettingsHost>(state))
{
    m_view = std::make_unique<SettingsView>(*m_host, m_pages);
    addGeneralSettingsCards(m_pages, state);
    addPrivacySettingsCards(m_pages, state);
    addStorageSettingsCards(m_pages, state);
    addWindowSettingsCards(m_pages, state);

    QObject::connect(&m_windows, &WindowManager::opened, m_view.get(), [view = m_view.get()](WindowManager::Kind kind) {
        if (kind == WindowManager::Kind::settings)
            view->appeared();
    });
    QObject::connect(&m_windows, &WindowManager::hidden, m_view.get(), [view = m_view.get()](WindowManager::Kind kind) {
        if (kind == WindowManager::Kind::settings)
            view->disappeared();
    });
    m_windows.setRootView(WindowManager::Kind::settings,
                          {QStringLiteral("Tavrik.Settings"), QStringLiteral("SettingsView"), [view = QPointer<SettingsView>(m_view.get())] {
                               return view ? QVariantMap{{QStringLiteral("view"), QVariant::fromValue<QObject*>(view.data())}} : QVariantMap();
                           }});
}

SettingsServices::~SettingsServices()
{
    // The window holds the view and the cards; it goes first.
    if (m_windowsAlive)
        m_windows.discard(WindowManager::Kind::settings);
}

} // namespace tavrik
