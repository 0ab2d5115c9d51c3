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
#include <vector>

namespace tavrik {

class Database;

// Where screen recordings are kept: finished movies as "<UUID>.mp4" (0600)
// in the data folder's "recordings" (0700), each with its `recording` row;
// the raw and mixed movies of a recording in progress in the private work
// folder "recordings/.work" (0700), created there with unpredictable names,
// so no other user can place or read a file on the way. A finished movie
// reaches "recordings" only by a rename inside the data folder.
//
// A movie that is whole but not yet stored waits in the work folder under a
// kept name, "Tavrik recording <UTC time it stopped>" (":" written as ".",
// " (2)", " (3)"… added when taken): "<stem>.mov" a raw movie not yet mixed
// down (Tavrik quit first, or the mixdown failed), "<stem>.mp4" its final
// file without a row yet (Tavrik quit first, or storing the row failed). The
// sweep never removes a kept name: each start tries to store them again, so a
// passing failure such as a full disk heals by itself.
//
// Any thread; the database calls run on the caller's thread.
class RecordingLibrary {
public:
    static constexpr QLatin1StringView kWorkFolderName{".work"};
    static constexpr QLatin1StringView kExtension{".mp4"};
    static constexpr QLatin1StringView kRawExtension{".mov"};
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
    // `now`, except kept movies; returns how many went. A missing folder
    // holds nothing.
    int sweepWork(const QDateTime& now) const;

    // One recording waiting in the work folder: its raw movie, its final
    // file, or both (Tavrik stopped between the two).
    struct Leftover {
        QString raw; // "<stem>.mov"; empty when there is none
        QString final; // "<stem>.mp4"; empty when there is none
        QDateTime stoppedAt; // UTC, from the stem
    };

    static bool isKeptName(const QString& name);
    // Renames a complete raw movie to a kept name of its own for
    // `stoppedAt`, in its folder; returns the new path. Throws
    // std::system_error.
    static QString keepRaw(const QString& rawPath, const QDateTime& stoppedAt);
    // Renames the final file mixed from the kept raw movie `rawPath` to that
    // movie's stem with ".mp4"; returns the new path. Throws.
    static QString keepFinal(const QString& mixedPath, const QString& rawPath);
    // The recordings waiting in `workFolder`, oldest first. Throws
    // std::system_error when the folder cannot be read.
    static std::vector<Leftover> leftovers(const QString& workFolder);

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
