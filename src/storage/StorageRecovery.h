#pragma once

#include "storage/KeychainKey.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace tavrik {

// Tells a lost or non-fitting database key apart from a first launch, before any key
// is read or created, so a new key is never made over memories that still exist; and
// moves unreadable data aside ("start fresh", and a restore at launch) so nothing is
// ever deleted. Runs on the main thread during the storage preparation, while the
// data-folder lock is held.
class StorageRecovery {
public:
    enum class Problem { keyMissing, keyMismatch };

    // No file, or a plaintext file (the opening converts it): no problem. Otherwise
    // the "database-key" is only read: any failure or no item is keyMissing; a key
    // that does not open the store is keyMismatch. Never throws.
    static std::optional<Problem> diagnose(const QString& root, const KeychainKey& keychain);

    // "key missing" / "key mismatch", for the log.
    static QString describe(Problem problem);

    // Moves the database with its -wal and -shm, "segments" and "meetings" into a new
    // "unreadable-<date>" folder inside `root`, then recreates empty "segments" and
    // "meetings". Returns the folder. Throws std::system_error; what was moved before
    // a failure stays moved. Everything else in the data folder stays.
    static QString moveAside(const QString& root, const QDateTime& date, const QTimeZone& timeZone = QTimeZone::systemTimeZone());

    // The two halves of moveAside, for a caller that must act on the folder's name
    // before anything moves (a restore keeps the old keys under that name first).
    // The folder is created new; when one of that name exists already (two moves in
    // one second), "-2", "-3" ... is added, so earlier data is never overwritten.
    static QString createAsideFolder(const QString& root, const QDateTime& date, const QTimeZone& timeZone = QTimeZone::systemTimeZone());
    static void moveDataInto(const QString& root, const QString& folder);

    // ISO 8601 in `timeZone` without ":" and without fractions:
    // 2025-03-07T140509+0100, or ...Z when the offset is zero.
    static QString dateStamp(const QDateTime& date, const QTimeZone& timeZone = QTimeZone::systemTimeZone());
};

} // namespace tavrik
