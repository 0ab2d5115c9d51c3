#include "app/OnboardingServices.h"

namespace tavrik {

// Placeholders until the steps' models are built.
QObject* makeModelStep(const OnboardingStepParts&, QObject*)
{
    return nullptr;
}

QObject* makeMeetingsStep(const OnboardingStepParts&, QObject*)
{
    return nullptr;
}

QObject* makeConnectStep(const OnboardingStepParts&, QObject*)
{
    return nullptr;
}

QObject* makeReadyStep(const OnboardingStepParts&, QObject*)
{
    return nullptr;
}

} // namespace tavrik
