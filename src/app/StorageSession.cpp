#include "app/StorageSession.h"

#include "api/APIControl.h"
#include "common/Clock.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "common/UserFacingError.h"
#include "database/ActivitySummary.h"
#include "database/Database.h"
#include "database/DatabaseError.h"
#include "models/UserRules.h"
#include "database/MeetingStore.h"
#include "insights/Commitments.h"
#include "storage/Backup.h"
#include "storage/KeychainKey.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <stdexcept>
#include <system_error>

namespace tavrik {

namespace {

constexpr std::int64_t kSummaryFillRows = 20'000;
constexpr std::int64_t kSummaryFillLogRows = 200'000;

// The sentence that tells the user why storage did not open.
QString describeStorageFailure(const std::exception& error)
{
    if (const auto* known = dynamic_cast<const UserFacingError*>(&error))
        return known->sentence();
    // SQLite's own errors say what failed, not what the user was doing.
    if (const auto* database = dynamic_cast<const DatabaseError*>(&error))
        return QStringLiteral("Tavrik could not open its database: %1").arg(database->message());
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        return QStringLiteral("Tavrik could not prepare its data folder (%1).").arg(QString::fromStdString(system->code().message()));
    }
    return QString::fromLocal8Bit(error.what());
}

class BackupBusy : public std::runtime_error, public UserFacingError {
public:
    BackupBusy()
        : std::runtime_error("backup already running")
    {
    }
    QString sentence() const override { return StorageSession::kBackupBusy; }
};

} // namespace

StorageSession::StorageSession(SecretStore& secrets, std::function<QString()> dataRoot, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_secrets(secrets)
    , m_dataRoot(std::move(dataRoot))
    , m_clock(clock)
{
}

StorageSession::~StorageSession()
{
    waitForBackup();
}

bool StorageSession::prepare()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    try {
        const QString root = m_dataRoot();
        StoragePaths::createDirectories(root);
        const StoragePaths paths(root);
        setPaths(paths);
        StorageLock::keepOrAcquire(m_lock, paths.lockFile());
        open(paths);
        return true;
    } catch (const StorageLock::Failure& failure) {
        if (failure.kind() == StorageLock::Failure::Kind::busy) {
            setError(failure.sentence());
            qCWarning(lcStorage, "Storage lock busy: another process owns the data directory");
            return false;
        }
        const QString description = describeStorageFailure(failure);
        setError(description);
        qCWarning(lcStorage, "Failed to prepare storage: %s", qUtf8Printable(description));
        return true;
    } catch (const std::exception& error) {
        const QString description = describeStorageFailure(error);
        setError(description);
        qCWarning(lcStorage, "Failed to prepare storage: %s", qUtf8Printable(description));
        return true;
    }
}

// The steps after the lock; each may throw, leaving what it set before.
void StorageSession::open(const StoragePaths& paths)
{
    m_keychain = std::make_unique<KeychainKey>(m_secrets);
    KeychainKey& keychain = *m_keychain;

    // A restore staged in the last run replaces the data and both keys before
    // anything reads them.
    if (Backup::hasPendingRestore(paths))
        Backup::applyPendingRestore(paths, keychain, m_clock.now());

    if (const std::optional<StorageRecovery::Problem> problem = StorageRecovery::diagnose(paths.root(), keychain)) {
        setProblem(problem);
        setError(*problem == StorageRecovery::Problem::keyMissing ? QStringLiteral("Tavrik can't find the key to your memories")
                                                                  : QStringLiteral("Tavrik can't open your memories"));
        qCWarning(lcStorage, "Storage cannot be opened: %s", qUtf8Printable(StorageRecovery::describe(*problem)));
        return;
    }

    const SecureBytes databaseKey = keychain.loadOrCreate(KeychainKey::kDatabaseKeyAccount);
    auto database = std::make_shared<Database>(paths.database(), databaseKey);
    database->meetings().setCommitmentsRecorder(
        [](Connection& writer, std::int64_t meetingID, const QString& title, const QDateTime& madeAt, const QStringList& decisions,
           const QStringList& promises,
           const QStringList& requests) { Commitments::record(writer, meetingID, title, madeAt, decisions, promises, requests); });
    setDatabase(std::move(database));
    // Before anything can write a prompt.
    loadUserRules(m_database.get());
    // Meetings summarised before commitments were kept get theirs once; a
    // failure is retried at the next start-up while the table stays empty.
    if (!m_commitmentsQueue)
        m_commitmentsQueue = std::make_unique<SerialQueue>(QStringLiteral(TAVRIK_BUNDLE_ID ".commitments"));
    m_commitmentsQueue->async([weak = std::weak_ptr<Database>(m_database)] {
        const std::shared_ptr<Database> held = weak.lock();
        if (!held)
            return;
        try {
            held->write([](Connection& writer) { Commitments::backfill(writer); });
        } catch (const std::exception& error) {
            qCWarning(lcStorage, "Commitments of earlier meetings were not filled in: %s", error.what());
        }
    });
    // Captures made before the activity summary existed are counted in short
    // writes, so capture never waits long behind them; overviews count raw
    // rows until this is done, and an interrupted count goes on at the next
    // start.
    m_commitmentsQueue->async([weak = std::weak_ptr<Database>(m_database)] {
        try {
            std::int64_t left = 0;
            {
                const std::shared_ptr<Database> held = weak.lock();
                if (!held)
                    return;
                left = held->read([](Connection& reader) { return activitysummary::remaining(reader); });
            }
            if (left == 0)
                return;
            qCInfo(lcStorage, "Activity summary: counting %lld earlier %s", static_cast<long long>(left),
                   left == 1 ? "capture" : "captures");
            QElapsedTimer elapsed;
            elapsed.start();
            std::int64_t logged = left;
            while (left > 0) {
                const std::shared_ptr<Database> held = weak.lock();
                if (!held)
                    return;
                left = held->write([](Connection& writer) { return activitysummary::fillSome(writer, kSummaryFillRows); });
                if (left > 0 && logged - left >= kSummaryFillLogRows) {
                    qCInfo(lcStorage, "Activity summary: %lld earlier captures left to count", static_cast<long long>(left));
                    logged = left;
                }
            }
            qCInfo(lcStorage, "Activity summary: earlier captures counted in %lld ms", static_cast<long long>(elapsed.elapsed()));
        } catch (const std::exception& error) {
            qCWarning(lcStorage, "Earlier captures were not counted for overviews: %s", error.what());
        }
    });

    // Without this key the capture chain stays off: screen video is never
    // written unsealed.
    m_segmentCipher.emplace(keychain.loadOrCreate(KeychainKey::kSegmentKeyAccount));

    setError(std::nullopt);
    qCInfo(lcStorage, "Storage ready");
}

bool StorageSession::startFresh()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_paths || !m_problem)
        return false;
    QString folder;
    try {
        folder = StorageRecovery::moveAside(m_paths->root(), m_clock.now());
    } catch (const std::exception& error) {
        const QString description = describeStorageFailure(error);
        setError(description);
        qCWarning(lcStorage, "Start fresh failed: %s", qUtf8Printable(description));
        return false;
    }
    qCInfo(lcStorage, "Unreadable data moved aside to %s", qUtf8Printable(QFileInfo(folder).fileName()));
    setProblem(std::nullopt);
    setError(std::nullopt);
    return prepare() && m_database;
}

// ---- Backups ----------------------------------------------------------------

template <class Result>
void StorageSession::runBackupTask(std::function<Result()> work, std::function<void(std::optional<Result>, std::exception_ptr)> done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_backupRunning) {
        done(std::nullopt, std::make_exception_ptr(BackupBusy()));
        return;
    }
    m_backupRunning = true;
    auto finished = std::make_shared<std::promise<void>>();
    m_backupTask = finished->get_future().share();
    runInBackground({}, [self = QPointer<StorageSession>(this), finished, work = std::move(work), done = std::move(done)]() mutable {
        std::optional<Result> result;
        std::exception_ptr failure;
        try {
            result = work();
        } catch (...) {
            failure = std::current_exception();
        }
        work = nullptr; // the passphrase goes with it
        finished->set_value();
        runOnMain([self, result = std::move(result), failure, done = std::move(done)]() mutable {
            // The caller hears the end even when the session went meanwhile.
            if (self)
                self->m_backupRunning = false;
            done(std::move(result), failure);
        });
    });
}

void StorageSession::writeBackup(APIControl& control, const QString& destination, QString passphrase, BackupWritten done)
{
    runBackupTask<Backup::Summary>(
        [control = &control, destination, passphrase = std::move(passphrase), storage = APIControl::Storage{m_database, m_paths}] {
            return control->writeBackup(destination, passphrase, storage);
        },
        std::move(done));
}

void StorageSession::restoreBackup(APIControl& control, const QString& archive, QString passphrase, BackupRestored done)
{
    runBackupTask<Backup::Manifest>(
        [control = &control, archive, passphrase = std::move(passphrase), storage = APIControl::Storage{m_database, m_paths}] {
            return control->restoreBackup(archive, passphrase, storage);
        },
        std::move(done));
}

void StorageSession::waitForBackup()
{
    if (m_backupTask.valid())
        m_backupTask.wait();
}

void StorageSession::setPaths(const StoragePaths& paths)
{
    if (m_paths == paths)
        return;
    m_paths = paths;
    emit pathsChanged();
}

void StorageSession::setError(const std::optional<QString>& error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

void StorageSession::setProblem(const std::optional<StorageRecovery::Problem>& problem)
{
    if (m_problem == problem)
        return;
    m_problem = problem;
    emit problemChanged();
}

void StorageSession::setDatabase(std::shared_ptr<Database> database)
{
    if (m_database == database)
        return;
    m_database = std::move(database);
    emit databaseChanged();
}

} // namespace tavrik
