#pragma once

#include "app/SettingsServices.h"
#include "ui/onboarding/OnboardingFlow.h"
#include "ui/onboarding/OnboardingViewModel.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace tavrik {

class AppState;

// What a step's model is made over: the application state and the parts the
// settings cards use, so a choice made in a step is the one the settings
// window shows later.
struct OnboardingStepParts {
    AppState& state;
    SettingsCardParts cards;
};

// Each step's model as the application makes it, owned by `parent` (the
// step's view); in their own files.
QObject* makePermissionsStep(const OnboardingStepParts& parts, QObject* parent); // OnboardingPermissionsWiring.cpp
QObject* makeModelStep(const OnboardingStepParts& parts, QObject* parent); // OnboardingStepsWiring.cpp
QObject* makeMeetingsStep(const OnboardingStepParts& parts, QObject* parent); // OnboardingStepsWiring.cpp
QObject* makeConnectStep(const OnboardingStepParts& parts, QObject* parent); // OnboardingStepsWiring.cpp
QObject* makeReadyStep(const OnboardingStepParts& parts, QObject* parent); // OnboardingStepsWiring.cpp

// The first-run window as the application runs it: the one flow of the
// process, the window's root view registered with the window manager, and
// the permission poll while the window is on screen. Main thread.
class OnboardingServices final : public QObject {
    Q_OBJECT
public:
    explicit OnboardingServices(OnboardingStepParts parts, QObject* parent = nullptr);
    ~OnboardingServices() override;

    OnboardingFlow& flow() { return m_flow; }

private:
    OnboardingViewModel::Services services();

    OnboardingStepParts m_parts;
    QPointer<WindowManager> m_windowsAlive;
    OnboardingFlow m_flow;
};

} // namespace tavrik
