#pragma once

#include "common/Calendar.h"
#include "common/DateText.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace tavrik {

struct SearchHit;

// The label of a stretch of time: "9:41 AM–10:15 AM" when it starts today,
// else the start's abbreviated month and day first ("Mar 5 9:41 AM–10:15 AM").
// Only the start decides; the end never carries a date.
QString rangeText(const QDateTime& lower, const QDateTime& upper, const QDateTime& now, const Calendar& calendar,
                  const QLocale& locale = QLocale());

// A source chip under an answer: the window title's first 40 characters (the
// app name when the title is empty), " · " and the capture time of day.
QString sourceChipText(const SearchHit& hit, const Calendar& calendar, const QLocale& locale = QLocale());

// What assistive technology reads for source `index`: "Source 3: Safari, 9:41 AM",
// always with the app name.
QString sourceAccessibleLabel(int index, const SearchHit& hit, const Calendar& calendar, const QLocale& locale = QLocale());

} // namespace tavrik
