#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace tavrik {

// Captures per local hour of one local day (TimelineStore::captureDays).
struct CaptureDay {
    QDateTime day; // the start of the local day
    std::array<int, 24> hours{}; // index 0: the hour from midnight

    bool operator==(const CaptureDay&) const = default;
};

// One slot of the home window's day strip (TimelineStore::activitySlots).
struct ActivitySlot {
    enum class Kind { call, busy, light, away };

    QDateTime start;
    Kind kind = Kind::away;
    int moments = 0; // captures in the slot

    bool operator==(const ActivitySlot&) const = default;
};

// "call", "busy", "light", "away".
QString rawValue(ActivitySlot::Kind kind);
std::optional<ActivitySlot::Kind> activitySlotKindFromRaw(QStringView raw);

// TimelineStore::lifeTotals.
struct LifeTotals {
    int trackedDays = 0; // local days with at least one capture
    int moments = 0;
    int meetings = 0;

    bool operator==(const LifeTotals&) const = default;
};

// One row of TimelineStore::topApps.
struct AppUsage {
    QString bundleID;
    QString appName;
    int count = 0;

    bool operator==(const AppUsage&) const = default;
};

} // namespace tavrik
