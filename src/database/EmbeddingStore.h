#pragma once

#include "common/Clock.h"
#include "database/SearchFilter.h"
#include "database/SearchHit.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <span>
#include <utility>

namespace tavrik {

class Database;

// Vectors beside captures and transcript lines, and the searches by meaning.
// Caller's thread, one read or one write transaction; DatabaseError passes
// through. A "now" (the filter's preset ranges) comes from `clock`.
class EmbeddingStore {
public:
    // One row of `embedding` or `transcriptEmbedding`; for the latter `captureID`
    // holds the transcript line's id.
    struct EmbeddingRow {
        std::int64_t captureID = 0;
        QString model;
        float scale = 0;
        QByteArray vector;

        bool operator==(const EmbeddingRow&) const = default;
    };

    // A capture or transcript line waiting for a vector of the current model.
    struct EmbeddingSource {
        std::int64_t id = 0;
        QString title;
        QString text;

        bool operator==(const EmbeddingSource&) const = default;
    };

    explicit EmbeddingStore(Database& database)
        : m_database(database)
    {
    }
    EmbeddingStore(const EmbeddingStore&) = delete;
    EmbeddingStore& operator=(const EmbeddingStore&) = delete;

    // Each batch is stored whole or not at all; storing replaces a row's vector
    // whatever its model.
    void saveEmbedding(const QList<EmbeddingRow>& rows);
    void saveTranscriptEmbedding(const QList<EmbeddingRow>& rows);
    QList<EmbeddingSource> embeddingSources(const QList<std::int64_t>& captureIDs, const QString& model);
    QList<EmbeddingSource> embeddingBacklog(const QString& model, std::int64_t limit);
    QList<EmbeddingSource> transcriptsNeedingEmbedding(const QString& model, std::int64_t limit);
    // (captures with a vector of `model`, all captures)
    std::pair<std::int64_t, std::int64_t> embeddingCounts(const QString& model);
    // Best first, `related` set; hits more than `margin` below the best are dropped.
    // Captures give one hit per window.
    QList<SearchHit> semanticSearchCaptures(std::span<const float> query, const QString& model, const SearchFilter& filter,
                                            std::int64_t limit, float minimumScore, float margin, const Clock& clock = Clock::system());
    QList<SearchHit> semanticSearchTranscripts(std::span<const float> query, const QString& model, const SearchFilter& filter,
                                               std::int64_t limit, float minimumScore, float margin, const Clock& clock = Clock::system());

private:
    Database& m_database;
};

} // namespace tavrik
