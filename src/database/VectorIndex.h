#pragma once

#include "database/CandidatePool.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <vector>

namespace tavrik {

class Connection;
class ConnectionPool;

// The stored vectors of captures and of transcript lines, held in memory so a
// search by meaning scores them without reading and decrypting every vector page
// of the store. Per kind it holds the vectors of one model tag: one signed byte
// per dimension in fixed-size chunks, and a list sorted by owner id of (id,
// scale, slot). A search then scores exactly the rows the scan would (model tag,
// positive scale, id range) with the same arithmetic and the same pool, so it
// gives the scan's hits, scores and order.
//
// Loading is lazy: the first search of a kind and tag reads every row of that tag
// once (blocking, on the searching thread, which is never the main thread);
// loading another tag drops the one held, so a model change frees the old
// vectors. The application loads ahead instead (`preload`) as soon as storage
// opens, so the first search after start finds them held; while that load is
// on its way `loading()` says so and a search that must not wait goes without.
// Afterwards the index follows the store: the pool reports the rows of
// `embedding` and `transcriptEmbedding` that each committed write touched
// (inserts, replacements, cascaded deletes), and the index reads those rows again
// on the writer and applies what it finds. Changes committed while a load runs
// are logged and replayed over the loaded rows. `drop` (memory pressure) forgets
// everything; the next search loads again.
//
// Thread-safe: searches share a read lock, changes and loads take it exclusively
// and only to swap or patch data, never across a database read.
class VectorIndex {
public:
    enum class Kind { captures, transcripts };

    explicit VectorIndex(ConnectionPool& pool);
    VectorIndex(const VectorIndex&) = delete;
    VectorIndex& operator=(const VectorIndex&) = delete;
    ~VectorIndex();

    // Off: searches scan the store and nothing is held.
    void setEnabled(bool on);
    bool isEnabled() const;

    // Makes sure the kind's vectors of `model` are held, loading them with one
    // read when not. False when disabled or the load failed (the caller scans).
    bool prepare(Kind kind, const QString& model);

    // Marks both kinds' vectors of `model` as on their way and returns the
    // read that brings them, to run on a thread other than the main one;
    // nothing when disabled or already held. The read does nothing for a kind
    // that was dropped, disabled or loaded by a search meanwhile. Until it ran
    // (or a drop), `loading()` is true, so the caller must run it.
    std::function<void()> preload(const QString& model);
    // A load of either kind is on its way: searches that would wait for it
    // answer without vectors instead.
    bool loading() const;

    // The candidates among ids first..last (inclusive), best first, like the
    // scan's pool; nothing when the kind does not hold `model` (dropped since
    // `prepare`), so the caller scans instead.
    std::optional<std::vector<CandidatePool::Scored>> search(Kind kind, const QString& model, std::span<const float> query,
                                                             std::int64_t first, std::int64_t last, std::size_t capacity,
                                                             float minimumScore, float margin) const;

    // Forgets every vector (memory pressure); the next search loads again.
    void drop();

    // Bytes held for vectors, scales, ids and slots.
    std::size_t memoryBytes() const;
    // Vectors held of a kind (0 when not loaded).
    std::size_t count(Kind kind) const;

private:
    // The stored state of one row after a change: absent when deleted.
    struct RowState {
        std::int64_t id = 0;
        bool stored = false;
        QString model;
        double scale = 0; // as stored
        QByteArray vector;
    };

    struct Entry {
        std::int64_t id;
        float scale;
        std::uint32_t slot; // kOddSlot: length differs from the table's dimensions
    };

    struct Table {
        enum class State { empty, loading, loaded };
        State state = State::empty;
        QString model;
        std::uint64_t generation = 0; // changes whenever the table is reset
        std::size_t dimensions = 0;
        std::vector<Entry> entries; // sorted by id
        std::vector<std::unique_ptr<std::int8_t[]>> chunks;
        std::uint32_t slotCount = 0; // slots handed out
        std::vector<std::uint32_t> freeSlots;
        QHash<std::int64_t, QByteArray> odd;
        std::vector<RowState> log; // changes committed while loading

        void reset(State next, const QString& tag);
        std::int8_t* slot(std::uint32_t index) const;
        std::uint32_t takeSlot();
        void place(Entry& entry, const QByteArray& vector);
        void release(const Entry& entry);
        void apply(const std::vector<RowState>& changes);
        std::size_t memoryBytes() const;
    };

    static constexpr std::uint32_t kOddSlot = UINT32_MAX;
    static constexpr std::size_t kSlotsPerChunk = 1024;
    // Beyond this many changed rows in one write, reloading is cheaper than
    // reading each row again.
    static constexpr std::size_t kMaxRowsToFollow = 20000;

    // Reads the kind's rows of `model` into the table marked loading as
    // `generation`; with m_loadMutex held. False when the read failed or the
    // table was reset meanwhile.
    bool load(Kind kind, const QString& model, std::uint64_t generation);
    void onChanges(Connection& writer, const std::vector<std::int64_t>& ids, Kind kind);
    void forget(Kind kind);

    ConnectionPool& m_pool;
    mutable std::shared_mutex m_mutex;
    bool m_enabled = true;
    std::array<Table, 2> m_tables;
    std::uint64_t m_generations = 0;
    std::mutex m_loadMutex; // one load at a time
};

} // namespace tavrik
