#include "common/Calendar.h"

#include <QLocale>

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

} // namespace tavrik
