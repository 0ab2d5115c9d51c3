#pragma once

#include "common/Clock.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QSettings;

namespace tavrik {

class Accessibility;
class AccessibilitySwitch;
class ScreenCaptureAccess;

enum class PermissionStatus { granted, notGranted };

// The single observable record of the two capabilities capture depends on.
// This desktop has no privacy grants, so both are probes:
// - screen recording: the X display answers and shared-memory reads work;
// - accessibility: the AT-SPI bus is reachable and its session switch is on.
// Asking for accessibility turns the switch on; asking for screen recording
// can only look again. There are no settings panes to send the user to.
//
// The states follow the desktop only through refresh(): at creation, when
// the application becomes active, after every request and on the poll.
// Every setter signals only a real change. Main thread only.
class PermissionManager : public QObject {
    Q_OBJECT
public:
    struct Probes {
        std::shared_ptr<ScreenCaptureAccess> screen;
        std::shared_ptr<Accessibility> accessibility;
        std::shared_ptr<AccessibilitySwitch> accessibilitySwitch;
        std::function<bool()> capturesAllDisplays{}; // what a screen chooser offers; unset: the main display
    };

    static constexpr char kPromptedScreenRecordingKey[] = "permissions.promptedScreenRecording";
    static constexpr char kPromptedAccessibilityKey[] = "permissions.promptedAccessibility";

    // The option a relaunched copy gets, with the old process id.
    static constexpr char kRelaunchAfterOption[] = "relaunch-after";
    // How long a relaunched copy waits for the old one to finish its clean-up.
    static constexpr std::chrono::seconds kRelaunchWait{30};

    // `defaults` keeps the prompted flags; it and `clock` outlive the manager.
    PermissionManager(Probes probes, QSettings& defaults, Clock& clock, QObject* parent = nullptr);

    PermissionStatus screenRecording() const { return m_screenRecording; }
    PermissionStatus accessibility() const { return m_accessibility; }
    // A process here reads the screen through a connection it opens when it
    // captures, so a capability gained during a run needs no restart.
    bool screenRecordingNeedsRelaunch() const { return false; }
    bool hasPromptedForScreenRecording() const { return m_hasPromptedForScreenRecording; }
    bool hasPromptedForAccessibility() const { return m_hasPromptedForAccessibility; }

    void refresh();
    void requestScreenRecording();
    // Withdraws a screen-recording request still waiting on the desktop's
    // chooser (recording was switched off meanwhile): the chooser closes and
    // the request ends not granted.
    void withdrawScreenRecordingRequest();
    void requestAccessibility();

    // Refreshes at once and then every `interval` until stopPolling(); a
    // second start while one runs is ignored. The screens that show the
    // states start and stop it.
    void startPolling(Clock::Duration interval);
    void stopPolling();
    bool isPolling() const { return m_pollingTask.isActive(); }

    // Starts a new copy of this program, which waits for this process to
    // end (it holds the single-instance name and the storage lock until
    // then), and asks this one to quit through its normal clean-up. Nothing
    // quits when the copy cannot be started. The copy is started directly,
    // with no shell and no delay in its place.
    static void relaunch();

signals:
    void screenRecordingChanged(tavrik::PermissionStatus status);
    void accessibilityChanged(tavrik::PermissionStatus status);
    void hasPromptedForScreenRecordingChanged(bool prompted);
    void hasPromptedForAccessibilityChanged(bool prompted);
    void pollingChanged(bool polling);

private:
    bool accessibilityEnabled() const;
    // Sets the flag and its key once; true when it was already set.
    bool notePrompted(bool& flag, const char* key, void (PermissionManager::*changed)(bool));

    Probes m_probes;
    QSettings& m_defaults;
    Clock& m_clock;
    PermissionStatus m_screenRecording = PermissionStatus::notGranted;
    PermissionStatus m_accessibility = PermissionStatus::notGranted;
    bool m_hasPromptedForScreenRecording = false;
    bool m_hasPromptedForAccessibility = false;
    TimerHandle m_pollingTask;
};

} // namespace tavrik
