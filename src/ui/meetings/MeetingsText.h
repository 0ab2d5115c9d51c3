#pragma once

#include "common/Calendar.h"
#include "database/Records.h"
#include "meetings/MeetingTemplate.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// What the meetings window writes on screen, as pure functions of the
// records it shows: clocks and lengths, day captions and groups, speaker
// runs, item lists and the sentences built from them. No state, any thread;
// "now", the calendar and the locale are always passed in.
namespace tavrik::meetingsview {

// A playback position or length, rounded to the nearest second (halves away
// from zero): "m:ss" below an hour, "h:mm:ss" from then on. Negative and
// non-finite values show "0:00".
QString playbackClockText(double seconds);

// "Meeting" for an empty title.
QString displayTitle(const MeetingRecord& meeting);
// Whole minutes from the start to the end (to `now` while it runs): "45 min",
// "1 h 5 min"; a span that ends before it starts gives negative minutes.
QString meetingLengthText(const MeetingRecord& meeting, const QDateTime& now);

struct DayGroup {
    QDateTime day; // the first instant of the local day
    QList<MeetingRecord> meetings;
};
// Meetings in list order, grouped by the local day they started on; only
// adjacent meetings share a group, so a day out of order shows twice.
QList<DayGroup> dayGroups(const QList<MeetingRecord>& meetings, const Calendar& calendar);

// For each line, whether it opens a run of one speaker: the first line, and
// every line whose speaker label differs from the line before.
QList<bool> makeRuns(const QList<TranscriptSegment>& lines);

// The rows of a decisions or action-items text: split at line feeds, empty
// pieces dropped, the rest kept exactly (spaces included).
QStringList listItems(const std::optional<QString>& text);

// The locale's name for a language code with every word capitalised; the
// code itself when the locale has none.
QString languageName(const QString& code, const QLocale& locale);

// "Machine translation into German by <engine>. Check names, ...".
QString translationNotice(const QString& languageCode, const QString& engineLabel, const QLocale& locale);

// The name and one-line description of a summary template.
QString templateName(const std::optional<QString>& raw);
QString templateDescription(MeetingTemplate meetingTemplate);

// "<date and time> · <length> · <model>", the line under the page title.
// `modelLabel` is what summarises: the model, or "Extractive summary".
QString pageSubtitle(const MeetingRecord& meeting, const QDateTime& now, const QString& modelLabel, const QLocale& locale);
// "9:41 AM · 45 min", a list row's second line.
QString rowSubtitle(const MeetingRecord& meeting, const QDateTime& now, const QLocale& locale);
// A line's start as a time only, in the locale's short form.
QString lineTime(const QDateTime& at, const QLocale& locale);

// The note every reminder of a meeting carries: "From Tavrik · <title> · <date>".
QString reminderNote(const MeetingRecord& meeting, const QLocale& locale);
// What a finished send to the reminders says: the count added, the
// not-granted sentence, or the failure's own message.
struct RemindersOutcome {
    bool success = false;
    int count = 0;
    std::optional<QString> message;
};
QString remindersMessage(const RemindersOutcome& outcome);

} // namespace tavrik::meetingsview
