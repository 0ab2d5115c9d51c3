#pragma once

#include "common/Calendar.h"
#include "common/DateText.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace tavrik {

struct SearchHit;

// The age of `date` at `now` as a number and one letter: "5m", "3h", "2d".
// Truncated, never rounded up; anything under two minutes (a future date
// included) reads "1m". Callers add their own words ("ago").
QString relativeTimeText(const QDateTime& date, const QDateTime& now);

// The label of a stretch of time: "9:41 AM–10:15 AM" when it starts today,
// else the start's abbreviated month and day first ("Mar 5 9:41 AM–10:15 AM").
// Only the start decides; the end never carries a date.
QString rangeText(const QDateTime& lower, const QDateTime& upper, const QDateTime& now, const Calendar& calendar,
                  const QLocale& locale = QLocale());

// A time of day in the locale's short style, without a date.
QString shortTimeText(const QDateTime& moment, const Calendar& calendar, const QLocale& locale = QLocale());

// A source chip under an answer: the window title's first 40 characters (the
// app name when the title is empty), " · " and the capture time of day.
QString sourceChipText(const SearchHit& hit, const Calendar& calendar, const QLocale& locale = QLocale());

// What assistive technology reads for source `index`: "Source 3: Safari, 9:41 AM",
// always with the app name.
QString sourceAccessibleLabel(int index, const SearchHit& hit, const Calendar& calendar, const QLocale& locale = QLocale());

} // namespace tavrik
