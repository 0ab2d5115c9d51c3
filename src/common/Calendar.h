#pragma once

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

namespace tavrik {

// The user's calendar: the time zone days are counted in and the weekday a
// week starts on. Passed explicitly, so day and week arithmetic is a pure
// function of it and tests pin both.
struct Calendar {
    QTimeZone timeZone;
    Qt::DayOfWeek firstWeekday = Qt::Monday;

    // The system's time zone and the session locale's first weekday.
    static Calendar current();

    QDate dateOf(const QDateTime& moment) const;
    // The first instant of `date` (a later instant when midnight falls in a
    // clock change), in UTC.
    QDateTime startOfDay(QDate date) const;
    QDateTime startOfDay(const QDateTime& moment) const;
    // The first instant of the week that holds `moment`.
    QDateTime startOfWeek(const QDateTime& moment) const;
};

} // namespace tavrik
