#include "app/AppStatus.h"

#include "capture/RecordingState.h"

namespace tavrik::AppStatus {

namespace {

// Paused only because of what is in front: an excluded app, a private window
// or a password field.
bool looksAway(const CaptureIntent& intent)
{
    switch (*intent.pauseReason()) {
    case PauseReason::excludedApp:
    case PauseReason::privateWindow:
    case PauseReason::secureField:
        return true;
    default:
        return false;
    }
}

} // namespace

QString title(bool screenRecordingGranted, const CaptureIntent& intent)
{
    if (!screenRecordingGranted)
        return QStringLiteral("Tavrik needs permission");
    if (intent.isRunning())
        return QStringLiteral("Tavrik is awake");
    return looksAway(intent) ? QStringLiteral("Tavrik is looking away") : QStringLiteral("Tavrik is sleeping");
}

QString trayLabel(const CaptureIntent& intent)
{
    return intent.isRunning() ? QStringLiteral("Tavrik, Tavrik is awake") : QStringLiteral("Tavrik, Tavrik is sleeping");
}

QString captureMessage(const CaptureIntent& intent, const CaptureService::Status& status, const std::optional<QDateTime>& snoozedUntil,
                       const MeetingLine& meeting, const QDateTime& now)
{
    if (status.kind() == CaptureService::Status::Kind::failed && intent.isRunning())
        return QStringLiteral("Screen capture stopped: ") + status.message();
    // A recording (a meeting or the ambient memory) goes before any pause.
    if (meeting.kind == MeetingLine::Kind::recording) {
        const qint64 minutes = std::max<qint64>(0, meeting.since.secsTo(now)) / 60;
        return QStringLiteral("Transcribing the meeting on this computer. %1 min so far.").arg(minutes);
    }
    if (meeting.kind == MeetingLine::Kind::failed)
        return QStringLiteral("The meeting could not be recorded: ") + meeting.message;
    if (intent.isRunning())
        return QStringLiteral("Remembering your screen. Nothing leaves this computer.");
    return pauseSentence(*intent.pauseReason(), snoozedUntil);
}

QString pauseSentence(PauseReason reason, const std::optional<QDateTime>& snoozedUntil)
{
    switch (reason) {
    case PauseReason::noPermission:
        return QStringLiteral("Tavrik cannot see the screen. Open setup to see why and what to do.");
    case PauseReason::disabled:
        return QStringLiteral("Recording is off. Turn it on when you want Tavrik to remember.");
    case PauseReason::snoozed: {
        const QString until = snoozedUntil ? pauseEndText(*snoozedUntil) : QStringLiteral("later");
        return QStringLiteral("Paused until ") + until + QStringLiteral(". Nothing is remembered until then.");
    }
    case PauseReason::asleep:
    case PauseReason::displaysAsleep:
        return QStringLiteral("Paused while the computer sleeps.");
    case PauseReason::screenLocked:
        return QStringLiteral("Paused while the screen is locked.");
    case PauseReason::screenSaver:
        return QStringLiteral("Paused while the screen saver runs.");
    case PauseReason::excludedApp:
        return QStringLiteral("This app is excluded, so nothing is remembered.");
    case PauseReason::privateWindow:
        return QStringLiteral("Private window: nothing is remembered.");
    case PauseReason::secureField:
        return QStringLiteral("Password field: paused until you leave it.");
    case PauseReason::thermal:
        return QStringLiteral("Paused until your computer cools down.");
    case PauseReason::idle:
        return QStringLiteral("Paused while you are away.");
    }
    return QString();
}

} // namespace tavrik::AppStatus
