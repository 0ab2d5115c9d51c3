#pragma once

#include "platform/session/ThermalSource.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>

namespace tavrik {

// Why capture is paused. The order of the cases is the order in which the
// decision tests them.
enum class PauseReason {
    noPermission,
    disabled,
    snoozed,
    asleep,
    displaysAsleep,
    screenLocked,
    screenSaver,
    excludedApp,
    privateWindow,
    secureField,
    thermal,
    idle,
};

// The case name, e.g. "screenLocked".
QString rawValue(PauseReason reason);
std::optional<PauseReason> pauseReasonFromRawValue(QStringView raw);
// The short user text, e.g. "screen is locked".
QString pauseReasonText(PauseReason reason);
std::size_t qHash(PauseReason reason, std::size_t seed = 0);

// Whether the screen may be remembered, and how often: the system's one
// answer, read by the status texts, the menu-bar panel and the local API.
class CaptureIntent {
public:
    static CaptureIntent paused(PauseReason reason) { return CaptureIntent(reason, 0); }
    // One frame every `frameInterval` seconds.
    static CaptureIntent running(double frameInterval) { return CaptureIntent(std::nullopt, frameInterval); }

    bool isRunning() const { return !m_reason.has_value(); }
    std::optional<PauseReason> pauseReason() const { return m_reason; }
    double frameInterval() const { return m_frameInterval; } // 0 while paused

    // For the log: "Paused: screen is locked", "Running at 1 frame / 2 s".
    QString description() const;

    bool operator==(const CaptureIntent& other) const
    {
        return m_reason == other.m_reason && (m_reason || m_frameInterval == other.m_frameInterval);
    }

private:
    CaptureIntent(std::optional<PauseReason> reason, double frameInterval)
        : m_reason(reason)
        , m_frameInterval(frameInterval)
    {
    }

    std::optional<PauseReason> m_reason;
    double m_frameInterval;
};

// Everything the decision looks at; compared field by field (idleSeconds
// exactly).
struct ActivityInputs {
    bool recordingEnabled = false;
    bool screenRecordingGranted = false;
    double idleSeconds = 0; // since the last input event
    bool screenLocked = false;
    bool screenSaverActive = false;
    bool systemAsleep = false;
    bool displaysAsleep = false;
    bool frontmostExcluded = false;
    std::optional<QDateTime> snoozedUntil;
    bool privateWindow = false;
    bool secureFieldFocused = false;
    bool lowPowerMode = false;
    ThermalState thermalState = ThermalState::nominal;

    bool operator==(const ActivityInputs& other) const = default;

    // The decision: the first pause reason that holds, in the order of
    // PauseReason; else running at 5 s (serious heat), 2 s (low power) or 1 s.
    CaptureIntent intent(const QDateTime& now, double idleThreshold) const;
};

} // namespace tavrik
