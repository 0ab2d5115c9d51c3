#include "capture/RecordingState.h"

#include "common/Calendar.h"
#include "common/DateText.h"

namespace tavrik {

RecordingState RecordingState::of(bool screenGranted, const CaptureIntent& intent, const std::optional<QDateTime>& snoozedUntil)
{
    if (!screenGranted)
        return {Kind::needsPermission, PauseReason::noPermission, std::nullopt};
    const std::optional<PauseReason> reason = intent.pauseReason();
    if (!reason)
        return {Kind::recording, std::nullopt, std::nullopt};
    switch (*reason) {
    case PauseReason::noPermission:
        // The monitor has not heard of the permission yet.
        return {Kind::paused, reason, std::nullopt};
    case PauseReason::disabled:
        return {Kind::off, reason, std::nullopt};
    case PauseReason::snoozed:
        return {Kind::pausedByUser, reason, snoozedUntil};
    case PauseReason::excludedApp:
    case PauseReason::privateWindow:
    case PauseReason::secureField:
        return {Kind::lookingAway, reason, std::nullopt};
    default:
        return {Kind::paused, reason, std::nullopt};
    }
}

QString RecordingState::label() const
{
    if (kind == Kind::pausedByUser && until)
        return QStringLiteral("Paused until ") + pauseEndText(*until);
    return headline();
}

QString RecordingState::headline() const
{
    switch (kind) {
    case Kind::needsPermission:
        return QStringLiteral("Needs permission");
    case Kind::off:
        return QStringLiteral("Recording off");
    case Kind::pausedByUser:
    case Kind::paused:
        return QStringLiteral("Paused");
    case Kind::lookingAway:
        return QStringLiteral("Not recording this window");
    case Kind::recording:
        break;
    }
    return QStringLiteral("Recording");
}

QString pauseEndText(const QDateTime& until)
{
    return shortTimeText(until, Calendar::current());
}

} // namespace tavrik
