#pragma once

#include "database/ActivityStats.h"
#include "database/TimelineEntry.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>
#include <utility>

namespace tavrik {

class Database;

// What happened when: the timeline's entries, the activity statistics of the
// user's days, and plain-text accounts of a period. Caller's thread, one read
// per operation; DatabaseError passes through. Local days and hours are taken
// in `timeZone` (the user's). Counts over long periods come from the activity
// summary (ActivitySummary.h).
class TimelineStore {
public:
    using Moment = TimelineMoment;

    explicit TimelineStore(Database& database)
        : m_database(database)
    {
    }
    TimelineStore(const TimelineStore&) = delete;
    TimelineStore& operator=(const TimelineStore&) = delete;

    // Timeline: captures that have a frame, one display at a time.
    QList<int> timelineDisplays(); // most entries first
    std::optional<std::pair<QDateTime, QDateTime>> timelineBounds(int displayID);
    // At or before `at`, else the first after it.
    std::optional<TimelineEntry> nearestTimelineEntry(const QDateTime& at, int displayID);
    // In row-id order: direction > 0 the next entry, otherwise the previous one.
    std::optional<TimelineEntry> adjacentTimelineEntry(std::int64_t captureID, int direction, int displayID);
    // Both ends inclusive; at most 1200 moments, earliest first.
    QList<Moment> timelineMoments(int displayID, const QDateTime& start, const QDateTime& end, double bucketSeconds);
    QList<AppRun> appRuns(int displayID, const QDateTime& start, const QDateTime& end, double maxGapSeconds);
    std::optional<TimelineEntry> timelineEntry(std::int64_t captureID);
    QList<AppEntry> recentApps(); // at most 100, most recently seen first

    // Activity statistics.
    // `days` local days ending with today, oldest first; clipboard captures
    // do not count.
    QList<CaptureDay> captureDays(int days, const QDateTime& now, const QTimeZone& timeZone = QTimeZone::systemTimeZone());
    // Seconds of display 0's video within [start, end]; an open segment lasts until now.
    double recordedSpans(const QDateTime& start, const QDateTime& end, const QDateTime& now);
    // Slots counted from `start`; empty when the window has no capture.
    QList<ActivitySlot> activitySlots(const QDateTime& start, const QDateTime& end, const QDateTime& now, double slotSeconds);
    LifeTotals lifeTotals(const QDateTime& since);
    // Local days from `since` on with at least one capture: the one count of
    // days every screen gives ("Tracked days", "days of memory", per day).
    int trackedDays(const QDateTime& since, const QTimeZone& timeZone = QTimeZone::systemTimeZone());
    // Most captures first, clipboard left out.
    QList<AppUsage> topApps(const QDateTime& start, const QDateTime& end, int limit);

    // Plain-text accounts of a period for the language-model features,
    // bounded by `maxCharacters` user-perceived characters; whole lines only.
    // Times are written in `locale` and `timeZone`.
    QString periodSample(const QDateTime& day, int maxCharacters, const QTimeZone& timeZone = QTimeZone::systemTimeZone(),
                         const QLocale& locale = QLocale());
    QString periodOverview(const QDateTime& start, const QDateTime& end, int maxCharacters,
                           const QTimeZone& timeZone = QTimeZone::systemTimeZone(), const QLocale& locale = QLocale());
    bool hasCaptures(const QDateTime& day, const QTimeZone& timeZone = QTimeZone::systemTimeZone());
    // The distinct app windows of [start, end) in the order they were first
    // seen, clipboard left out; at most `limit`.
    QList<AppWindow> periodWindows(const QDateTime& start, const QDateTime& end, int limit);

private:
    Database& m_database;
};

} // namespace tavrik
