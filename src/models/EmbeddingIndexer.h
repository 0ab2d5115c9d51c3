#pragma once

#include "common/Clock.h"
#include "common/SerialQueue.h"

#include <QDateTime>
#include <QList>

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace tavrik {

class Database;
class Embedder;
class ResourceGovernor;

// Gives every stored capture and meeting transcript line a vector of the current
// model tag, in the background. Captures handed over with `enqueue` come first,
// in order; then, while a backfill is asked for, captures without a vector,
// newest first; then transcript lines without one, newest first.
//
// A pass is a chain of cycles on the queue "com.tavrik.Tavrik.embeddings": each
// takes up to kBatch sources, embeds them as passages and writes their rows in
// one transaction, then waits kPendingPause (handed-over captures) or
// kBackfillPause (backfill) on the clock before the next. The pass ends when
// there is nothing left, when search by meaning is switched off, when the
// resource governor forbids heavy work (hold kHeavyWorkHold, kick again one
// second after it ends), or when the model cannot embed or the rows cannot be
// written (the batch goes back to the front of the pending list; hold
// kUnavailableHold and kick again when it ends). A failed write holds like an
// unavailable model, so a store that refuses writes is not asked again and
// again for the same rows.
//
// Every entry point may be called from any thread; the state sits behind a
// mutex held only to copy or change it, never across the governor, the database
// or the model. Database reads that fail count as finding nothing. At most one
// pass runs at a time.
class EmbeddingIndexer {
public:
    struct State {
        bool enabled = false;
        std::deque<std::int64_t> pending; // capture ids, oldest first
        bool running = false;
        bool backfill = false;
        std::optional<QDateTime> idleUntil; // no pass starts before it
    };

    struct Options {
        Clock* clock = &Clock::system();
        ResourceGovernor* governor = nullptr; // the shared governor when not given
    };

    static constexpr std::size_t kMaxPending = 4000;
    static constexpr int kBatch = 32;
    static constexpr Clock::Duration kPendingPause{50};
    static constexpr Clock::Duration kBackfillPause{400};
    static constexpr Clock::Duration kHeavyWorkHold{60'000};
    static constexpr Clock::Duration kUnavailableHold{300'000};

    EmbeddingIndexer(Database& database, const Embedder& embedder);
    EmbeddingIndexer(Database& database, const Embedder& embedder, Options options);
    ~EmbeddingIndexer();
    EmbeddingIndexer(const EmbeddingIndexer&) = delete;
    EmbeddingIndexer& operator=(const EmbeddingIndexer&) = delete;

    // Ids of captures just stored; kept (the newest kMaxPending) while switched off.
    void enqueue(const QList<std::int64_t>& captureIDs);
    // The `semanticSearch` setting; switching on also asks for a backfill.
    void setEnabled(bool on);
    // Older material may lack vectors (start-up, a meeting ended or imported, a
    // model installed); also ends a hold.
    void requestBackfill();
    // Starts a pass when one may start.
    void kick();

    State state() const;
    // Blocks until the queue has nothing queued or running; waiting timers do not count.
    void waitUntilIdle();

private:
    enum class Source { pending, captureBacklog, transcriptBacklog };

    void runCycle();
    void endPass();
    void hold(Clock::Duration duration, Clock::Duration kickAfter, const std::deque<std::int64_t>& batch);
    void scheduleKick(Clock::Duration delay);

    Database& m_database;
    const Embedder& m_embedder;
    Clock& m_clock;
    ResourceGovernor& m_governor;

    mutable std::mutex m_mutex;
    State m_state;
    TimerHandle m_kickTimer; // under m_mutex
    TimerHandle m_cycleTimer; // under m_mutex

    // Last: stopped first, so no task outlives the members it uses.
    SerialQueue m_queue;
};

} // namespace tavrik
