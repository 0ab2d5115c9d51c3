#include "app/EmbeddingServices.h"

#include "models/ResourceGovernor.h"
#include "common/MainThread.h"
#include "database/Database.h"
#include "database/VectorIndex.h"
#include "models/EmbeddingIndexer.h"
#include "models/ModelStore.h"

#include <QThreadPool>

namespace tavrik {

namespace {

// The indexer borrows its database and the embedder; whoever holds the
// indexer holds them too, and the indexer goes first.
struct IndexerHolder {
    IndexerHolder(std::shared_ptr<Database> database, std::shared_ptr<const Embedder> embedder, EmbeddingIndexer::Options options)
        : database(std::move(database))
        , embedder(std::move(embedder))
        , indexer(*this->database, *this->embedder, options)
    {
    }
    std::shared_ptr<Database> database;
    std::shared_ptr<const Embedder> embedder;
    EmbeddingIndexer indexer;
};

} // namespace

EmbeddingServices::EmbeddingServices(Parts parts, QObject* parent)
    : QObject(parent)
    , m_settings(parts.settings)
    , m_store(parts.store)
    , m_clock(parts.clock)
    , m_governor(parts.governor)
    , m_installed([store = &parts.store] { return store->installed(ModelPackage::Kind::embedding); })
    , m_embedder(std::make_shared<Embedder>(m_installed, std::move(parts.embed)))
{
    connect(&m_store, &ModelStore::installAttemptFinished, this, &EmbeddingServices::startIfReady);
}

EmbeddingServices::~EmbeddingServices()
{
    setOpenDatabase(nullptr);
}

bool EmbeddingServices::observes(AppSettings::Key key) const
{
    return key == AppSettings::Key::semanticSearch;
}

void EmbeddingServices::applySettings(const AppSettings& settings)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_embedder->setConfiguredChoice({settings.semanticSearch(), {}});
    // Without a model a pass could only wait; the install attempt switches it on.
    if (m_indexer)
        m_indexer->setEnabled(settings.semanticSearch() && installed());
    if (!m_database)
        return;
    if (settings.semanticSearch())
        preloadVectors();
    else
        m_database->vectorIndex().drop(); // nothing searches them while off
}

void EmbeddingServices::start(const std::shared_ptr<Database>& database)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!database || database == m_database)
        return;
    setOpenDatabase(database);
    m_database = database;
    EmbeddingIndexer::Options options;
    options.clock = &m_clock;
    options.governor = &m_governor;
    const auto holder = std::make_shared<IndexerHolder>(database, m_embedder, options);
    // An earlier indexer stops with its last holder, before its database closes.
    m_indexer = std::shared_ptr<EmbeddingIndexer>(holder, &holder->indexer);
    applySettings(m_settings);
    if (m_embedder->configuredChoice().enabled && installed())
        m_indexer->requestBackfill();
}

void EmbeddingServices::startIfReady()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_settings.semanticSearch() || !m_embedder->configuredChoice().enabled || !installed() || !m_indexer)
        return;
    m_indexer->setEnabled(true);
    m_indexer->requestBackfill();
    preloadVectors();
}

void EmbeddingServices::preloadVectors()
{
    const Embedder::Choice choice = m_embedder->current();
    if (!m_database || !choice.enabled || !installed())
        return;
    // The first search after start finds the vectors held instead of reading
    // them while the person waits; searches meanwhile answer from words.
    std::function<void()> load = m_database->vectorIndex().preload(choice.model);
    // A database closed before the load began is not kept open for it.
    if (load)
        QThreadPool::globalInstance()->start([database = std::weak_ptr<Database>(m_database), load = std::move(load)] {
            if (const std::shared_ptr<Database> open = database.lock())
                load();
        });
}

bool EmbeddingServices::installed() const
{
    return m_installed().has_value();
}

void EmbeddingServices::setOpenDatabase(const std::shared_ptr<Database>& database)
{
    std::lock_guard lock(m_open->mutex);
    m_open->database = database;
}

std::function<void(const QList<std::int64_t>&)> EmbeddingServices::capturesStored() const
{
    return [indexer = m_indexer](const QList<std::int64_t>& ids) {
        if (indexer)
            indexer->enqueue(ids);
    };
}

FileIndexer::Embedding EmbeddingServices::fileIndexing() const
{
    FileIndexer::Embedding embedding;
    embedding.enabled = [embedder = m_embedder, installed = m_installed] { return embedder->current().enabled && installed(); };
    embedding.modelTag = [embedder = m_embedder] { return embedder->current().model; };
    embedding.embed =
        [embedder = m_embedder](const QList<std::pair<QString, QString>>& documents) -> std::optional<std::vector<std::vector<float>>> {
        QList<Embedder::Item> items;
        items.reserve(documents.size());
        for (const auto& [title, text] : documents)
            items.append({title, text});
        const std::optional<Embedder::Vectors> vectors = embedder->embed(items, true);
        if (!vectors)
            return std::nullopt;
        std::vector<std::vector<float>> result;
        result.reserve(vectors->size());
        // No vector: stored empty, so the document counts as tried.
        for (const std::optional<Embedder::Vector>& vector : *vectors)
            result.push_back(vector.value_or(Embedder::Vector{}));
        return result;
    };
    return embedding;
}

std::function<std::optional<APIRouter::SemanticQuery>(const QString&)> EmbeddingServices::semanticQuery() const
{
    return [embedder = m_embedder, installed = m_installed](const QString& text) -> std::optional<APIRouter::SemanticQuery> {
        if (!embedder->current().enabled || !installed())
            return std::nullopt;
        std::optional<Embedder::Vector> vector = embedder->embedQuery(text);
        if (!vector)
            return std::nullopt;
        // Read again after the model ran: the package may have gone meanwhile.
        APIRouter::SemanticQuery query;
        query.vector = std::move(*vector);
        query.model = embedder->current().model;
        if (const std::optional<InstalledModel> model = installed())
            query.minimumScore = model->package.minimumScore;
        return query;
    };
}

std::function<void()> EmbeddingServices::vectorsUnloader() const
{
    return [open = m_open] {
        std::lock_guard lock(open->mutex);
        if (const std::shared_ptr<Database> database = open->database.lock())
            database->vectorIndex().drop();
    };
}

} // namespace tavrik
