#pragma once

#include <QLatin1StringView>
#include <QString>

namespace tavrik {

// The data folder and the fixed names inside it. Everything the application remembers
// lives under one root: $XDG_DATA_HOME/Tavrik, or the folder named by TAVRIK_DATA_DIR
// when that is set, so tests and demonstrations never touch the user's memory.
// Paths are absolute local file paths.
class StoragePaths {
public:
    static constexpr QLatin1StringView kDatabaseFileName{"tavrik.sqlite"};
    static constexpr QLatin1StringView kWalSuffix{"-wal"};
    static constexpr QLatin1StringView kShmSuffix{"-shm"};
    static constexpr QLatin1StringView kLockFileName{"tavrik.lock"};
    static constexpr QLatin1StringView kSegmentsFolderName{"segments"};
    static constexpr QLatin1StringView kMeetingsFolderName{"meetings"};
    static constexpr QLatin1StringView kRecordingsFolderName{"recordings"};
    static constexpr QLatin1StringView kRestorePendingFolderName{"restore-pending"};
    static constexpr QLatin1StringView kRestoreKeysFileName{"keys.json"};
    static constexpr QLatin1StringView kApiConfigFileName{"api.json"};
    static constexpr QLatin1StringView kModelsFolderName{"models"};
    static constexpr QLatin1StringView kPluginsFolderName{"plugins"};
    static constexpr QLatin1StringView kPlaintextPrefix{"plaintext-"};
    static constexpr QLatin1StringView kUnreadablePrefix{"unreadable-"};
    static constexpr QLatin1StringView kSegmentExtension{".mov"};
    static constexpr QLatin1StringView kMeetingAudioExtension{".m4a"};
    static constexpr const char* kDataDirVariable = "TAVRIK_DATA_DIR";

    explicit StoragePaths(QString root);

    const QString& root() const { return m_root; }
    QString database() const;
    QString plaintextDatabase() const;
    QString lockFile() const;
    QString segments() const;
    QString meetings() const;
    QString recordings() const; // the screen recorder's finished movies
    QString restorePending() const;
    QString apiConfig() const;
    QString models() const;
    QString plugins() const;
    QString segmentFile(qint64 segmentID) const; // plain; sealed adds ".enc"
    QString meetingAudioFile(qint64 meetingID) const; // plain; sealed adds ".enc"

    // A name that stays in the folder it is joined to: not empty, ".", "..",
    // nor holding a '/' or a NUL.
    static bool isPlainName(const QString& name);
    // The file a database row names, looked up by its file name alone in
    // `folder`: a store restored or moved keeps another folder in its rows,
    // and a row must never lead to a file elsewhere. Empty when the recorded
    // path ends in no plain name (an empty path, ".." and the like).
    static QString fileInFolder(const QString& folder, const QString& recordedPath);

    bool operator==(const StoragePaths&) const = default;

    // "Tavrik" for our own bundle identifier (or none), else "Tavrik (<id>)", so a
    // differently identified build never shares the folder. Computed once per process.
    static QString folderName();
    static QString folderName(const QString& bundleIdentifier);

    // Throws std::system_error when the user's data location is unknown.
    static QString defaultRoot();

    // Creates root, segments, meetings and recordings (with missing parents), each
    // owner-only (0700); existing folders are tightened to 0700. Throws
    // std::system_error on the first failure; folders made before it stay.
    static void createDirectories(const QString& root);
    // One such folder anywhere, made and tightened the same way.
    static void createOwnerOnlyFolder(const QString& path);

private:
    QString child(QLatin1StringView name) const;

    QString m_root;
};

} // namespace tavrik
