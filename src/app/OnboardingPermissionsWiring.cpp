#include "app/OnboardingServices.h"

namespace tavrik {

// Placeholder until the permissions step's model is built.
QObject* makePermissionsStep(const OnboardingStepParts&, QObject*)
{
    return nullptr;
}

} // namespace tavrik
