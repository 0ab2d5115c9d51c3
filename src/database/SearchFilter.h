#pragma once

#include "database/TextSource.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrik {

// A preset period of the search panel and the local API.
enum class DateRange { today, week, month, all };

// "today", "week", "month", "all".
QString rawValue(DateRange range);
std::optional<DateRange> dateRangeFromRaw(QStringView raw);
QList<DateRange> allDateRanges();

// What a search is restricted to. The pseudo bundle identifiers of SearchHit
// (meetings, files) ask for transcript lines or documents instead of captures.
struct SearchFilter {
    // Both ends inclusive.
    struct Bounds {
        QDateTime lower;
        QDateTime upper;

        bool operator==(const Bounds&) const = default;
    };

    DateRange range = DateRange::all;
    std::optional<QString> bundleID;
    // Overrides `range` for the lower bound and alone sets an upper bound.
    std::optional<Bounds> bounds;
    // Each must appear in the window title.
    QStringList titleTerms;
    std::optional<TextSource> source;
    bool pinnedOnly = false;
    bool notedOnly = false;

    // The lower time bound: the lower end of `bounds`, else from `range` in the
    // user's calendar and time zone (start of today; 7 or 30 calendar days back,
    // keeping the clock time across a daylight-saving change); none for `all`.
    std::optional<QDateTime> since(const QDateTime& now) const;
    std::optional<QDateTime> until() const;

    bool operator==(const SearchFilter&) const = default;
};

} // namespace tavrik
