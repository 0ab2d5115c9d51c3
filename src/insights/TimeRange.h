#pragma once

#include "common/Calendar.h"

#include <QDateTime>
#include <QStringView>

#include <optional>

namespace tavrik {

// A closed range of instants: both bounds belong to it.
struct TimeRange {
    QDateTime lowerBound;
    QDateTime upperBound;

    bool operator==(const TimeRange& other) const = default;
};

// Day `dayOffset` from today (0 today, -1 yesterday): from its first instant to
// one second before the next day begins, so 23 or 25 hours long when the
// clocks change.
TimeRange dayRange(int dayOffset, const Calendar& calendar, const QDateTime& startOfToday);

// The first period phrase the text names, in English or Turkish ("yesterday",
// "dün", "last week", "son 3 gün", "on tuesday", "salı"), as a range; nothing
// when it names none. The one reading of period words for questions, search
// and the local API. Phrases match anywhere in the lower-cased text, inside
// other words too ("todays"), and the first of a fixed order of rules wins
// ("yesterday and today" is yesterday). Pure; any thread.
std::optional<TimeRange> parseTimeRange(QStringView text, const QDateTime& now, const Calendar& calendar);

} // namespace tavrik
