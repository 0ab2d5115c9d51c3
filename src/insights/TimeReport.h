#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

namespace tavrik {

class Connection;

// Where the screen time of a period went, counted from the stored captures
// without a model: every capture earns the time to the next one, at most
// 90 s, so a screen left alone for an hour adds at most 90 s.
struct TimeReport {
    struct AppTotal {
        QString bundleID;
        QString appName; // of the app's earliest capture in the period
        double seconds = 0;
        int moments = 0;
        bool operator==(const AppTotal&) const = default;
    };
    struct DayTotal {
        QDateTime day; // start of the local day
        QString bundleID;
        double seconds = 0;
        bool operator==(const DayTotal&) const = default;
    };

    QDateTime from;
    QDateTime to;
    QList<AppTotal> apps; // most seconds first
    QList<DayTotal> days; // in no particular order

    bool operator==(const TimeReport&) const = default;

    static constexpr double kMaxCredit = 90;

    // The moment credit, the one rule all memory reports count time by: the
    // gap to the next capture of the period kept between 0 and 90 s.
    static double credit(const QDateTime& at, const QDateTime& next);

    // Reads the non-clipboard captures of [from, to] on a reader connection;
    // throws the database's error unchanged. Local days in `timeZone`.
    static TimeReport build(Connection& reader, const QDateTime& from, const QDateTime& to, const QTimeZone& timeZone);
    // "45 min", "1 h 05 min": whole minutes, truncated.
    static QString formatDuration(double seconds);
    // "day,app,bundleID,seconds" and one line per day and app.
    static QString csv(const TimeReport& report);
};

} // namespace tavrik
