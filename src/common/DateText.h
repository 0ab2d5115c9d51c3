#pragma once

#include "common/Calendar.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace tavrik {

// The locale's pattern for an abbreviated month with its day ("MMM d",
// "d. MMM", "M月d日"), cut from its long date pattern.
QString monthDayFormat(const QLocale& locale);

// The locale's abbreviated date ("MMM d, yyyy", "d. MMM yyyy"): its long
// date pattern without the weekday, the month abbreviated.
QString abbreviatedDateFormat(const QLocale& locale);

// The wide weekday, wide month and day ("Thursday, March 5",
// "Donnerstag, 5. März"), cut from the long date pattern without its year.
QString weekdayMonthDayFormat(const QLocale& locale);

// A moment's day as the locale's abbreviated date ("Mar 5, 2026").
QString abbreviatedDateText(const QDateTime& moment, const QLocale& locale, const QTimeZone& timeZone);

// The locale's short time as hours and minutes (with its AM/PM marker where
// it has one): some locales' short time, C's among them, carries seconds,
// which no screen shows beside a time of day.
QString shortTimeFormat(const QLocale& locale);

// A moment as the locale's abbreviated date and short time ("Mar 5, 2026, 9:41 AM"):
// the one form of a moment's date and time on every screen (search, Rewind,
// sharing, the Library), so one moment never reads two ways.
QString abbreviatedDateTimeText(const QDateTime& moment, const QLocale& locale, const QTimeZone& timeZone);

// The age of `date` at `now` as a number and one letter: "5m", "3h", "2d".
// Truncated, never rounded up; anything under two minutes (a future date
// included) reads "1m". Callers add their own words ("ago").
QString relativeTimeText(const QDateTime& date, const QDateTime& now);

// A time of day in the locale's short style (hours and minutes), without a date.
QString shortTimeText(const QDateTime& moment, const Calendar& calendar, const QLocale& locale = QLocale());

} // namespace tavrik
