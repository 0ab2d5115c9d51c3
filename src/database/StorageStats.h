#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrik {

struct DatabaseStats {
    int rowCount = 0; // rows of capture
    std::int64_t fileBytes = 0; // the database file with its -wal and -shm
    int segmentCount = 0;
    std::int64_t segmentBytes = 0; // sum of segment.bytes
    std::optional<QDateTime> firstSegmentAt;

    bool operator==(const DatabaseStats&) const = default;
};

// The storage card's figures (StatisticsStore::storageUsage).
struct StorageUsage {
    std::int64_t databaseBytes = 0;
    std::int64_t segmentBytes = 0;
    int segmentCount = 0;
    int rowCount = 0;
    std::optional<QDateTime> oldest; // earliest capture
    std::int64_t meetingAudioBytes = 0;

    bool operator==(const StorageUsage&) const = default;
};

// Disk growth of the last seven days of recording (StatisticsStore::storageRate).
struct StorageRate {
    double bytesPerCaptureHour = 0;
    double captureHoursPerDay = 0;

    bool operator==(const StorageRate&) const = default;
};

// The SQL console's rows, every cell already text (StatisticsStore::runReadOnlyQuery).
struct QueryResult {
    QStringList columns;
    std::vector<QStringList> rows;
    bool truncated = false; // the statement had more rows than were returned

    bool operator==(const QueryResult&) const = default;
};

} // namespace tavrik
