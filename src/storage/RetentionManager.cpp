#include "storage/RetentionManager.h"

#include "common/Log.h"
#include "common/SerialQueue.h"
#include "database/RetentionStore.h"
#include "storage/FileOps.h"
#include "storage/StoragePaths.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <mutex>

#include <unistd.h>

namespace tavrik {
struct RetentionManager::State {
    State(Database& database, std::int64_t days, Callback onDeleted, Clock& clock)
        : database(database)
        , clock(clock)
        , root(QFileInfo(database.path()).absolutePath())
        , onDeleted(std::move(onDeleted))
        , days(days)
    {
    }

    std::int64_t retentionDays() const
    {
        std::lock_guard lock(daysMutex);
        return days;
    }

    QMap<QString, std::int64_t> perApp() const
    {
        std::lock_guard lock(perAppMutex);
        return perAppDays;
    }

    void removeFiles(const QStringList& paths) const
    {
        for (const QString& path : paths) {
            const QFileInfo info(path);
            const QString folder = info.dir().dirName();
            const QString name = info.fileName();
            if (!StoragePaths::isPlainName(name)
                || (folder != StoragePaths::kSegmentsFolderName && folder != StoragePaths::kMeetingsFolderName
                    && folder != StoragePaths::kRecordingsFolderName))
                continue;
            // unlink removes a link itself, never what it points at.
            ::unlink(fileops::native(root + QLatin1Char('/') + folder + QLatin1Char('/') + name).constData());
        }
    }

    void compactQuietly()
    {
        try {
            database.retention().compact();
        } catch (const std::exception& error) {
            qCDebug(lcStorage, "Compaction after a deletion failed: %s", error.what());
        }
    }

    void notify() const
    {
        if (onDeleted)
            onDeleted();
    }

    RetentionStore::DeletionResult purge(const QDateTime& now)
    {
        RetentionStore::DeletionResult totals;
        QStringList files;
        bool failed = false;
        try {
            auto [result, paths] = database.retention().purgeOlderThan(now.addSecs(-retentionDays() * kSecondsPerDay));
            totals = result;
            files = std::move(paths);
            const QMap<QString, std::int64_t> apps = perApp();
            for (auto it = apps.cbegin(); it != apps.cend(); ++it) {
                if (it.value() < retentionDays())
                    totals.rows += database.retention().purgeApp(now.addSecs(-it.value() * kSecondsPerDay), it.key());
            }
        } catch (const std::exception& error) {
            qCWarning(lcStorage, "Retention failed: %s", error.what());
            failed = true;
        }

        // The age step has committed by now even when a per-app step failed after
        // it: its files go, or no later pass would ever list them again.
        removeFiles(files);
        if (failed) {
            if (!files.isEmpty())
                notify();
            return {};
        }
        if (totals.rows > 0 || totals.segments > 0) {
            compactQuietly();
            qCInfo(lcStorage, "Retention: removed %lld rows, %lld segments", static_cast<long long>(totals.rows),
                   static_cast<long long>(totals.segments));
            notify();
        }
        return totals;
    }

    Database& database;
    Clock& clock;
    const QString root;
    const Callback onDeleted;

    mutable std::mutex daysMutex;
    std::int64_t days;
    mutable std::mutex perAppMutex;
    QMap<QString, std::int64_t> perAppDays;
    std::mutex reloaderMutex;
    RulesReloader rulesReloader;
};

RetentionManager::RetentionManager(Database& database, std::int64_t retentionDays, Callback onDeleted, Clock& clock)
    : m_state(std::make_shared<State>(database, retentionDays, std::move(onDeleted), clock))
    , m_queue(std::make_shared<SerialQueue>(QString::fromLatin1(kQueueLabel)))
{
}

RetentionManager::~RetentionManager()
{
    m_hourly.cancel();
    m_firstRun.cancel();
    m_queue->stop(SerialQueue::StopMode::Discard);
}

void RetentionManager::start()
{
    const std::weak_ptr<State> weakState = m_state;
    const std::weak_ptr<SerialQueue> weakQueue = m_queue;
    auto queuePass = [weakState, weakQueue] {
        const auto queue = weakQueue.lock();
        if (!queue)
            return;
        queue->async([weakState] {
            if (const auto state = weakState.lock())
                state->purge(state->clock.now());
        });
    };
    Clock& clock = m_state->clock;
    m_hourly = clock.scheduleRepeating(kInterval, queuePass, kTolerance);
    m_firstRun = clock.schedule(kFirstRunDelay, queuePass);
}

std::int64_t RetentionManager::retentionDays() const
{
    return m_state->retentionDays();
}

void RetentionManager::setRetentionDays(std::int64_t days)
{
    std::lock_guard lock(m_state->daysMutex);
    m_state->days = days;
}

QMap<QString, std::int64_t> RetentionManager::perAppDays() const
{
    return m_state->perApp();
}

void RetentionManager::setPerAppDays(const QMap<QString, std::int64_t>& days)
{
    std::lock_guard lock(m_state->perAppMutex);
    m_state->perAppDays = days;
}

void RetentionManager::setRulesReloader(RulesReloader reloader)
{
    std::lock_guard lock(m_state->reloaderMutex);
    m_state->rulesReloader = std::move(reloader);
}

RetentionStore::DeletionResult RetentionManager::purge(const QDateTime& now)
{
    return m_state->purge(now);
}

RetentionStore::DeletionResult RetentionManager::deleteLast(double hours, const QDateTime& now)
{
    const auto [result, files] = m_state->database.retention().deleteRange(now.addMSecs(-qint64(hours * 3'600'000.0)), now.addSecs(60));
    m_state->removeFiles(files);
    m_state->compactQuietly();
    qCInfo(lcStorage, "Deleted last %f h: %lld rows, %lld segments", hours, static_cast<long long>(result.rows),
           static_cast<long long>(result.segments));
    m_state->notify();
    return result;
}

RetentionStore::DeletionResult RetentionManager::deleteRange(const QDateTime& start, const QDateTime& end)
{
    const auto [result, files] = m_state->database.retention().deleteRange(start, end);
    m_state->removeFiles(files);
    m_state->compactQuietly();
    qCInfo(lcStorage, "Deleted a range: %lld rows, %lld segments", static_cast<long long>(result.rows),
           static_cast<long long>(result.segments));
    m_state->notify();
    return result;
}

RetentionStore::DeletionResult RetentionManager::deleteEverything()
{
    const auto [result, files] = m_state->database.retention().deleteEverything();
    {
        std::lock_guard lock(m_state->reloaderMutex);
        if (m_state->rulesReloader)
            m_state->rulesReloader(m_state->database);
    }
    m_state->removeFiles(files);
    m_state->compactQuietly();
    qCInfo(lcStorage, "Deleted everything: %lld rows, %lld segments", static_cast<long long>(result.rows),
           static_cast<long long>(result.segments));
    m_state->notify();
    return result;
}

void RetentionManager::removeFiles(const QStringList& paths) const
{
    m_state->removeFiles(paths);
}

void RetentionManager::waitUntilIdle()
{
    m_queue->waitUntilIdle();
}

} // namespace tavrik
