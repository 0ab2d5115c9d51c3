#include "common/Calendar.h"

#include <QLocale>
#include <QRegularExpression>

namespace tavrik {

Calendar Calendar::current()
{
    return Calendar{QTimeZone::systemTimeZone(), QLocale::system().firstDayOfWeek()};
}

QDate Calendar::dateOf(const QDateTime& moment) const
{
    return moment.toTimeZone(timeZone).date();
}

QDateTime Calendar::startOfDay(QDate date) const
{
    return date.startOfDay(timeZone).toUTC();
}

QDateTime Calendar::startOfDay(const QDateTime& moment) const
{
    return startOfDay(dateOf(moment));
}

QDateTime Calendar::startOfWeek(const QDateTime& moment) const
{
    const QDate date = dateOf(moment);
    const int daysIntoWeek = (date.dayOfWeek() - firstWeekday + 7) % 7;
    return startOfDay(date.addDays(-daysIntoWeek));
}

namespace {

// Removes every mention of a field from a long date format, with the
// separators that joined it to its neighbours.
QString withoutField(QString format, const QRegularExpression& field)
{
    format.remove(field);
    static const QRegularExpression edges(QStringLiteral("^[\\s,./-]+|[\\s,./-]+$"));
    format.remove(edges);
    static const QRegularExpression doubled(QStringLiteral(",\\s*,"));
    format.replace(doubled, QStringLiteral(","));
    return format.trimmed();
}

} // namespace

QString dayTitle(const QDateTime& day, const Calendar& calendar, const QDateTime& now, const QLocale& locale)
{
    const QDate date = calendar.dateOf(day);
    const QDate today = calendar.dateOf(now);
    if (date == today)
        return QStringLiteral("Today");
    if (date == today.addDays(-1))
        return QStringLiteral("Yesterday");
    const QString longFormat = locale.dateFormat(QLocale::LongFormat);
    // The year with the suffix some locales write after it.
    static const QRegularExpression year(QStringLiteral("[\\s,.]*y+[\\s.]*(?:г\\.|年)?"));
    static const QRegularExpression weekday(QStringLiteral("d{4}[\\s,.]*"));
    const QString format = date.year() == today.year() ? withoutField(longFormat, year) : withoutField(longFormat, weekday);
    return locale.toString(date, format);
}

} // namespace tavrik
