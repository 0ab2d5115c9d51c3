#pragma once

#include "database/FrameRef.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavrik {

// One moment the Rewind timeline shows: a capture that has a frame.
struct TimelineEntry {
    std::int64_t id = 0; // the capture's row id
    QDateTime capturedAt;
    QString bundleID;
    QString appName;
    QString windowTitle;
    std::optional<QString> url;
    FrameRef frame;

    bool operator==(const TimelineEntry&) const = default;
};

// One mark on the timeline bar: the captures of one app within one bucket of
// time. `id` and `at` are the group's smallest id and earliest time, taken
// separately. Spelled TimelineStore::Moment where it is used.
struct TimelineMoment {
    std::int64_t id = 0;
    QDateTime at;
    QString bundleID;
    int count = 0;

    bool operator==(const TimelineMoment&) const = default;
};

// One stretch of consecutive captures of one app (TimelineStore::appRuns).
struct AppRun {
    QString bundleID;
    QDateTime start;
    QDateTime end;
    int count = 0;

    bool operator==(const AppRun&) const = default;
};

// One window of an app, as TimelineStore::periodWindows lists them.
struct AppWindow {
    QString appName;
    QString windowTitle;

    bool operator==(const AppWindow&) const = default;
};

// An app that has been seen; identified by its bundle identifier.
struct AppEntry {
    QString bundleID;
    QString appName;

    bool operator==(const AppEntry&) const = default;
};

inline size_t qHash(const AppEntry& entry, size_t seed = 0) noexcept
{
    return qHashMulti(seed, entry.bundleID, entry.appName);
}

} // namespace tavrik
