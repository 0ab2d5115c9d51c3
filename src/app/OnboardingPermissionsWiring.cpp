// The permissions step over the application's owners of each permission: the
// permission manager (screen, accessibility), the meeting recorder
// (microphone, the same flag the Meetings card shows) and the notifier. The
// rows follow their change signals while the step is on screen.
#include "app/MeetingServices.h"
#include "app/WaylandScreenChoice.h"
#include "app/Notifier.h"
#include "app/OnboardingServices.h"
#include "app/PermissionManager.h"
#include "meetings/recorder/MeetingRecorder.h"
#include "ui/onboarding/PermissionsStepModel.h"

namespace tavrik {

QObject* makePermissionsStep(const OnboardingStepParts& parts, QObject* parent)
{
    PermissionManager* permissions = &parts.cards.permissions;
    MeetingRecorder* recorder = &parts.cards.meetings.recorder();
    const auto authorized = [](std::function<void(bool)> answer) {
        // Without a notifier nothing can be shown: not allowed.
        if (Notifier* notifier = Notifier::shared())
            notifier->isAuthorized(std::move(answer));
        else
            answer(false);
    };

    PermissionsStepModel::Services services;
    services.screenGranted = [permissions] { return permissions->screenRecording() == PermissionStatus::granted; };
    services.accessibilityGranted = [permissions] { return permissions->accessibility() == PermissionStatus::granted; };
    services.microphoneGranted = [recorder] { return recorder->microphoneGranted(); };
    services.requestScreenRecording = [permissions] { permissions->requestScreenRecording(); };
    services.requestAccessibility = [permissions] { permissions->requestAccessibility(); };
    services.refreshMicrophone = [recorder] { recorder->refreshPermissions(); };
    // Asking is looking again: no desktop here prompts for the microphone.
    services.requestMicrophone = [recorder] { recorder->refreshPermissions(); };
    services.microphoneProblem = [recorder] { return recorder->microphoneProblem(); };
    services.notificationsAuthorized = authorized;
    // Nothing to prompt for either: "Allow" asks whether a service answers now.
    services.requestNotifications = authorized;

    if (const std::shared_ptr<AppEnvironment::WaylandDesktop> wayland = parts.cards.environment.wayland) {
        services.screenChoice = screenChoiceOf(*wayland);
        services.chooseScreensAgain = chooseScreensAgain(*wayland, *permissions);
    }
    auto* model = new PermissionsStepModel(std::move(services), parent);
    QObject::connect(permissions, &PermissionManager::screenRecordingChanged, model, &PermissionsStepModel::permissionsChanged);
    QObject::connect(permissions, &PermissionManager::accessibilityChanged, model, &PermissionsStepModel::permissionsChanged);
    QObject::connect(recorder, &MeetingRecorder::permissionsChanged, model, &PermissionsStepModel::permissionsChanged);
    return model;
}

} // namespace tavrik
