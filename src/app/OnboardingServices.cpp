#include "app/OnboardingServices.h"

#include "app/AppState.h"
#include "app/PermissionManager.h"
#include "app/WindowManager.h"
#include "common/MainThread.h"

#include <QSystemTrayIcon>

#include <chrono>

namespace tavrik {

namespace {

constexpr std::chrono::seconds kPollInterval{1};

} // namespace

OnboardingServices::OnboardingServices(OnboardingStepParts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_windowsAlive(&m_parts.cards.windows)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // A model per showing of the window: the window owns its view, the view
    // owns the model, and the flow outlives both.
    m_parts.cards.windows.setRootView(
        WindowManager::Kind::onboarding,
        {QStringLiteral("Tavrik.Onboarding"), QStringLiteral("OnboardingView"), [self = QPointer<OnboardingServices>(this)] {
             if (!self)
                 return QVariantMap();
             auto* model = new OnboardingViewModel(self->m_flow, self->services());
             connect(&self->m_parts.cards.permissions, &PermissionManager::screenRecordingChanged, model,
                     &OnboardingViewModel::permissionsChanged);
             return QVariantMap{{QStringLiteral("model"), QVariant::fromValue<QObject*>(model)}};
         }});
}

OnboardingServices::~OnboardingServices()
{
    if (m_windowsAlive)
        m_windowsAlive->discard(WindowManager::Kind::onboarding);
}

OnboardingViewModel::Services OnboardingServices::services()
{
    OnboardingViewModel::Services services;
    PermissionManager& permissions = m_parts.cards.permissions;
    services.screenRecordingGranted = [&permissions] { return permissions.screenRecording() == PermissionStatus::granted; };
    services.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    services.startPolling = [&permissions] { permissions.startPolling(kPollInterval); };
    services.stopPolling = [&permissions] { permissions.stopPolling(); };
    services.finish = [self = QPointer<OnboardingServices>(this)] {
        if (!self)
            return;
        self->m_parts.cards.settings.setDidCompleteOnboarding(true);
        self->m_parts.cards.windows.close(WindowManager::Kind::onboarding);
        self->m_parts.cards.windows.showHome(HomeSection::chat);
    };
    const auto step = [this](QObject* (*make)(const OnboardingStepParts&, QObject*)) {
        return [self = QPointer<OnboardingServices>(this), make](QObject* parent) -> QObject* {
            return self ? make(self->m_parts, parent) : nullptr;
        };
    };
    services.steps = {{OnboardingFlow::Step::Permissions, step(makePermissionsStep)},
                      {OnboardingFlow::Step::Model, step(makeModelStep)},
                      {OnboardingFlow::Step::Meetings, step(makeMeetingsStep)},
                      {OnboardingFlow::Step::Connect, step(makeConnectStep)},
                      {OnboardingFlow::Step::Ready, step(makeReadyStep)}};
    return services;
}

} // namespace tavrik
