#pragma once

#include "database/RecordingRecord.h"
#include "recorder/RecorderError.h"
#include "storage/StoragePaths.h"

#include <QDateTime>
#include <QLatin1StringView>
#include <QLocale>
#include <QString>

#include <chrono>
#include <functional>

namespace tavrik {

class Database;

// Where screen recordings are kept: finished movies as "<UUID>.mp4" (0600)
// in the data folder's "recordings" (0700), each with its `recording` row;
// the raw and mixed movies of a recording in progress in the private work
// folder "recordings/.work" (0700), created there with unpredictable names,
// so no other user can place or read a file on the way. A finished movie
// reaches "recordings" only by a rename inside the data folder.
//
// Any thread; the database calls run on the caller's thread.
class RecordingLibrary {
public:
    static constexpr QLatin1StringView kWorkFolderName{".work"};
    static constexpr QLatin1StringView kExtension{".mp4"};
    // Work files older than this are left over from a crash or a failed save.
    static constexpr std::chrono::hours kWorkFileLifetime{7 * 24};

    // Moves a file to a new name that must not exist yet. Throws.
    using Move = std::function<void(const QString& from, const QString& to)>;

    // `move` is the rename into "recordings"; tests make it fail.
    explicit RecordingLibrary(StoragePaths paths, Move move = {});

    QString folder() const { return m_paths.recordings(); }
    // Made (0700) on demand. Throws std::system_error.
    QString workFolder() const;

    // Removes the work files last changed more than kWorkFileLifetime before
    // `now`; returns how many went. A missing folder holds nothing.
    int sweepWork(const QDateTime& now) const;

    // Stores a finished movie: its row first (path = its final place), then
    // the rename into "recordings" under a new name; a failed rename removes
    // the row again, a failed insert leaves the movie where it was. Throws
    // the file system's or the database's error.
    RecordingRecord save(Database& database, const QString& moviePath, double duration, const QDateTime& now) const;

    // The same for a caller whose storage may be closed: RecorderError 8
    // when there is no database or no data folder.
    static RecordingRecord save(Database* database, const StoragePaths* paths, const QString& moviePath, double duration,
                                const QDateTime& now);

    static RecorderError storageNotReady();

    // "Screen recording, " with the local date (month abbreviated, in the
    // locale's order) and the locale's short time.
    static QString title(const QDateTime& at, const QLocale& locale = QLocale::system());

private:
    StoragePaths m_paths;
    Move m_move;
};

} // namespace tavrik
