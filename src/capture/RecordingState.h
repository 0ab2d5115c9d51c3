#pragma once

#include "capture/CaptureIntent.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavrik {

// What every surface says about screen recording (the tray and its panel,
// the home sidebar, the settings, the local API's health) and so what a
// click there may do. It is made from the activity monitor's decision and
// the end of the user's pause alone, so no surface can say "Recording" while
// capture is paused, and a pause set in one place reads the same in all.
struct RecordingState {
    enum class Kind {
        needsPermission, // the screen may not be read
        off, // the recording switch is off
        pausedByUser, // "Pause for 1 hour", until `until`
        paused, // asleep, locked, away, too hot: it ends by itself
        lookingAway, // an excluded app, a private window or a password field is in front
        recording,
    };

    Kind kind = Kind::needsPermission;
    std::optional<PauseReason> reason; // every kind but recording
    std::optional<QDateTime> until; // pausedByUser, when its end is known

    // `screenGranted` is asked apart from the intent because the permission
    // is read again when a surface opens, before the monitor hears of it.
    static RecordingState of(bool screenGranted, const CaptureIntent& intent, const std::optional<QDateTime>& snoozedUntil);

    bool isRecording() const { return kind == Kind::recording; }
    // The switch is on and the permission granted, whether or not capture runs now.
    bool isOn() const { return kind != Kind::needsPermission && kind != Kind::off; }
    // The user's pause, which only the user ends early.
    bool isResumable() const { return kind == Kind::pausedByUser; }

    // One line: "Recording", "Paused until 14:30", "Paused", "Not recording
    // this window", "Recording off", "Needs permission".
    QString label() const;
    // The same without the pause's end, for a place that says it on a line
    // of its own (the tray panel's status line).
    QString headline() const;

    bool operator==(const RecordingState&) const = default;
};

// "14:30": when a pause ends, as every surface writes it.
QString pauseEndText(const QDateTime& until);

} // namespace tavrik
