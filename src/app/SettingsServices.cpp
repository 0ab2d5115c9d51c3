#include "app/SettingsServices.h"

#include <QQmlEngine>

#include "app/AppVersion.h"
#include "app/PermissionManager.h"
#include "app/WindowManager.h"
#include "common/MainThread.h"
#include "ui/settings/SettingsHost.h"
#include "ui/settings/SettingsView.h"

#include <chrono>

namespace tavrik {

SettingsCardView modelCard(const char* module, const char* type, QObject* model)
{
    QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
    return {QString::fromLatin1(module), QString::fromLatin1(type), {{QStringLiteral("model"), QVariant::fromValue(model)}}};
}

namespace {

// The window's way to the application: the page asked for is kept here.
class AppSettingsHost final : public SettingsHost {
public:
    AppSettingsHost(PermissionManager& permissions, WindowManager& windows)
        : m_permissions(permissions)
        , m_windows(windows)
    {
    }

    std::optional<SettingsTab> requestedTab() const override { return m_requested; }
    void clearRequestedTab() override { setRequestedTab(std::nullopt); }
    void startPermissionPolling() override { m_permissions.startPolling(std::chrono::seconds(1)); }
    void stopPermissionPolling() override { m_permissions.stopPolling(); }
    void openHome() override { m_windows.showHome(); }
    QString appVersion() const override { return tavrik::appVersion(); }

    void setRequestedTab(std::optional<SettingsTab> tab)
    {
        TAVRIK_ASSERT_MAIN_THREAD();
        if (tab == m_requested)
            return;
        m_requested = tab;
        emit requestedTabChanged();
    }

private:
    PermissionManager& m_permissions;
    WindowManager& m_windows;
    std::optional<SettingsTab> m_requested;
};

} // namespace

SettingsServices::SettingsServices(SettingsCardParts parts)
    : m_windows(parts.windows)
    , m_windowsAlive(&parts.windows)
    , m_host(std::make_unique<AppSettingsHost>(parts.permissions, parts.windows))
{
    m_view = std::make_unique<SettingsView>(*m_host, m_pages);
    addGeneralSettingsCards(m_pages, parts);
    addPrivacySettingsCards(m_pages, parts);
    addStorageSettingsCards(m_pages, parts);
    addWindowSettingsCards(m_pages, parts);
    addConnectSettingsCards(m_pages, parts);
    addConnectorSettingsCards(m_pages, parts);
    addSharingSettingsCards(m_pages, parts);
    addPhoneSettingsCards(m_pages, parts);
    addAgentSettingsCards(m_pages, parts);
    addMemorySettingsCards(m_pages, parts);
    addConsoleSettingsCards(m_pages, parts);
    addModelSettingsCards(m_pages, parts);

    QObject::connect(&m_windows, &WindowManager::opened, m_view.get(), [view = m_view.get()](WindowManager::Kind kind) {
        if (kind == WindowManager::Kind::settings)
            view->appeared();
    });
    QObject::connect(&m_windows, &WindowManager::hidden, m_view.get(), [view = m_view.get()](WindowManager::Kind kind) {
        if (kind == WindowManager::Kind::settings)
            view->disappeared();
    });
    m_windows.setRootView(
        WindowManager::Kind::settings,
        {QStringLiteral("Tavrik.Settings"), QStringLiteral("SettingsView"), [view = QPointer<SettingsView>(m_view.get())] {
             return view ? QVariantMap{{QStringLiteral("view"), QVariant::fromValue<QObject*>(view.data())}} : QVariantMap();
         }});
}

std::optional<SettingsTab> SettingsServices::requestedTab() const
{
    return m_host->requestedTab();
}

void SettingsServices::setRequestedTab(std::optional<SettingsTab> tab)
{
    static_cast<AppSettingsHost&>(*m_host).setRequestedTab(tab);
}

SettingsServices::~SettingsServices()
{
    // The window holds the view and the cards; it goes first.
    if (m_windowsAlive)
        m_windows.discard(WindowManager::Kind::settings);
}

} // namespace tavrik
