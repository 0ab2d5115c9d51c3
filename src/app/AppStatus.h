#pragma once

#include "capture/CaptureIntent.h"
#include "capture/CaptureService.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavrik {

// The status texts of the tray and the home window, from their inputs alone.
namespace AppStatus {

QString title(bool screenRecordingGranted, const CaptureIntent& intent);
// What a screen reader says for the tray icon: awake or sleeping by the intent
// alone, so looking away counts as sleeping and the permission plays no part.
QString trayLabel(const CaptureIntent& intent);
// What the meeting recorder is doing, as the status sentence tells it.
struct MeetingLine {
    enum class Kind { none, recording, failed };
    Kind kind = Kind::none;
    QDateTime since; // recording
    QString message; // failed
};

QString captureMessage(const CaptureIntent& intent, const CaptureService::Status& status, const std::optional<QDateTime>& snoozedUntil,
                       const MeetingLine& meeting = {}, const QDateTime& now = {});
// Why nothing is remembered now; "later" stands for an unknown snooze end.
QString pauseSentence(PauseReason reason, const std::optional<QDateTime>& snoozedUntil);

} // namespace AppStatus

} // namespace tavrik
