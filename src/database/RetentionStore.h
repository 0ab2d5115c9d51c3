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
//
// What was written from the removed captures goes in the same transaction
// when a person deletes (a moment, a range, an app's older text): the digests
// of their local days with the facts learned from those digests (each such day
// is marked for the digest scheduler to write again from what is left), the
// activity blocks and skills whose span holds one of them, and, through the
// cascade and the triggers, their vectors and counts. People are read from the
// captures themselves, so they follow on their own. Age retention keeps the
// digests and skills of the days it empties: those are the long memory.
class RetentionStore {
public:
    // Rows written from the removed captures that went with them.
    struct Derived {
        std::int64_t digests = 0;
        std::int64_t blocks = 0;
        std::int64_t skills = 0;
        std::int64_t facts = 0;

        bool any() const { return digests > 0 || blocks > 0 || skills > 0 || facts > 0; }
        bool operator==(const Derived&) const = default;
    };

    // What a bulk deletion removed. `bytes` is the recorded size of the removed
    // segments' files.
    struct DeletionResult {
        std::int64_t rows = 0;
        std::int64_t segments = 0;
        std::int64_t bytes = 0;
        Derived derived{};

        bool operator==(const DeletionResult&) const = default;
    };

    explicit RetentionStore(Database& database)
        : m_database(database)
    {
    }
    RetentionStore(const RetentionStore&) = delete;
    RetentionStore& operator=(const RetentionStore&) = delete;

    std::pair<DeletionResult, QStringList> purgeOlderThan(const QDateTime& cutoff);
    std::int64_t purgeApp(const QDateTime& cutoff, const QString& bundleID, Derived* derived = nullptr);
    bool deleteCapture(std::int64_t id, Derived* derived = nullptr);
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
