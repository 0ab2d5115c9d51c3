#include "models/EmbeddingIndexer.h"

#include "models/ResourceGovernor.h"
#include "common/Log.h"
#include "database/Database.h"
#include "database/EmbeddingStore.h"
#include "models/Embedder.h"

#include <exception>
#include <functional>

namespace tavrik {

namespace {

// A failed read finds nothing and ends the pass quietly; the next pass asks again.
QList<EmbeddingStore::EmbeddingSource> orNothing(const std::function<QList<EmbeddingStore::EmbeddingSource>()>& query)
{
    try {
        return query();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

EmbeddingIndexer::EmbeddingIndexer(Database& database, const Embedder& embedder)
    : EmbeddingIndexer(database, embedder, Options{})
{
}

EmbeddingIndexer::EmbeddingIndexer(Database& database, const Embedder& embedder, Options options)
    : m_database(database)
    , m_embedder(embedder)
    , m_clock(*options.clock)
    , m_governor(options.governor ? *options.governor : ResourceGovernor::shared())
    , m_queue(QStringLiteral("com.tavrik.Tavrik.embeddings"))
{
}

EmbeddingIndexer::~EmbeddingIndexer()
{
    m_queue.stop(SerialQueue::StopMode::Discard);
    std::lock_guard lock(m_mutex);
    m_kickTimer.cancel();
    m_cycleTimer.cancel();
}

void EmbeddingIndexer::enqueue(const QList<std::int64_t>& captureIDs)
{
    if (captureIDs.isEmpty())
        return;
    bool enabled = false;
    {
        std::lock_guard lock(m_mutex);
        m_state.pending.insert(m_state.pending.end(), captureIDs.begin(), captureIDs.end());
        while (m_state.pending.size() > kMaxPending)
            m_state.pending.pop_front();
        enabled = m_state.enabled;
    }
    if (enabled)
        kick();
}

void EmbeddingIndexer::setEnabled(bool on)
{
    bool was = false;
    {
        std::lock_guard lock(m_mutex);
        was = m_state.enabled;
        m_state.enabled = on;
        if (on)
            m_state.backfill = true;
    }
    if (on && !was)
        kick();
}

void EmbeddingIndexer::requestBackfill()
{
    {
        std::lock_guard lock(m_mutex);
        m_state.backfill = true;
        m_state.idleUntil.reset();
    }
    kick();
}

void EmbeddingIndexer::kick()
{
    const bool allowed = m_governor.allowsHeavyWork();
    const QDateTime now = m_clock.now();
    std::lock_guard lock(m_mutex);
    if (!m_state.enabled || m_state.running)
        return;
    if (m_state.idleUntil && *m_state.idleUntil > now)
        return;
    if (allowed) {
        m_state.running = true;
        m_queue.async([this] { runCycle(); });
        return;
    }
    // The extra second lets the hold have ended when the timer fires.
    m_state.idleUntil = now.addMSecs(kHeavyWorkHold.count());
    scheduleKick(kHeavyWorkHold + Clock::Duration(1000));
}

EmbeddingIndexer::State EmbeddingIndexer::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void EmbeddingIndexer::waitUntilIdle()
{
    m_queue.waitUntilIdle();
}

void EmbeddingIndexer::scheduleKick(Clock::Duration delay)
{
    m_kickTimer = m_clock.schedule(delay, [this] { m_queue.async([this] { kick(); }); });
}

void EmbeddingIndexer::endPass()
{
    std::lock_guard lock(m_mutex);
    m_state.running = false;
}

void EmbeddingIndexer::hold(Clock::Duration duration, Clock::Duration kickAfter, const std::deque<std::int64_t>& batch)
{
    const QDateTime now = m_clock.now();
    std::lock_guard lock(m_mutex);
    m_state.pending.insert(m_state.pending.begin(), batch.begin(), batch.end());
    m_state.idleUntil = now.addMSecs(duration.count());
    m_state.running = false;
    scheduleKick(kickAfter);
}

void EmbeddingIndexer::runCycle()
{
    if (!state().enabled)
        return endPass();
    if (!m_governor.allowsHeavyWork())
        return hold(kHeavyWorkHold, kHeavyWorkHold + Clock::Duration(1000), {});

    std::deque<std::int64_t> batch;
    bool backfill = false;
    {
        std::lock_guard lock(m_mutex);
        const std::size_t taken = std::min<std::size_t>(kBatch, m_state.pending.size());
        batch.assign(m_state.pending.begin(), m_state.pending.begin() + static_cast<std::ptrdiff_t>(taken));
        m_state.pending.erase(m_state.pending.begin(), m_state.pending.begin() + static_cast<std::ptrdiff_t>(taken));
        backfill = m_state.backfill;
    }

    EmbeddingStore& store = m_database.embeddings();
    QList<EmbeddingStore::EmbeddingSource> sources;
    Source source = Source::pending;
    if (!batch.empty()) {
        const QList<std::int64_t> ids(batch.begin(), batch.end());
        sources = orNothing([&] { return store.embeddingSources(ids, m_embedder.current().model); });
    } else if (backfill) {
        source = Source::captureBacklog;
        sources = orNothing([&] { return store.embeddingBacklog(m_embedder.current().model, kBatch); });
        if (sources.isEmpty()) {
            source = Source::transcriptBacklog;
            sources = orNothing([&] { return store.transcriptsNeedingEmbedding(m_embedder.current().model, kBatch); });
            if (sources.isEmpty()) {
                std::lock_guard lock(m_mutex);
                m_state.backfill = false;
            }
        }
    }
    // Ids of a batch that all had their vector end the pass too; the rest of
    // the pending list waits for the next kick.
    if (sources.isEmpty())
        return endPass();

    QList<Embedder::Item> items;
    for (const EmbeddingStore::EmbeddingSource& s : sources)
        items.append({s.title, s.text});
    const std::optional<Embedder::Vectors> vectors = m_embedder.embed(items, true);
    if (!vectors)
        return hold(kUnavailableHold, kUnavailableHold, batch);

    const QString model = m_embedder.current().model;
    QList<EmbeddingStore::EmbeddingRow> rows;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        // No vector: an empty row with scale 0 marks the source done.
        const std::optional<Embedder::Vector>& vector = (*vectors)[static_cast<std::size_t>(i)];
        const EmbeddingVector::Quantized q = vector ? Embedder::quantize(*vector) : EmbeddingVector::Quantized{};
        rows.append({sources[i].id, model, q.scale, q.bytes});
    }
    try {
        if (source == Source::transcriptBacklog)
            store.saveTranscriptEmbedding(rows);
        else
            store.saveEmbedding(rows);
    } catch (const std::exception& error) {
        qCWarning(lcStorage) << "Storing vectors failed; trying again in five minutes:" << error.what();
        return hold(kUnavailableHold, kUnavailableHold, batch);
    }

    const Clock::Duration pause = source == Source::pending ? kPendingPause : kBackfillPause;
    std::lock_guard lock(m_mutex);
    m_cycleTimer = m_clock.schedule(pause, [this] { m_queue.async([this] { runCycle(); }); });
}

} // namespace tavrik
