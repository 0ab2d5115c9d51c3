#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

namespace tavrik {

class Database;

// Removing remembered material across every area: by age, by app, one capture,
// a time range, and everything. Bulk operations return the files of the removed
// rows for the caller to delete after the commit; pinned captures survive age
// and per-app retention only. Caller's thread; DatabaseError passes through.
class RetentionStore {
public:
    // What a bulk deletion removed. `bytes` is the recorded size of the removed
    // segments' files.
    struct DeletionResult {
        std::int64_t rows = 0;
        std::int64_t segments = 0;
        std::int64_t bytes = 0;

        bool operator==(const DeletionResult&) const = default;
    };

    explicit RetentionStore(Database& database)
        : m_database(database)
    {
    }
    RetentionStore(const RetentionStore&) = delete;
    RetentionStore& operator=(const RetentionStore&) = delete;

    std::pair<DeletionResult, QStringList> purgeOlderThan(const QDateTime& cutoff);
    std::int64_t purgeApp(const QDateTime& cutoff, const QString& bundleID);
    bool deleteCapture(std::int64_t id);
    // Both ends inclusive; a segment that overlaps goes whole, with its captures.
    std::pair<DeletionResult, QStringList> deleteRange(const QDateTime& start, const QDateTime& end);
    // Keeps agents and shared links.
    std::pair<DeletionResult, QStringList> deleteEverything();
    // Optimise the capture index, truncate the log, VACUUM.
    void compact();

private:
    Database& m_database;
};

} // namespace tavrik
