#include "database/VectorIndex.h"

#include "common/Log.h"
#include "database/ConnectionPool.h"
#include "database/EmbeddingVector.h"
#include "database/SearchRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace tavrik {

namespace {

struct KindTable {
    const char* table;
    const char* idColumn;
};

constexpr KindTable kKinds[] = {{"embedding", "captureID"}, {"transcriptEmbedding", "transcriptID"}};
constexpr std::size_t kReadChunk = 500;

std::size_t indexOf(VectorIndex::Kind kind)
{
    return kind == VectorIndex::Kind::captures ? 0 : 1;
}

} // namespace

void VectorIndex::Table::reset(State next, const QString& tag)
{
    state = next;
    model = tag;
    dimensions = 0;
    // Assigned fresh containers, so their memory goes too.
    entries = std::vector<Entry>();
    chunks = std::vector<std::unique_ptr<std::int8_t[]>>();
    slotCount = 0;
    freeSlots = std::vector<std::uint32_t>();
    odd = QHash<std::int64_t, QByteArray>();
    log = std::vector<RowState>();
}

std::int8_t* VectorIndex::Table::slot(std::uint32_t index) const
{
    return chunks[index / kSlotsPerChunk].get() + (index % kSlotsPerChunk) * dimensions;
}

std::uint32_t VectorIndex::Table::takeSlot()
{
    if (!freeSlots.empty()) {
        const std::uint32_t index = freeSlots.back();
        freeSlots.pop_back();
        return index;
    }
    if (slotCount % kSlotsPerChunk == 0)
        chunks.push_back(std::make_unique<std::int8_t[]>(kSlotsPerChunk * dimensions));
    return slotCount++;
}

void VectorIndex::Table::place(Entry& entry, const QByteArray& vector)
{
    // The first non-empty vector fixes the length kept in slots (no slot is in
    // use before it); rows of any other length, which every query of that length
    // scores 0, are kept aside.
    if (dimensions == 0 && !vector.isEmpty())
        dimensions = static_cast<std::size_t>(vector.size());
    if (dimensions > 0 && static_cast<std::size_t>(vector.size()) == dimensions) {
        if (entry.slot == kOddSlot) {
            odd.remove(entry.id);
            entry.slot = takeSlot();
        }
        std::memcpy(slot(entry.slot), vector.constData(), dimensions);
    } else {
        if (entry.slot != kOddSlot) {
            freeSlots.push_back(entry.slot);
            entry.slot = kOddSlot;
        }
        odd.insert(entry.id, vector);
    }
}

void VectorIndex::Table::release(const Entry& entry)
{
    if (entry.slot == kOddSlot)
        odd.remove(entry.id);
    else
        freeSlots.push_back(entry.slot);
}

void VectorIndex::Table::apply(const std::vector<RowState>& changes)
{
    // The last change of each row is its state now.
    std::vector<RowState> rows = changes;
    std::stable_sort(rows.begin(), rows.end(), [](const RowState& a, const RowState& b) { return a.id < b.id; });
    std::vector<Entry> added;
    std::vector<std::int64_t> erased;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i + 1 < rows.size() && rows[i + 1].id == rows[i].id)
            continue;
        const RowState& row = rows[i];
        // As the scan's "model = ? AND scale > 0", on the stored double.
        const bool held = row.stored && row.model == model && row.scale > 0;
        const auto at =
            std::lower_bound(entries.begin(), entries.end(), row.id, [](const Entry& entry, std::int64_t id) { return entry.id < id; });
        if (at != entries.end() && at->id == row.id) {
            if (held) {
                at->scale = static_cast<float>(row.scale);
                place(*at, row.vector);
            } else {
                release(*at);
                erased.push_back(row.id);
            }
        } else if (held) {
            Entry entry{row.id, static_cast<float>(row.scale), kOddSlot};
            place(entry, row.vector);
            added.push_back(entry);
        }
    }
    if (!erased.empty())
        std::erase_if(entries, [&](const Entry& entry) { return std::binary_search(erased.begin(), erased.end(), entry.id); });
    if (added.empty())
        return;
    const std::size_t middle = entries.size();
    const bool appends = entries.empty() || added.front().id > entries.back().id;
    entries.insert(entries.end(), added.begin(), added.end());
    if (!appends)
        std::inplace_merge(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(middle), entries.end(),
                           [](const Entry& a, const Entry& b) { return a.id < b.id; });
}

std::size_t VectorIndex::Table::memoryBytes() const
{
    std::size_t bytes =
        chunks.size() * kSlotsPerChunk * dimensions + entries.capacity() * sizeof(Entry) + freeSlots.capacity() * sizeof(std::uint32_t);
    for (const QByteArray& vector : odd)
        bytes += static_cast<std::size_t>(vector.size()) + sizeof(Entry);
    return bytes;
}

VectorIndex::VectorIndex(ConnectionPool& pool)
    : m_pool(pool)
{
    m_pool.watchTables({kKinds[0].table, kKinds[1].table}, [this](Connection& writer, const ConnectionPool::RowChanges& changes) {
        if (changes.unknown) {
            drop();
            return;
        }
        std::vector<std::int64_t> ids[2];
        for (const ConnectionPool::RowChange& change : changes.rows)
            ids[change.table].push_back(change.rowid);
        onChanges(writer, ids[0], Kind::captures);
        onChanges(writer, ids[1], Kind::transcripts);
    });
}

VectorIndex::~VectorIndex()
{
    m_pool.watchTables({}, {});
}

void VectorIndex::setEnabled(bool on)
{
    std::unique_lock lock(m_mutex);
    m_enabled = on;
    if (!on) {
        for (Table& table : m_tables)
            table.reset(Table::State::empty, {});
    }
}

bool VectorIndex::isEnabled() const
{
    std::shared_lock lock(m_mutex);
    return m_enabled;
}

bool VectorIndex::prepare(Kind kind, const QString& model)
{
    Table& table = m_tables[indexOf(kind)];
    {
        std::shared_lock lock(m_mutex);
        if (!m_enabled)
            return false;
        if (table.state == Table::State::loaded && table.model == model)
            return true;
    }

    std::lock_guard loading(m_loadMutex);
    std::uint64_t generation = 0;
    {
        std::unique_lock lock(m_mutex);
        if (!m_enabled)
            return false;
        if (table.state == Table::State::loaded && table.model == model)
            return true;
        // Another tag's vectors go now: the model changed.
        table.reset(Table::State::loading, model);
        generation = table.generation = ++m_generations;
    }
    return load(kind, model, generation);
}

std::function<void()> VectorIndex::preload(const QString& model)
{
    std::vector<std::pair<Kind, std::uint64_t>> marked;
    {
        std::unique_lock lock(m_mutex);
        if (!m_enabled)
            return {};
        for (const Kind kind : {Kind::captures, Kind::transcripts}) {
            Table& table = m_tables[indexOf(kind)];
            if (table.state != Table::State::empty && table.model == model)
                continue; // held, or on its way
            table.reset(Table::State::loading, model);
            table.generation = ++m_generations;
            marked.emplace_back(kind, table.generation);
        }
    }
    if (marked.empty())
        return {};
    return [this, model, marked] {
        for (const auto& [kind, generation] : marked) {
            std::lock_guard loading(m_loadMutex);
            {
                std::shared_lock lock(m_mutex);
                const Table& table = m_tables[indexOf(kind)];
                if (table.generation != generation || table.state != Table::State::loading)
                    continue; // dropped, disabled or loaded by a search since
            }
            load(kind, model, generation);
        }
    };
}

bool VectorIndex::loading() const
{
    std::shared_lock lock(m_mutex);
    return std::any_of(m_tables.begin(), m_tables.end(), [](const Table& table) { return table.state == Table::State::loading; });
}

bool VectorIndex::load(Kind kind, const QString& model, std::uint64_t generation)
{
    Table& table = m_tables[indexOf(kind)];
    Table fresh;
    fresh.model = model;
    try {
        const KindTable& names = kKinds[indexOf(kind)];
        const std::string sql = std::string("SELECT ") + names.idColumn + ", scale, vector FROM " + names.table
            + " WHERE +model = ? AND scale > 0 ORDER BY " + names.idColumn; // in id order, not through the counting index
        m_pool.read([&](Connection& reader) {
            Statement rows = reader.prepareUncached(sql);
            rows.bindAll(model);
            while (rows.step()) {
                Entry entry{rows.get<std::int64_t>(0), static_cast<float>(rows.get<double>(1)), kOddSlot};
                fresh.place(entry, rows.get<QByteArray>(2));
                fresh.entries.push_back(entry);
            }
        });
    } catch (const std::exception& error) {
        qCWarning(lcStorage) << "Loading the vectors for search by meaning failed:" << error.what();
        std::unique_lock lock(m_mutex);
        if (table.generation == generation)
            table.reset(Table::State::empty, {});
        return false;
    }

    std::unique_lock lock(m_mutex);
    if (table.generation != generation || table.state != Table::State::loading)
        return false; // dropped or disabled meanwhile
    const std::vector<RowState> log = std::move(table.log);
    table = std::move(fresh);
    table.generation = generation;
    table.apply(log);
    table.state = Table::State::loaded;
    return true;
}

std::optional<std::vector<CandidatePool::Scored>> VectorIndex::search(Kind kind, const QString& model, std::span<const float> query,
                                                                      std::int64_t first, std::int64_t last, std::size_t capacity,
                                                                      float minimumScore, float margin) const
{
    std::shared_lock lock(m_mutex);
    const Table& table = m_tables[indexOf(kind)];
    if (table.state != Table::State::loaded || table.model != model)
        return std::nullopt;

    CandidatePool pool(capacity);
    auto at = std::lower_bound(table.entries.begin(), table.entries.end(), first,
                               [](const Entry& entry, std::int64_t id) { return entry.id < id; });
    for (; at != table.entries.end() && at->id <= last; ++at) {
        const QByteArrayView stored = at->slot == kOddSlot
            ? QByteArrayView(*table.odd.constFind(at->id)) // a view of the held bytes, not of a copy
            : QByteArrayView(reinterpret_cast<const char*>(table.slot(at->slot)), static_cast<qsizetype>(table.dimensions));
        const float score = EmbeddingVector::similarity(query, stored, at->scale);
        if (std::isnan(score) || score < minimumScore)
            continue;
        pool.offer(at->id, score);
    }
    pool.keepWithin(margin);
    return pool.takePairs();
}

void VectorIndex::drop()
{
    std::unique_lock lock(m_mutex);
    for (Table& table : m_tables) {
        table.reset(Table::State::empty, {});
        table.generation = ++m_generations;
    }
}

void VectorIndex::forget(Kind kind)
{
    std::unique_lock lock(m_mutex);
    Table& table = m_tables[indexOf(kind)];
    table.reset(Table::State::empty, {});
    table.generation = ++m_generations;
}

std::size_t VectorIndex::memoryBytes() const
{
    std::shared_lock lock(m_mutex);
    return m_tables[0].memoryBytes() + m_tables[1].memoryBytes();
}

std::size_t VectorIndex::count(Kind kind) const
{
    std::shared_lock lock(m_mutex);
    const Table& table = m_tables[indexOf(kind)];
    return table.state == Table::State::loaded ? table.entries.size() : 0;
}

void VectorIndex::onChanges(Connection& writer, const std::vector<std::int64_t>& changed, Kind kind)
{
    if (changed.empty())
        return;
    Table& table = m_tables[indexOf(kind)];
    {
        std::shared_lock lock(m_mutex);
        if (table.state == Table::State::empty)
            return;
    }
    std::vector<std::int64_t> ids = changed;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.size() > kMaxRowsToFollow) {
        forget(kind);
        return;
    }

    // Read again, the rows say what the write left: a replaced row's new tag, a
    // deleted row's absence, whatever savepoints undid.
    std::vector<RowState> states;
    states.reserve(ids.size());
    try {
        const KindTable& names = kKinds[indexOf(kind)];
        for (std::size_t from = 0; from < ids.size(); from += kReadChunk) {
            const std::span<const std::int64_t> part(ids.data() + from, std::min(kReadChunk, ids.size() - from));
            Statement rows = writer.prepareUncached(std::string("SELECT ") + names.idColumn + ", model, scale, vector FROM " + names.table
                                                    + " WHERE " + names.idColumn + " IN (" + detail::idList(part) + ")");
            QHash<std::int64_t, RowState> found;
            while (rows.step()) {
                RowState row{rows.get<std::int64_t>(0), true, rows.get<QString>(1), rows.get<double>(2), rows.get<QByteArray>(3)};
                found.insert(row.id, std::move(row));
            }
            for (const std::int64_t id : part)
                states.push_back(found.value(id, RowState{id, false, {}, 0, {}}));
        }
    } catch (const std::exception& error) {
        qCWarning(lcStorage) << "Following a change of stored vectors failed; they will be read again:" << error.what();
        forget(kind);
        return;
    }

    std::unique_lock lock(m_mutex);
    if (table.state == Table::State::loaded)
        table.apply(states);
    else if (table.state == Table::State::loading)
        table.log.insert(table.log.end(), states.begin(), states.end());
}

} // namespace tavrik
