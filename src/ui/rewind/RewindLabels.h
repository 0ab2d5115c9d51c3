#pragma once

#include "common/Calendar.h"
#include "ui/rewind/DateSpan.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

// The times and spans Rewind's views show, in the calendar's time zone and
// the locale's formats. Pure; any thread.
namespace tavrik::rewind {

// The visible span: "20 min", "1.5 h", "2 d".
QString spanLabel(double seconds);
// A moment: the abbreviated date every screen gives it and the time with
// seconds ("Dec 18, 2026, 11:53:23 AM"). Empty for an invalid time.
QString momentLabel(const QDateTime& at, const Calendar& calendar, const QLocale& locale);
// A transcript line's time, "2:05:07 PM".
QString lineTime(const QDateTime& at, const Calendar& calendar, const QLocale& locale);
// A time of day in the locale's short form.
QString shortTime(const QDateTime& at, const Calendar& calendar, const QLocale& locale);
// A picked stretch: its first day and both times, and its last day when it
// ends on another.
QString stretchLabel(const DateSpan& stretch, const Calendar& calendar, const QLocale& locale);
// A comparison's two moments, "Mar 10, 2026, 9:00 AM → Mar 10, 2026, 9:20 AM".
QString compareLabel(const QDateTime& base, const QDateTime& shown, const Calendar& calendar, const QLocale& locale);

} // namespace tavrik::rewind
