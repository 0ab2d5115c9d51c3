#include "ui/pages/LifeDays.h"

#include "common/CountText.h"
#include "common/DateText.h"
#include "common/DurationText.h"
#include "common/Text.h"
#include "database/ActivityStats.h"

#include <algorithm>

namespace tavrik {

int hourPeak(const QList<CaptureDay>& days)
{
    int peak = 0;
    for (const CaptureDay& day : days)
        peak = std::max(peak, *std::max_element(day.hours.begin(), day.hours.end()));
    return peak < 2 ? 1 : peak;
}

double hourOpacity(int count, int peak)
{
    if (count <= 0)
        return 0;
    const double share = double(count) / double(std::max(peak, 1)) * 1.6;
    return std::min(share, 1.0) * 0.75 + 0.25;
}

QString hourTooltip(int hour, int count)
{
    if (count <= 0)
        return {};
    return QStringLiteral("%1:00 \u00B7 %2").arg(hour, 2, 10, QLatin1Char('0')).arg(countText(count, QStringLiteral("moment"), QStringLiteral("moments")));
}

QDateTime hourMiddle(const QDateTime& day, int hour, const Calendar& calendar)
{
    if (!day.isValid())
        return {};
    // A wall-clock time that a spring-forward gap skips lands after the gap.
    return QDateTime(calendar.dateOf(day), QTime(hour, 30), calendar.timeZone).toUTC();
}

QDateTime dayMidday(const QDateTime& day)
{
    return day.isValid() ? day.addSecs(12 * 3600) : QDateTime();
}

QDateTime yesterdayStart(const QDateTime& now, const Calendar& calendar)
{
    return calendar.startOfDay(calendar.dateOf(now).addDays(-1));
}

QString shortDayText(const QDateTime& day, const Calendar& calendar, const QLocale& locale)
{
    return locale.toString(calendar.dateOf(day), QStringLiteral("ddd, ") + monthDayFormat(locale));
}

QString longDayText(const QDateTime& day, const Calendar& calendar, const QLocale& locale)
{
    return locale.toString(calendar.dateOf(day), weekdayMonthDayFormat(locale));
}

QString dayTotalText(int moments, const QLocale& locale)
{
    return moments > 0 ? locale.toString(moments) : QString();
}

QString latestHeadline(const std::optional<QString>& newestLead, bool loaded, int momentsInWindow)
{
    if (newestLead)
        return *newestLead;
    if (loaded && momentsInWindow == 0)
        return QStringLiteral("Nothing kept yet. Your days show up here once Tavrik has been recording for a while.");
    return QStringLiteral("No day report yet.");
}

QString latestFactsText(int moments, double seconds, const QStringList& apps, const QLocale& locale)
{
    QStringList pieces{countText(moments, QStringLiteral("moment"), QStringLiteral("moments"), locale), durationText(seconds) + QStringLiteral(" captured")};
    pieces += apps;
    return pieces.join(QStringLiteral(" \u00B7 "));
}

QStringList highlightLines(const QString& highlights)
{
    return highlights.split(u'\n', Qt::SkipEmptyParts);
}

QString attendeesText(const QStringList& attendees, const QString& calendarName)
{
    if (attendees.isEmpty())
        return calendarName;
    QString text = attendees.mid(0, 3).join(QStringLiteral(", "));
    if (attendees.size() > 3)
        text += QStringLiteral(" +") + QString::number(attendees.size() - 3);
    return text;
}

QString meetingTimeText(const QDateTime& start, const std::optional<QDateTime>& end, const Calendar& calendar, const QLocale& locale)
{
    QString text = locale.toString(calendar.dateOf(start), monthDayFormat(locale)) + QStringLiteral(" \u00B7 ")
        + shortTimeText(start, calendar, locale);
    if (end)
        text += u'\u2013' + shortTimeText(*end, calendar, locale);
    return text;
}

QString personQuestion(const QString& name)
{
    return QStringLiteral("What do I know about ") + name + QStringLiteral("? What did they say or send, and when?");
}

QString topicQuestion(const QString& name)
{
    return QStringLiteral("What happened with ") + name + QStringLiteral(" recently? What was decided and what is still open?");
}

QString topicSubtitle(const QString& latest, const QString& detail)
{
    QStringList pieces;
    for (const QString& piece : {latest, detail})
        if (!piece.isEmpty())
            pieces << piece;
    return pieces.join(QStringLiteral(" \u00B7 "));
}

QString topicsEmptyTitle(const QString& kind)
{
    return QStringLiteral("No ") + kind + QStringLiteral("s yet");
}

QString topicsEmptyMessage(const QString& kind, int blockCount)
{
    if (blockCount > 0)
        return QStringLiteral("No ") + kind + QStringLiteral("s came up in the last 14 days.");
    QString capitalised = kind;
    if (!capitalised.isEmpty())
        capitalised[0] = capitalised[0].toUpper();
    return capitalised + QStringLiteral("s come from Library: once your half hours are written up, the ") + kind
        + QStringLiteral("s they were about gather here.");
}

bool rulesOverLimit(const QString& draft)
{
    // Cheap for short drafts: fewer units than the limit cannot hold more graphemes.
    return draft.size() > kRulesModelLimit && graphemeCount(draft) > kRulesModelLimit;
}

} // namespace tavrik
