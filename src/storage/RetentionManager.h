#pragma once

#include "common/Clock.h"
#include "database/Database.h"
#include "database/RetentionStore.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace tavrik {

class SerialQueue;

// Keeps only the last few days of the memory and carries out the user's own
// deletions. For each, the database removes the rows and lists the files they owned;
// the manager then deletes those files, compacts the store, logs one line and runs
// `onDeleted`.
//
// Scheduling: start() arms an hourly timer (15 minutes' tolerance) and a first run 30
// seconds later on the injected clock. Both only queue a pass onto the manager's
// serial queue "com.tavrik.Tavrik.retention", so no pass runs on the main thread and
// passes never overlap each other; the user's deletions run on the caller's thread
// and are serialised against the passes by the database's single writer. Timers and
// queued passes hold the manager only weakly: destroying it cancels the timers and
// discards queued passes (waiting for a running one).
//
// The database must outlive the manager; the clock too.
class RetentionManager {
public:
    using Callback = std::function<void()>;
    using RulesReloader = std::function<void(Database&)>;

    static constexpr std::chrono::seconds kInterval{3600};
    static constexpr std::chrono::seconds kTolerance{900};
    static constexpr std::chrono::seconds kFirstRunDelay{30};
    static constexpr const char* kQueueLabel = "com.tavrik.Tavrik.retention";
    static constexpr std::int64_t kSecondsPerDay = 86'400;

    RetentionManager(Database& database, std::int64_t retentionDays, Callback onDeleted = {}, Clock& clock = Clock::system());
    RetentionManager(const RetentionManager&) = delete;
    RetentionManager& operator=(const RetentionManager&) = delete;
    ~RetentionManager();

    void start();

    // Thread-safe; readers get a copy.
    std::int64_t retentionDays() const;
    void setRetentionDays(std::int64_t days);
    QMap<QString, std::int64_t> perAppDays() const;
    void setPerAppDays(const QMap<QString, std::int64_t>& days);

    // The reload of the user's rules text after everything was deleted belongs to the
    // answers subsystem, above storage; the application wires it here.
    void setRulesReloader(RulesReloader reloader);

    // One retention pass. Failures are logged, not passed on (the result is then zero).
    RetentionStore::DeletionResult purge(const QDateTime& now);
    // From `hours` before now to one minute after now. Database errors pass through.
    RetentionStore::DeletionResult deleteLast(double hours, const QDateTime& now);
    RetentionStore::DeletionResult deleteRange(const QDateTime& start, const QDateTime& end);
    RetentionStore::DeletionResult deleteEverything();

    // Removes each listed file, ignoring every failure. Only files of the data
    // folder's "segments", "meetings" and "recordings" are removed: a listed path
    // is reduced to its folder and file name and taken inside this data folder, so
    // a path stored by another installation (a restored backup) finds its file here
    // and a path anywhere else is never touched.
    void removeFiles(const QStringList& paths) const;

    // Blocks until no scheduled pass is queued or running (shutdown and tests).
    void waitUntilIdle();

private:
    struct State;

    std::shared_ptr<State> m_state;
    // Shared only so that timer callbacks can hold it weakly.
    std::shared_ptr<SerialQueue> m_queue;
    TimerHandle m_hourly;
    TimerHandle m_firstRun;
};

} // namespace tavrik
