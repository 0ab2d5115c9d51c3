#pragma once

#include "database/SeenErrorRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavrik {

class Database;

// The error memory: one row per distinct error signature, closed by a later
// success in the same app and reopened when seen again. Caller's thread, one
// read or one write transaction; DatabaseError passes through.
class ErrorStore {
public:
    explicit ErrorStore(Database& database)
        : m_database(database)
    {
    }
    ErrorStore(const ErrorStore&) = delete;
    ErrorStore& operator=(const ErrorStore&) = delete;

    ErrorOutcome recordError(const QString& signature, const QString& message, const QString& bundleID, const QString& appName,
                             const QDateTime& at, std::int64_t captureID);
    // Closes the app's open errors last seen within the two hours up to `at`.
    int markErrorsFixed(const QDateTime& at, std::int64_t captureID, const QString& bundleID);
    QList<SeenErrorRecord> seenErrors(const QString& filter, int limit); // latest sighting first
    std::optional<SeenErrorRecord> seenError(const QString& signature);
    bool deleteSeenError(std::int64_t id);
    QList<FixStep> fixSteps(const SeenErrorRecord& error);

private:
    Database& m_database;
};

} // namespace tavrik
