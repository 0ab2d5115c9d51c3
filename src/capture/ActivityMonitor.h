#pragma once

#include "capture/CaptureIntent.h"
#include "common/Clock.h"
#include "platform/desktop/DisplayPowerSource.h"
#include "platform/desktop/FrontAppSource.h"
#include "platform/desktop/IdleTimeSource.h"
#include "platform/session/SystemFlagSource.h"
#include "platform/session/ThermalSource.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tavrik {

// Where the monitor's system inputs come from. Any source may be missing; its
// input then keeps its initial value.
struct ActivitySources {
    std::unique_ptr<SystemFlagSource> sleep; // systemAsleep
    std::unique_ptr<SystemFlagSource> screenLock; // screenLocked
    std::unique_ptr<SystemFlagSource> screenSaver; // screenSaverActive
    std::unique_ptr<SystemFlagSource> lowPower; // lowPowerMode
    std::unique_ptr<ThermalSource> thermal; // thermalState, polled
    std::unique_ptr<IdleTimeSource> idle; // idleSeconds, polled
    std::unique_ptr<DisplayPowerSource> displayPower; // displaysAsleep, polled
    std::unique_ptr<FrontAppSource> frontApp; // frontmostBundleID, frontmostExcluded

    // The desktop's own: logind (system bus) for sleep and lock, the session
    // bus's screen saver, power-profiles-daemon, the kernel's thermal zones,
    // and the X display for idle time, display power and the front window.
    static ActivitySources system();
};

// Decides at every moment whether the screen may be remembered and how often.
// It gathers the thirteen inputs into ActivityInputs and turns them into one
// CaptureIntent. Every change goes through one re-evaluation step: an input
// change that leaves the inputs equal is dropped silently; a new intent is
// stored, signalled and logged once.
//
// Main thread only. The sources report on the main thread; the idle poll runs
// on the injected clock every idlePollInterval, and also reads the polled
// sources (display power, thermal state), which have no notifications here.
class ActivityMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr double kIdleThreshold = 90.0; // seconds
    static constexpr std::chrono::seconds kIdlePollInterval{3};

    explicit ActivityMonitor(ActivitySources sources, Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~ActivityMonitor() override;

    const ActivityInputs& inputs() const { return m_inputs; }
    const CaptureIntent& intent() const { return m_intent; }
    const std::optional<QString>& frontmostBundleID() const { return m_frontmostBundleID; }
    const QSet<QString>& excludedBundleIDs() const { return m_excludedBundleIDs; }

    // Storing a set, equal or not, re-tests the front app at once.
    void setExcludedBundleIDs(const QSet<QString>& ids);

    // Starts the sources and the idle poll; a second call does nothing.
    void start();
    bool isStarted() const { return m_started; }

    void setRecordingEnabled(bool enabled);
    void setScreenRecordingGranted(bool granted);
    void setPrivacy(bool privateWindow, bool secureFieldFocused);
    void setSnoozedUntil(const std::optional<QDateTime>& until);

    // Entry points of the system notifications; the sources call them.
    void willSleep();
    void didWake();
    void screensDidSleep();
    void screensDidWake();
    void screenLocked();
    void screenUnlocked();
    void screenSaverStarted();
    void screenSaverStopped();
    void refreshFrontmost();
    void refreshPowerState();
    void pollIdle();

signals:
    void inputsChanged();
    void intentChanged(const tavrik::CaptureIntent& intent);
    void frontmostBundleIDChanged();
    void excludedBundleIDsChanged();

private:
    template <class Change>
    void reevaluate(Change change);

    ActivitySources m_sources;
    Clock& m_clock;
    ActivityInputs m_inputs;
    CaptureIntent m_intent = CaptureIntent::paused(PauseReason::noPermission);
    std::optional<QString> m_frontmostBundleID;
    QSet<QString> m_excludedBundleIDs;
    TimerHandle m_idleTask;
    TimerHandle m_snoozeEnd;
    bool m_started = false;
};

} // namespace tavrik
