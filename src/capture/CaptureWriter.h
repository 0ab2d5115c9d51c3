#pragma once

#include "common/Clock.h"
#include "common/SerialQueue.h"
#include "database/FrameRef.h"
#include "database/Records.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrik {

class CaptureMetrics;
class Database;

// The batching writer between the frame pipeline and the database.
//
// The frame processor hands it one record per remembered window. A record whose
// window (bundle id + title) still shows the text of the last record accepted
// for it is dropped; the 64 most recently accepted windows are remembered. An
// accepted record first runs its frame action (which stores the frame in the
// current video segment and gives back its FrameRef), then waits in the buffer.
// The buffer is written in one transaction when 50 rows have gathered, 10 s
// after the first row of a batch, or when someone calls flush() (at quit and
// before a backup).
//
// A batch that fails to write is lost, and the windows it named are forgotten
// by the de-duplication, so their next capture is accepted and written again
// rather than dropped as unchanged for as long as they stay unchanged.
//
// Threads: enqueue() on the pipeline queue, flushes on the writer's own queue
// or on whichever thread calls flush(); two flushes may run at once, each with
// its own rows. `onInserted` runs on the flushing thread.
class CaptureWriter {
public:
    using StoreFrame = std::function<std::optional<FrameRef>(const CaptureRecord&)>;
    using OnInserted = std::function<void(const QList<std::int64_t>&)>;

    static constexpr int kFlushRows = 50;
    static constexpr Clock::Duration kFlushDelay{10'000};
    static constexpr qsizetype kRememberedWindows = 64;
    static constexpr QChar kKeySeparator{0x1F};

    // The database and metrics are shared with the rest of the chain; the clock
    // must outlive the writer.
    CaptureWriter(std::shared_ptr<Database> database, std::shared_ptr<CaptureMetrics> metrics, Clock& clock = Clock::system());
    // Writes what is still buffered and waits for queued flushes.
    ~CaptureWriter();
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    void setOnInserted(OnInserted action);

    // True when accepted, false for an unchanged window.
    bool enqueue(CaptureRecord record, const StoreFrame& storeFrame = {});
    void flush();

    // Waits until the flushes placed on the writer's queue have run.
    void waitForQueuedFlushes();

    static QString deduplicationKey(const CaptureRecord& record);

private:
    struct State {
        QList<CaptureRecord> buffer;
        QHash<QString, std::int64_t> lastHashes;
        std::list<QString> lruOrder; // least recently accepted first
        bool timerArmed = false;
    };

    void scheduleFlush(bool now);
    void forgetWindows(const QList<CaptureRecord>& rows);

    std::shared_ptr<Database> m_database;
    std::shared_ptr<CaptureMetrics> m_metrics;
    Clock& m_clock;

    mutable std::mutex m_onInsertedMutex;
    OnInserted m_onInserted;

    mutable std::mutex m_stateMutex;
    State m_state;
    std::vector<TimerHandle> m_timers; // under m_stateMutex

    SerialQueue m_queue{QStringLiteral(TAVRIK_BUNDLE_ID ".writer")};
};

} // namespace tavrik
