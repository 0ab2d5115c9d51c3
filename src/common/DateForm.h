#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tavrik {

// The two text forms of a moment.
//
// Stored form, used by every date column and bound parameter:
// "yyyy-MM-dd HH:mm:ss.SSS" in UTC, proleptic Gregorian, ASCII digits, always
// three fractional digits, truncated towards the past to the millisecond. Text
// order equals time order, and SQLite's strftime and julianday read it as is.
//
// API form, used by the local API and exported files: "yyyy-MM-ddTHH:mm:ssZ",
// UTC, whole seconds, truncated towards the past.
//
// Both writers and readers work on the arithmetic of days (no QDateTime
// formatting, no locale, no time-zone lookup): they run for every row of large
// queries. Years are limited to 0000..9999 so the text keeps its width and
// its order; a moment outside that range is written as the nearest end of it
// (0000-01-01 00:00:00.000 or 9999-12-31 23:59:59.999). An invalid QDateTime
// gives an empty text.
//
// Readers return a QDateTime in UTC, or nothing for any text that is not
// exactly one of the accepted forms (wrong width, a field out of range, a day
// the month does not have, surrounding white space).
struct DateForm {
    static QString toStoredText(const QDateTime& moment);
    static QString toStoredText(std::chrono::system_clock::time_point moment);
    // The same text as UTF-8, for binding to SQLite without a QString.
    static std::string toStoredUtf8(const QDateTime& moment);
    static std::string toStoredUtf8(std::chrono::system_clock::time_point moment);

    // Accepts "yyyy-MM-dd HH:mm:ss.SSS" and "yyyy-MM-dd HH:mm:ss" (the form
    // SQLite's own datetime() writes).
    static std::optional<QDateTime> fromStoredText(QStringView text);
    static std::optional<QDateTime> fromStoredText(std::string_view utf8);

    static QString toApiText(const QDateTime& moment);
    static QString toApiText(std::chrono::system_clock::time_point moment);

    // ISO 8601 date and time, "T" between them, seconds required, optional
    // fraction of any length (kept to the millisecond, truncated), then "Z" or
    // an offset "+HH:MM", "+HHMM" or "+HH" (or "-").
    static std::optional<QDateTime> fromApiText(QStringView text);
    static std::optional<QDateTime> fromApiText(std::string_view utf8);

    // Milliseconds since 1970-01-01 UTC, floored; for callers that keep
    // moments as numbers.
    static std::optional<qint64> storedTextToMsecs(std::string_view utf8);
    static std::string msecsToStoredUtf8(qint64 msecsSinceEpoch);
};

} // namespace tavrik
