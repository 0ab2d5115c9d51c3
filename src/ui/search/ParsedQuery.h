#pragma once

#include "common/Calendar.h"
#include "database/SearchFilter.h"
#include "database/TextSource.h"
#include "database/TimelineEntry.h"
#include "insights/TimeRange.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace tavrik {

// What the user typed into the search field: free words mixed with the
// keywords app:, title:, after:, before: and is:. Parsing never fails; a token
// it does not recognise (a bare "app:", "after:someday", "is:starred") stays
// among the free words exactly as typed. Characters are user-perceived ones
// throughout, so counts and cuts never split a letter from its marks.
// Pure values and functions; any thread.
struct ParsedQuery {
    // The free words in typed order, joined by single spaces, each as typed
    // (case and double quotes kept: the full-text builder reads the quotes).
    QString text;
    // The last app: value, as typed.
    std::optional<QString> app;
    // Every title: value, in typed order, as typed.
    QStringList titleTerms;
    // First instant of the last readable after: day or period.
    std::optional<QDateTime> after;
    // Last instant of the last readable before: day or period (the day is included).
    std::optional<QDateTime> before;
    std::optional<TextSource> source;
    bool pinnedOnly = false;
    bool notedOnly = false;
    bool meetingsOnly = false;

    // Anything besides free words.
    bool hasFilters() const;

    // The full-text query builders' tokenizer (see `FtsQuery::tokenize`), so the
    // field and the index agree on tokens and quoted phrases.
    static QStringList tokenize(const QString& text);

    // `now` is what relative days are read against (today, yesterday, this
    // year) and `calendar` where days begin and end.
    static ParsedQuery parse(const QString& text, const QDateTime& now, const Calendar& calendar);

    // The day or period an after:/before: value names: "today"/"bugün",
    // "yesterday"/"dün", any period phrase of `parseTimeRange`, "M-D" of the
    // current year or "Y-M-D". A single day runs from midnight to 23:59:59.
    static std::optional<TimeRange> dayRange(QStringView value, const QDateTime& now, const Calendar& calendar);

    // The search filter of this query over the chips' filter (period, app,
    // bounds): app: picks the first of `apps` whose name starts with it or whose
    // id contains it (ignoring case; no match leaves the chip's app); after: and
    // before: narrow the chips' bounds (open ends: the distant past and `now`)
    // and, when that leaves nothing, give an empty range that finds nothing;
    // title:, is: kinds are copied.
    // `meetingsOnly` is not part of the filter; callers carry it beside it.
    SearchFilter filter(const SearchFilter& chips, const QList<AppEntry>& apps, const QDateTime& now) const;

    bool operator==(const ParsedQuery&) const = default;
};

} // namespace tavrik
