// The reads behind the Rewind timeline. An entry is a capture that has a frame
// (segmentID not NULL); the writers set segmentID and frameTime together.

#include "database/TimelineStore.h"

#include "common/DateForm.h"
#include "database/Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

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
    const double bucketMs = bucket * 1000.0;
    const qint64 startMs = start.toMSecsSinceEpoch();
    // The same moments as "SELECT MIN(id), MIN(capturedAt), bundleID, COUNT(*)
    // ... GROUP BY bucket, bundleID ORDER BY MIN(capturedAt) LIMIT 1200", with
    // bucket = CAST((capture ms - start ms) / bucket ms AS INTEGER) in whole
    // milliseconds (julianday differences are off by up to about 50
    // microseconds, enough to put a capture that lies exactly on a boundary
    // into the bucket before it). Grouped here rather than in SQL: the rows
    // come in time order from the timeline index, which carries every column
    // read, so buckets arrive one after another, a group's time is that of
    // its first row, groups are made in time order, and the scan can stop
    // at the first bucket after the 1200th group.
    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare("SELECT id, capturedAt, bundleID FROM capture\n"
                                             "WHERE segmentID IS NOT NULL AND displayID = ? AND capturedAt >= ? AND capturedAt <= ?\n"
                                             "ORDER BY capturedAt");
        statement.bindAll(displayID, start, end);
        sqlite3_stmt* row = statement.handle();
        QList<Moment> moments;
        // The groups of the current bucket: their bundle identifiers as stored, and where they are in `moments`.
        std::vector<std::pair<std::string, qsizetype>> open;
        qint64 currentBucket = 0;
        while (statement.step()) {
            const auto* at = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
            const std::optional<qint64> ms = DateForm::storedTextToMsecs(std::string_view(at, std::size_t(sqlite3_column_bytes(row, 1))));
            if (!ms)
                continue; // never written so; it would fall outside every bucket in SQL too
            const qint64 index = static_cast<qint64>(double(*ms - startMs) / bucketMs);
            if (moments.isEmpty() || index != currentBucket) {
                if (moments.size() >= 1200)
                    break;
                open.clear();
                currentBucket = index;
            }
            const std::int64_t id = sqlite3_column_int64(row, 0);
            const auto* bundle = reinterpret_cast<const char*>(sqlite3_column_text(row, 2));
            const std::string_view bundleID(bundle ? bundle : "", std::size_t(sqlite3_column_bytes(row, 2)));
            auto group = std::find_if(open.begin(), open.end(), [&](const auto& g) { return g.first == bundleID; });
            if (group != open.end()) {
                Moment& moment = moments[group->second];
                moment.id = std::min(moment.id, id);
                ++moment.count;
                continue;
            }
            open.emplace_back(std::string(bundleID), moments.size());
            moments.append(Moment{id, QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC), QString::fromUtf8(bundleID), 1});
        }
        if (moments.size() > 1200)
            moments.resize(1200);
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
