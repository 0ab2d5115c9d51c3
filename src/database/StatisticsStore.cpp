// How much is stored and how fast it grows, and the read-only SQL console.

#include "database/StatisticsStore.h"

#include "database/Database.h"
#include "database/MeetingStore.h"
#include "database/SqlConsole.h"
#include "database/TimelineStore.h"

#include <QFileInfo>

#include <algorithm>

namespace tavrik {

namespace {

// A file that is missing or unreadable adds nothing.
std::int64_t fileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

} // namespace

StatisticsStore::StatisticsStore(Database& database)
    : m_database(database)
{
}

StatisticsStore::~StatisticsStore() = default;

DatabaseStats StatisticsStore::stats()
{
    DatabaseStats stats = m_database.read([](Connection& reader) {
        DatabaseStats result;
        result.rowCount = reader.queryValue<int>("SELECT COUNT(*) FROM capture").value_or(0);
        Statement segments = reader.prepare("SELECT COUNT(*) AS n, COALESCE(SUM(bytes), 0) AS b, MIN(startedAt) AS first FROM segment");
        if (segments.step()) {
            result.segmentCount = segments.get<std::optional<int>>("n").value_or(0);
            result.segmentBytes = segments.get<std::optional<std::int64_t>>("b").value_or(0);
            result.firstSegmentAt = segments.get<std::optional<QDateTime>>("first");
        }
        // A segment still being written has no size in its row yet; its file
        // on disk is what it takes.
        Statement open = reader.prepare("SELECT path, bytes FROM segment WHERE endedAt IS NULL");
        while (open.step()) {
            const std::int64_t onDisk = fileSize(open.get<std::optional<QString>>(0).value_or(QString()));
            result.segmentBytes += std::max<std::int64_t>(0, onDisk - open.get<std::optional<std::int64_t>>(1).value_or(0));
        }
        return result;
    });
    const QString& path = m_database.path();
    stats.fileBytes = fileSize(path) + fileSize(path + QStringLiteral("-wal")) + fileSize(path + QStringLiteral("-shm"));
    return stats;
}

StorageUsage StatisticsStore::storageUsage()
{
    const DatabaseStats statistics = stats();
    StorageUsage usage;
    usage.oldest = oldestCapture();
    usage.meetingAudioBytes = m_database.meetings().meetingAudioBytes();
    usage.databaseBytes = statistics.fileBytes;
    usage.segmentBytes = statistics.segmentBytes;
    usage.segmentCount = statistics.segmentCount;
    usage.rowCount = statistics.rowCount;
    return usage;
}

std::optional<QDateTime> StatisticsStore::oldestCapture()
{
    return m_database.read([](Connection& reader) {
        return reader.queryValue<std::optional<QDateTime>>("SELECT MIN(capturedAt) FROM capture").value_or(std::nullopt);
    });
}

std::optional<StorageRate> StatisticsStore::storageRate(const QDateTime& now, const QTimeZone& timeZone)
{
    const QDateTime since = now.addSecs(-604800);
    double recordedSeconds = 0;
    double totalBytes = 0;
    m_database.read([&](Connection& reader) {
        Statement statement =
            reader.prepare("SELECT startedAt, endedAt, bytes, displayID FROM segment WHERE endedAt IS NOT NULL AND startedAt >= ?");
        statement.bindAll(since);
        while (statement.step()) {
            totalBytes += double(statement.get<std::int64_t>(2));
            // Hours of watching are the main display's: a second screen's
            // segments cover the same time again.
            if (statement.get<int>(3) != 0)
                continue;
            const QDateTime startedAt = statement.get<QDateTime>(0);
            const QDateTime endedAt = statement.get<QDateTime>(1);
            const double span = double(startedAt.msecsTo(endedAt)) / 1000.0;
            if (span >= 0)
                recordedSeconds += span;
        }
    });
    if (recordedSeconds < 600)
        return std::nullopt;
    // Hours per day as the Life page gives its average capture: recorded time
    // of the main display, the open segment up to now, over the days with a
    // capture.
    const double hoursPerDay = m_database.timeline().recordedSpans(since, now, now) / 3600.0
        / double(std::max(m_database.timeline().trackedDays(since, timeZone), 1));
    return StorageRate{totalBytes / (recordedSeconds / 3600.0), hoursPerDay};
}

QueryResult StatisticsStore::runReadOnlyQuery(const QString& sql, int maxRows, const Clock& clock)
{
    SqlConsole* console = nullptr;
    {
        std::lock_guard lock(m_sqlConsoleMutex);
        if (!m_sqlConsole) {
            const std::optional<SecureBytes>& key = m_database.pool().key();
            m_sqlConsole = std::make_unique<SqlConsole>(m_database.path(), key ? &*key : nullptr);
        }
        console = m_sqlConsole.get();
    }
    return console->run(sql, maxRows, clock);
}

} // namespace tavrik
