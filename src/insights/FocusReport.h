#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tavrik {

class Connection;

// How long the user stayed in one app without interruption, from what was on
// the main display. Time is the time report's moment credit; a glance of
// under 45 s at another app, followed by a return, does not break a stretch.
struct FocusReport {
    struct Moment {
        QDateTime at;
        QString bundleID;
        QString appName;
        bool operator==(const Moment&) const = default;
    };
    struct Stretch {
        QString bundleID;
        QString appName; // of its first capture
        QDateTime start;
        QDateTime end; // last capture plus its credit
        double seconds = 0; // absorbed glances' own seconds left out
        bool operator==(const Stretch&) const = default;
    };
    struct Glances {
        QString bundleID;
        QString appName;
        int count = 0;
        bool operator==(const Glances&) const = default;
    };

    QList<Stretch> stretches; // time order, glances absorbed
    int switches = 0;
    QList<Glances> glances; // most first, then by name
    double activeSeconds = 0;

    bool operator==(const FocusReport&) const = default;

    static constexpr double kDeepSeconds = 1500;

    // Display-0, non-clipboard captures of [from, to] on a reader connection;
    // throws the database's error unchanged.
    static FocusReport build(Connection& reader, const QDateTime& from, const QDateTime& to);
    static FocusReport compute(const QList<Moment>& moments);

    double deepSeconds() const;
    // Stretches of at least 25 minutes, longest first; equal ones in time order.
    QList<Stretch> deepStretches() const;
    std::optional<Stretch> longest() const;
    // Switches per hour on screen; 0 without time on screen.
    double switchRate() const;
};

} // namespace tavrik

// Strings and dates move as bytes: long periods grow their lists without copies.
Q_DECLARE_TYPEINFO(tavrik::FocusReport::Moment, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(tavrik::FocusReport::Stretch, Q_RELOCATABLE_TYPE);
