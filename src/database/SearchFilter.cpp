#include "database/SearchFilter.h"

namespace tavrik {

QString rawValue(DateRange range)
{
    switch (range) {
    case DateRange::today:
        return QStringLiteral("today");
    case DateRange::week:
        return QStringLiteral("week");
    case DateRange::month:
        return QStringLiteral("month");
    case DateRange::all:
        return QStringLiteral("all");
    }
    return QStringLiteral("all");
}

std::optional<DateRange> dateRangeFromRaw(QStringView raw)
{
    for (const DateRange range : allDateRanges()) {
        if (raw == rawValue(range))
            return range;
    }
    return std::nullopt;
}

QList<DateRange> allDateRanges()
{
    return {DateRange::today, DateRange::week, DateRange::month, DateRange::all};
}

std::optional<QDateTime> SearchFilter::since(const QDateTime& now) const
{
    if (bounds)
        return bounds->lower;
    // Local time: days are the user's days, and adding days keeps the wall-clock time.
    const QDateTime local = now.toLocalTime();
    switch (range) {
    case DateRange::today:
        return local.date().startOfDay();
    case DateRange::week:
        return local.addDays(-7);
    case DateRange::month:
        return local.addDays(-30);
    case DateRange::all:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QDateTime> SearchFilter::until() const
{
    if (bounds)
        return bounds->upper;
    return std::nullopt;
}

} // namespace tavrik
