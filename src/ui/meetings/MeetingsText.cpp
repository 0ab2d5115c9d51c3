#include "ui/meetings/MeetingsText.h"

#include "common/CountText.h"
#include "speech/translate/LanguageText.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace tavrik::meetingsview {
namespace {

const QString kDot = QStringLiteral(" \u00B7 ");

QString clockOfWholeSeconds(long long s)
{
    if (s < 0)
        s = 0;
    if (s >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return QString::asprintf("%lld:%02lld", s / 60, s % 60);
}

// Whole seconds that fit: a span past the range of a long long is not a clock.
bool representable(double seconds)
{
    return std::isfinite(seconds) && std::fabs(seconds) < 9.2e18;
}

// A locale's date pattern without the pieces named by `drop` (a regular
// expression over the pattern), and without separators left dangling.
QString patternWithout(QString pattern, const QRegularExpression& drop)
{
    pattern.remove(drop);
    static const QRegularExpression edges(QStringLiteral("^[\\s,.]+|[\\s,]+$"));
    pattern.remove(edges);
    return pattern;
}

} // namespace

QString playbackClockText(double seconds)
{
    if (!representable(seconds))
        return QStringLiteral("0:00");
    return clockOfWholeSeconds(static_cast<long long>(std::round(seconds)));
}

QString displayTitle(const MeetingRecord& meeting)
{
    return meeting.title.isEmpty() ? QStringLiteral("Meeting") : meeting.title;
}

QString meetingLengthText(const MeetingRecord& meeting, const QDateTime& now)
{
    const QDateTime end = meeting.endedAt.value_or(now);
    // msecs, then whole minutes truncated toward zero
    const long long minutes = meeting.startedAt.msecsTo(end) / 60000;
    if (minutes > 59)
        return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
    return QStringLiteral("%1 min").arg(minutes);
}

QList<DayGroup> dayGroups(const QList<MeetingRecord>& meetings, const Calendar& calendar)
{
    QList<DayGroup> groups;
    for (const MeetingRecord& meeting : meetings) {
        const QDateTime day = calendar.startOfDay(meeting.startedAt);
        if (!groups.isEmpty() && groups.last().day == day)
            groups.last().meetings.append(meeting);
        else
            groups.append(DayGroup{day, {meeting}});
    }
    return groups;
}

QList<bool> makeRuns(const QList<TranscriptSegment>& lines)
{
    QList<bool> starts;
    starts.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        starts.append(i == 0 || lines[i - 1].speaker != lines[i].speaker);
    return starts;
}

QStringList listItems(const std::optional<QString>& text)
{
    if (!text)
        return {};
    return text->split(u'\n', Qt::SkipEmptyParts);
}

QString languageName(const QString& code, const QLocale&)
{
    return languageDisplayName(code);
}

QString translationNotice(const QString& languageCode, const QString& engineLabel, const QLocale& locale)
{
    return QStringLiteral("Machine translation into ") + languageName(languageCode, locale) + QStringLiteral(" by ") + engineLabel
        + QStringLiteral(". Check names, numbers and dates against the original.");
}

QString templateName(const std::optional<QString>& raw)
{
    return meetingTemplateTitle(meetingTemplateFromRaw(raw));
}

QString templateDescription(MeetingTemplate meetingTemplate)
{
    return meetingTemplateDescription(meetingTemplate);
}

QString pageSubtitle(const MeetingRecord& meeting, const QDateTime& now, const QString& modelLabel, const QLocale& locale)
{
    static const QRegularExpression weekday(QStringLiteral("d{4}[\\s,]*"));
    const QString datePattern = patternWithout(locale.dateFormat(QLocale::LongFormat), weekday);
    const QDateTime local = meeting.startedAt.toLocalTime();
    const QString when = locale.toString(local.date(), datePattern) + QStringLiteral(" at ") + lineTime(meeting.startedAt, locale);
    return when + kDot + meetingLengthText(meeting, now) + kDot + modelLabel;
}

QString rowSubtitle(const MeetingRecord& meeting, const QDateTime& now, const QLocale& locale)
{
    return lineTime(meeting.startedAt, locale) + kDot + meetingLengthText(meeting, now);
}

QString lineTime(const QDateTime& at, const QLocale& locale)
{
    return locale.toString(at.toLocalTime().time(), QLocale::ShortFormat);
}

QString reminderNote(const MeetingRecord& meeting, const QLocale& locale)
{
    const QDateTime local = meeting.startedAt.toLocalTime();
    return QStringLiteral("From Tavrik") + kDot + displayTitle(meeting) + kDot + locale.toString(local.date(), QLocale::ShortFormat)
        + QStringLiteral(", ") + locale.toString(local.time(), QLocale::ShortFormat);
}

QString remindersMessage(const RemindersOutcome& outcome)
{
    if (outcome.success)
        return countText(outcome.count, QStringLiteral("reminder"), QStringLiteral("reminders")) + QStringLiteral(" added to your task list");
    if (!outcome.message)
        return QStringLiteral("The reminders could not be added to your task list.");
    return *outcome.message;
}

} // namespace tavrik::meetingsview
