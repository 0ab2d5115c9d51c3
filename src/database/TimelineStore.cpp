// The reads behind the Rewind timeline. An entry is a capture that has a frame
// (segmentID not NULL); the writers set segmentID and frameTime together.

#include "database/TimelineStore.h"

#include "database/Database.h"

#include <string>

namespace tavrik {

namespace {

const std::string kEntrySelect = "SELECT id, capturedAt, bundleID, appName, windowTitle, url, segmentID, frameTime";

// A row with a segment but no frame time cannot be shown; the writers never
// store one, and skipping it loses no other entry.
std::optional<TimelineEntry> entryFromRow(const Statement& row)
{
    const auto frameTime = row.get<std::optional<double>>("frameTime");
    if (!frameTime)
        return std::nullopt;
    TimelineEntry entry;
    entry.id = row.get<std::int64_t>("id");
    entry.capturedAt = row.get<QDateTime>("capturedAt");
    entry.bundleID = row.get<QString>("bundleID");
    entry.appName = row.get<QString>("appName");
    entry.windowTitle = row.get<QString>("windowTitle");
    entry.url = row.get<std::optional<QString>>("url");
    entry.frame = FrameRef{row.get<std::int64_t>("segmentID"), *frameTime};
    return entry;
}

std::optional<TimelineEntry> firstEntry(Statement& statement)
{
    if (!statement.step())
        return std::nullopt;
    return entryFromRow(statement);
}

} // namespace

QList<int> TimelineStore::timelineDisplays()
{
    return m_database.read([](Connection& reader) {
        Statement statement =
            reader.prepare("SELECT displayID FROM capture WHERE segmentID IS NOT NULL GROUP BY displayID ORDER BY COUNT(*) DESC");
        QList<int> displays;
        while (statement.step())
            displays.append(statement.get<int>(0));
        return displays;
    });
}

std::optional<std::pair<QDateTime, QDateTime>> TimelineStore::timelineBounds(int displayID)
{
    return m_database.read([&](Connection& reader) -> std::optional<std::pair<QDateTime, QDateTime>> {
        Statement statement = reader.prepare("SELECT MIN(capturedAt) AS a, MAX(capturedAt) AS b FROM capture "
                                             "WHERE segmentID IS NOT NULL AND displayID = ?");
        statement.bindAll(displayID);
        if (!statement.step())
            return std::nullopt;
        const auto a = statement.get<std::optional<QDateTime>>("a");
        const auto b = statement.get<std::optional<QDateTime>>("b");
        if (!a || !b)
            return std::nullopt;
        return std::pair{*a, *b};
    });
}

std::optional<TimelineEntry> TimelineStore::nearestTimelineEntry(const QDateTime& at, int displayID)
{
    return m_database.read([&](Connection& reader) -> std::optional<TimelineEntry> {
        {
            static const std::string sql = kEntrySelect
                + " FROM capture WHERE segmentID IS NOT NULL AND displayID = ? AND capturedAt <= ? "
                  "ORDER BY capturedAt DESC LIMIT 1";
            Statement before = reader.prepare(sql);
            before.bindAll(displayID, at);
            if (before.step())
                return entryFromRow(before);
        }
        static const std::string sql = kEntrySelect
            + " FROM capture WHERE segmentID IS NOT NULL AND displayID = ? AND capturedAt > ? "
              "ORDER BY capturedAt ASC LIMIT 1";
        Statement after = reader.prepare(sql);
        after.bindAll(displayID, at);
        return firstEntry(after);
    });
}

std::optional<TimelineEntry> TimelineStore::adjacentTimelineEntry(std::int64_t captureID, int direction, int displayID)
{
    static const std::string next =
        kEntrySelect + " FROM capture WHERE segmentID IS NOT NULL AND displayID = ? AND id > ? ORDER BY id ASC LIMIT 1";
    static const std::string previous =
        kEntrySelect + " FROM capture WHERE segmentID IS NOT NULL AND displayID = ? AND id < ? ORDER BY id DESC LIMIT 1";
    const std::string& sql = direction > 0 ? next : previous;
    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare(sql);
        statement.bindAll(displayID, captureID);
        return firstEntry(statement);
    });
}

QList<TimelineStore::Moment> TimelineStore::timelineMoments(int displayID, const QDateTime& start, const QDateTime& end,
                                                            double bucketSeconds)
{
    // NaN fails the comparison and becomes one second too.
    const double bucket = bucketSeconds >= 1.0 ? bucketSeconds : 1.0;
    // Bucket indexes in whole milliseconds: julianday differences are off by
    // up to about 50 microseconds, enough to put a capture that lies exactly
    // on a boundary into the bucket before it.
    return m_database.read([&](Connection& reader) {
        Statement statement =
            reader.prepare("SELECT MIN(id) AS id, MIN(capturedAt) AS at, bundleID, COUNT(*) AS n\n"
                           "FROM capture\n"
                           "WHERE segmentID IS NOT NULL AND displayID = ? AND capturedAt >= ? AND capturedAt <= ?\n"
                           "GROUP BY CAST((unixepoch(capturedAt) * 1000 + CAST(substr(capturedAt, 21, 3) AS INTEGER) - ?) / ? "
                           "AS INTEGER), bundleID\n"
                           "ORDER BY at\n"
                           "LIMIT 1200");
        statement.bindAll(displayID, start, end, start.toMSecsSinceEpoch(), bucket * 1000.0);
        QList<Moment> moments;
        while (statement.step()) {
            moments.append(Moment{statement.get<std::int64_t>("id"), statement.get<QDateTime>("at"), statement.get<QString>("bundleID"),
                                  statement.get<int>("n")});
        }
        return moments;
    });
}

QList<AppRun> TimelineStore::appRuns(int displayID, const QDateTime& start, const QDateTime& end, double maxGapSeconds)
{
    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare("SELECT capturedAt, bundleID FROM capture WHERE segmentID IS NOT NULL AND displayID = ? AND "
                                             "capturedAt >= ? AND capturedAt <= ? ORDER BY capturedAt");
        statement.bindAll(displayID, start, end);
        QList<AppRun> runs;
        while (statement.step()) {
            const QDateTime at = statement.get<QDateTime>(0);
            const QString bundleID = statement.get<QString>(1);
            if (!runs.isEmpty()) {
                AppRun& last = runs.last();
                // Milliseconds, exact: stored dates carry no finer part.
                if (last.bundleID == bundleID && double(last.end.msecsTo(at)) / 1000.0 <= maxGapSeconds) {
                    last.end = at;
                    ++last.count;
                    continue;
                }
            }
            runs.append(AppRun{bundleID, at, at, 1});
        }
        return runs;
    });
}

std::optional<TimelineEntry> TimelineStore::timelineEntry(std::int64_t captureID)
{
    return m_database.read([&](Connection& reader) {
        static const std::string sql = kEntrySelect + " FROM capture WHERE segmentID IS NOT NULL AND id = ?";
        Statement statement = reader.prepare(sql);
        statement.bindAll(captureID);
        return firstEntry(statement);
    });
}

QList<AppEntry> TimelineStore::recentApps()
{
    return m_database.read([](Connection& reader) {
        Statement statement = reader.prepare("SELECT bundleID, appName, MAX(capturedAt) AS last FROM capture\n"
                                             "GROUP BY bundleID ORDER BY last DESC LIMIT 100");
        QList<AppEntry> apps;
        while (statement.step())
            apps.append(AppEntry{statement.get<QString>("bundleID"), statement.get<QString>("appName")});
        return apps;
    });
}

} // namespace tavrik
