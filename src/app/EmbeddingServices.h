#pragma once

#include "api/APIRouter.h"
#include "app/AppPart.h"
#include "capture/FileIndexer.h"
#include "models/Embedder.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrik {

class Clock;
class Database;
class EmbeddingIndexer;
class ModelStore;
class ResourceGovernor;

// Search by meaning as the application runs it. One embedder over the model
// store's installed embedding package and the embedding engine; its switch
// follows the `semanticSearch` setting. One embedding indexer for the open
// database (made again when the database changes), on while the setting is on
// and an embedding model is installed; it gets the ids of stored captures,
// and a backfill at start-up and after every model install attempt. While the
// setting is on and a model is installed, the database's held vectors load off
// the main thread as soon as it opens (or the setting or a model comes), and
// switching the setting off forgets them. The part also hands out what other
// parts need of the embedder: the local API's query vectors, the document
// indexer's passage vectors, and the drop of the held vectors under memory
// pressure.
//
// Main thread. What it hands out may run on any thread, and may outlive the
// part: each piece holds the embedder, and the indexer its database, itself.
class EmbeddingServices final : public QObject, public AppPart {
    Q_OBJECT
public:
    struct Parts {
        const AppSettings& settings;
        ModelStore& store;
        // Blocks while the model runs; never called on the main thread.
        Embedder::EmbedFunction embed;
        Clock& clock;
        ResourceGovernor& governor;
    };
    explicit EmbeddingServices(Parts parts, QObject* parent = nullptr);
    ~EmbeddingServices() override;

    bool observes(AppSettings::Key key) const override;
    void applySettings(const AppSettings& settings) override;

    // Builds the indexer for `database` unless it has it already, switches
    // it as the settings say, and asks for a backfill when a model is
    // installed. Before the capture chain, whose writer feeds it.
    void start(const std::shared_ptr<Database>& database);
    // After an install attempt: a newly installed model starts the indexer
    // over everything that lacks a vector of its tag.
    void startIfReady();

    const Embedder& embedder() const { return *m_embedder; }
    // Whether an embedding model package is installed.
    bool installed() const;
    EmbeddingIndexer* indexer() const { return m_indexer.get(); }

    // For the capture writer's thread: the current indexer takes the ids.
    std::function<void(const QList<std::int64_t>&)> capturesStored() const;
    // The document indexer's embedding step (its own queue).
    FileIndexer::Embedding fileIndexing() const;
    // The local API's query vector (pool threads): nothing while switched off
    // or without a model, else the vector, the tag and the package's
    // minimum score.
    std::function<std::optional<APIRouter::SemanticQuery>(const QString&)> semanticQuery() const;
    // Memory pressure (the governor's thread): forgets the vectors the open
    // database holds for searches; they are read again when next needed.
    std::function<void()> vectorsUnloader() const;

private:
    // The database whose vectors the unloader drops. The unloader holds the
    // mutex while it drops, so after a swap under it no drop still reaches
    // the old database.
    struct OpenDatabase {
        std::mutex mutex;
        std::weak_ptr<Database> database;
    };

    void setOpenDatabase(const std::shared_ptr<Database>& database);
    // Starts loading the open database's vectors of the current model tag.
    void preloadVectors();

    const AppSettings& m_settings;
    ModelStore& m_store;
    Clock& m_clock;
    ResourceGovernor& m_governor;
    Embedder::InstalledLookup m_installed;
    // Shared with the indexer, the document indexer and the API routes,
    // which run on their own threads and may finish after the part is gone.
    std::shared_ptr<Embedder> m_embedder;
    std::shared_ptr<OpenDatabase> m_open = std::make_shared<OpenDatabase>();
    std::shared_ptr<Database> m_database;
    // Keeps its database and the embedder alive as long as anyone holds it.
    std::shared_ptr<EmbeddingIndexer> m_indexer;
};

} // namespace tavrik
