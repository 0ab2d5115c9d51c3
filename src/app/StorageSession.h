#pragma once

#include "common/SerialQueue.h"
#include "storage/Backup.h"
#include "storage/SegmentCipher.h"
#include "storage/StorageLock.h"
#include "storage/StoragePaths.h"
#include "storage/StorageRecovery.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace tavrik {

class APIControl;
class Clock;
class Database;
class KeychainKey;
class SecretStore;

// The open memory of this run: the data folder and its lock, a pending
// restore applied, the diagnosis, both keys from the keyring, the database
// and the segment cipher. prepare() runs at launch and again after "start
// fresh" moved unreadable data aside; what failed is told by error() (a
// sentence for the user) and problem() (the two ways out of the storage
// problem window).
//
// Backups of this store run here too, one at a time, so a second one can
// never read the data folder while the first stages a restore into it.
//
// Main thread only. The lock is kept for the life of the process.
class StorageSession : public QObject {
    Q_OBJECT
public:
    StorageSession(SecretStore& secrets, std::function<QString()> dataRoot, Clock& clock, QObject* parent = nullptr);
    ~StorageSession() override;

    // False only when another process holds the data-folder lock.
    bool prepare();
    // Moves the unreadable data aside and prepares a new store; false when
    // nothing was wrong, or when moving failed (error() says why).
    bool startFresh();

    const std::optional<StoragePaths>& paths() const { return m_paths; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<StorageRecovery::Problem>& problem() const { return m_problem; }
    const std::optional<SegmentCipher>& segmentCipher() const { return m_segmentCipher; }
    const std::shared_ptr<Database>& database() const { return m_database; }
    bool holdsLock() const { return m_lock != nullptr; }
    // For the backup operations; null until storage was prepared.
    const KeychainKey* keychain() const { return m_keychain.get(); }

    // Backups: a passphrase-protected archive of the data folder written, or
    // staged to replace it at the next launch. Each runs on the pool over
    // `control` (the local API's, which does the archive work) and reports on
    // the main thread; one at a time, a second run fails at once with
    // kBackupBusy. The run drops its copy of the passphrase when it ends.
    static inline const QString kBackupBusy = QStringLiteral("A backup or restore is already running.");
    using BackupWritten = std::function<void(std::optional<Backup::Summary>, std::exception_ptr)>;
    using BackupRestored = std::function<void(std::optional<Backup::Manifest>, std::exception_ptr)>;
    void writeBackup(APIControl& control, const QString& destination, QString passphrase, BackupWritten done);
    void restoreBackup(APIControl& control, const QString& archive, QString passphrase, BackupRestored done);
    bool isBackupRunning() const { return m_backupRunning; }
    // Blocks until the run under way has ended. Its owner calls it before the
    // control a run reads goes; the session's own end waits as well.
    void waitForBackup();

signals:
    void pathsChanged();
    void errorChanged();
    void problemChanged();
    void databaseChanged();

private:
    // Runs `work` on the pool under the one backup guard and hands its
    // result or failure to `done` on the main thread.
    template <class Result>
    void runBackupTask(std::function<Result()> work, std::function<void(std::optional<Result>, std::exception_ptr)> done);
    void open(const StoragePaths& paths);
    void setPaths(const StoragePaths& paths);
    void setError(const std::optional<QString>& error);
    void setProblem(const std::optional<StorageRecovery::Problem>& problem);
    void setDatabase(std::shared_ptr<Database> database);

    SecretStore& m_secrets;
    const std::function<QString()> m_dataRoot;
    Clock& m_clock;
    std::optional<StoragePaths> m_paths;
    std::optional<QString> m_error;
    std::unique_ptr<StorageLock> m_lock;
    std::optional<StorageRecovery::Problem> m_problem;
    std::optional<SegmentCipher> m_segmentCipher;
    std::shared_ptr<Database> m_database;
    std::unique_ptr<KeychainKey> m_keychain;
    bool m_backupRunning = false;
    std::shared_future<void> m_backupTask;
    // Start-up fill of commitments. Last, so it is drained and joined before
    // the store closes and the lock is let go.
    std::unique_ptr<SerialQueue> m_commitmentsQueue;
};

} // namespace tavrik
