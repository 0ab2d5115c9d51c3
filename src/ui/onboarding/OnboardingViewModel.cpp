#include "ui/onboarding/OnboardingViewModel.h"

#include "common/MainThread.h"

#include <QQmlEngine>

namespace tavrik {

OnboardingViewModel::OnboardingViewModel(OnboardingFlow& flow, Services services, QObject* parent)
    : QObject(parent)
    , m_flow(flow)
    , m_services(std::move(services))
{
    m_continueTitle = continueTitle();
    connect(&m_flow, &OnboardingFlow::stepChanged, this, [this] {
        emit stepChanged();
        permissionsChanged();
    });
}

QString OnboardingViewModel::counterText() const
{
    return QStringLiteral("Step %1 of %2").arg(stepNumber()).arg(stepCount());
}

bool OnboardingViewModel::backShown() const
{
    return stepNumber() >= int(OnboardingFlow::Step::Privacy);
}

bool OnboardingViewModel::laterShown() const
{
    return m_flow.step() == OnboardingFlow::Step::Connect;
}

QStringList OnboardingViewModel::welcomeNotes() const
{
    const bool tray = !m_services.trayAvailable || m_services.trayAvailable();
    return {QStringLiteral("No account. No cloud. Everything is encrypted on this computer."),
            tray ? QStringLiteral("Pause anytime from the tray.") : QStringLiteral("Pause anytime from the home window.")};
}

QString OnboardingViewModel::continueTitle() const
{
    if (m_flow.step() == OnboardingFlow::Step::Ready)
        return kOpenTitle;
    const bool granted = m_services.screenRecordingGranted && m_services.screenRecordingGranted();
    if (m_flow.step() == OnboardingFlow::Step::Permissions && !granted)
        return kContinueWithoutTitle;
    return kContinueTitle;
}

void OnboardingViewModel::start()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_flow.go(OnboardingFlow::Step::Permissions);
}

void OnboardingViewModel::advance()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_flow.step() == OnboardingFlow::Step::Ready) {
        if (m_services.finish)
            m_services.finish();
        return;
    }
    if (const auto next = OnboardingFlow::stepFromNumber(stepNumber() + 1))
        m_flow.go(*next);
}

void OnboardingViewModel::back()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!backShown())
        return;
    if (const auto previous = OnboardingFlow::stepFromNumber(stepNumber() - 1))
        m_flow.go(*previous);
}

void OnboardingViewModel::appeared()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_polling)
        return;
    m_polling = true;
    if (m_services.startPolling)
        m_services.startPolling();
}

void OnboardingViewModel::disappeared()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_polling)
        return;
    m_polling = false;
    if (m_services.stopPolling)
        m_services.stopPolling();
}

QObject* OnboardingViewModel::makeStepModel(int step, QObject* parent) const
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const auto known = OnboardingFlow::stepFromNumber(step);
    if (!known)
        return nullptr;
    const auto found = m_services.steps.find(*known);
    if (found == m_services.steps.end())
        return nullptr;
    const StepFactory& factory = found->second;
    if (!factory)
        return nullptr;
    QObject* model = factory(parent);
    // Owned by the step's view; the engine must not collect it early.
    if (model)
        QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

void OnboardingViewModel::permissionsChanged()
{
    const QString title = continueTitle();
    if (title == m_continueTitle)
        return;
    m_continueTitle = title;
    emit continueTitleChanged();
}

} // namespace tavrik
