#pragma once

#include "common/Clock.h"
#include "database/StorageStats.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <mutex>
#include <optional>

namespace tavrik {

class Database;
class SqlConsole;

// How much is stored and how fast it grows, and the read-only SQL console.
// Caller's thread; DatabaseError passes through.
class StatisticsStore {
public:
    explicit StatisticsStore(Database& database);
    StatisticsStore(const StatisticsStore&) = delete;
    StatisticsStore& operator=(const StatisticsStore&) = delete;
    ~StatisticsStore();

    DatabaseStats stats();
    StorageUsage storageUsage();
    // The earliest capture time; nothing without captures.
    std::optional<QDateTime> oldestCapture();
    // The last seven days; nothing with less than ten minutes of finished video.
    std::optional<StorageRate> storageRate(const QDateTime& now, const QTimeZone& timeZone = QTimeZone::systemTimeZone());
    // One statement typed by the user on a read-only connection of its own
    // (see SqlConsole), stopped after SqlConsole::kTimeLimit of `clock`'s time.
    QueryResult runReadOnlyQuery(const QString& sql, int maxRows, const Clock& clock = Clock::system());

private:
    Database& m_database;
    // Opened on first use; SqlConsole serialises its own runs.
    std::mutex m_sqlConsoleMutex;
    std::unique_ptr<SqlConsole> m_sqlConsole;
};

} // namespace tavrik
