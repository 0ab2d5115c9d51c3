#include "ui/onboarding/OnboardingFlow.h"

#include "common/MainThread.h"

namespace tavrik {

OnboardingFlow::OnboardingFlow(QObject* parent)
    : QObject(parent)
{
}

std::optional<OnboardingFlow::Step> OnboardingFlow::stepFromNumber(int number)
{
    if (number < int(Step::Welcome) || number > int(Step::Ready))
        return std::nullopt;
    return Step(number);
}

void OnboardingFlow::go(Step target)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const bool forward = int(m_step) < int(target);
    if (forward != m_forward) {
        m_forward = forward;
        emit forwardChanged();
    }
    if (target != m_step) {
        m_step = target;
        emit stepChanged();
    }
}

} // namespace tavrik
