// Vectors beside captures and transcript lines, and the searches by meaning.
//
// A similarity search scores the candidate vectors held in memory by the vector
// index, or, when the index cannot serve the search (switched off, a filter on
// capture columns, bounds on transcript lines), walks the candidate rows (id,
// scale, vector only) with a cursor; both keep a small pool of the best the same
// way. Only the survivors' full rows are fetched, with one IN list.

#include "database/EmbeddingStore.h"

#include "common/Text.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/LikePattern.h"
#include "database/SearchRows.h"
#include "database/CandidatePool.h"
#include "database/EmbeddingVector.h"
#include "database/VectorIndex.h"

#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace tavrik {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kTranscriptEmbeddingTextLength = 1500;

using Scored = CandidatePool::Scored;

// Scores every candidate row (columns: id, scale, vector) of a prepared statement.
CandidatePool scoreCandidates(Statement& candidates, std::span<const float> query, std::size_t capacity, float minimumScore, float margin)
{
    CandidatePool pool(capacity);
    while (candidates.step()) {
        // The blob is scored where SQLite holds it: no allocation and copy per row.
        const void* blob = sqlite3_column_blob(candidates.handle(), 2);
        const int size = sqlite3_column_bytes(candidates.handle(), 2);
        const QByteArrayView vector(static_cast<const char*>(blob), size);
        const auto scale = static_cast<float>(candidates.get<double>(1));
        const float score = EmbeddingVector::similarity(query, vector, scale);
        if (std::isnan(score) || score < minimumScore)
            continue;
        pool.offer(candidates.get<std::int64_t>(0), score);
    }
    pool.keepWithin(margin);
    return pool;
}

EmbeddingStore::EmbeddingSource captureSource(const Statement& row)
{
    const QString windowTitle = row.get<QString>("windowTitle");
    const std::optional<QString> note = row.get<std::optional<QString>>("note");
    QString title = windowTitle.isEmpty() ? row.get<QString>("appName") : windowTitle;
    if (note && !note->isEmpty())
        title += u" ("_s + *note + u')';
    return {row.get<std::int64_t>("id"), title, row.get<QString>("text")};
}

QList<EmbeddingStore::EmbeddingSource> readCaptureSources(Statement& statement)
{
    QList<EmbeddingStore::EmbeddingSource> sources;
    while (statement.step())
        sources.append(captureSource(statement));
    return sources;
}

void saveRows(Connection& writer, const char* sql, const QList<EmbeddingStore::EmbeddingRow>& rows)
{
    for (const EmbeddingStore::EmbeddingRow& row : rows) {
        writer.execute(sql, row.captureID, row.model, static_cast<double>(row.scale), row.vector);
    }
}

} // namespace

void EmbeddingStore::saveEmbedding(const QList<EmbeddingRow>& rows)
{
    if (rows.isEmpty())
        return;
    m_database.write([&](Connection& writer) {
        saveRows(writer, "INSERT OR REPLACE INTO embedding (captureID, model, scale, vector) VALUES (?, ?, ?, ?)", rows);
    });
}

void EmbeddingStore::saveTranscriptEmbedding(const QList<EmbeddingRow>& rows)
{
    if (rows.isEmpty())
        return;
    m_database.write([&](Connection& writer) {
        saveRows(writer, "INSERT OR REPLACE INTO transcriptEmbedding (transcriptID, model, scale, vector) VALUES (?, ?, ?, ?)", rows);
    });
}

QList<EmbeddingStore::EmbeddingSource> EmbeddingStore::embeddingSources(const QList<std::int64_t>& captureIDs, const QString& model)
{
    if (captureIDs.isEmpty())
        return {};
    const std::string sql = "SELECT capture.id, capture.text, capture.appName, capture.windowTitle, capture.note FROM capture "
                            "LEFT JOIN embedding ON embedding.captureID = capture.id AND embedding.model = ? "
                            "WHERE capture.id IN ("
        + detail::idList(captureIDs) + ") AND embedding.captureID IS NULL";
    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepareUncached(sql);
        statement.bind(1, model);
        return readCaptureSources(statement);
    });
}

QList<EmbeddingStore::EmbeddingSource> EmbeddingStore::embeddingBacklog(const QString& model, std::int64_t limit)
{
    return m_database.read([&](Connection& reader) {
        Statement statement =
            reader.prepare("SELECT capture.id, capture.text, capture.appName, capture.windowTitle, capture.note FROM capture "
                           "LEFT JOIN embedding ON embedding.captureID = capture.id AND embedding.model = ? "
                           "WHERE embedding.captureID IS NULL ORDER BY capture.id DESC LIMIT ?");
        statement.bindAll(model, std::max<std::int64_t>(limit, 0));
        return readCaptureSources(statement);
    });
}

QList<EmbeddingStore::EmbeddingSource> EmbeddingStore::transcriptsNeedingEmbedding(const QString& model, std::int64_t limit)
{
    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare("SELECT transcript.id, transcript.text, meeting.title FROM transcript\n"
                                             "JOIN meeting ON meeting.id = transcript.meetingID\n"
                                             "LEFT JOIN transcriptEmbedding ON transcriptEmbedding.transcriptID = transcript.id "
                                             "AND transcriptEmbedding.model = ?\n"
                                             "WHERE transcriptEmbedding.transcriptID IS NULL AND length(transcript.text) >= 12\n"
                                             "ORDER BY transcript.id DESC LIMIT ?");
        statement.bindAll(model, std::max<std::int64_t>(limit, 0));
        QList<EmbeddingSource> sources;
        while (statement.step()) {
            const QString title = statement.get<QString>("title");
            sources.append({statement.get<std::int64_t>("id"), title.isEmpty() ? u"Meeting"_s : title,
                            graphemePrefix(statement.get<QString>("text"), kTranscriptEmbeddingTextLength)});
        }
        return sources;
    });
}

std::pair<std::int64_t, std::int64_t> EmbeddingStore::embeddingCounts(const QString& model)
{
    return m_database.read([&](Connection& reader) {
        const auto embedded = reader.queryValue<std::int64_t>("SELECT count(*) FROM embedding WHERE model = ?", model);
        const auto total = reader.queryValue<std::int64_t>("SELECT count(*) FROM capture");
        return std::pair{embedded.value_or(0), total.value_or(0)};
    });
}

QList<SearchHit> EmbeddingStore::semanticSearchCaptures(std::span<const float> query, const QString& model, const SearchFilter& filter,
                                                        std::int64_t limit, float minimumScore, float margin, const Clock& clock)
{
    if (query.empty() || limit <= 0)
        return {};

    // Every vector has its capture (the foreign key cascades), so the join only
    // serves the filter's capture conditions. Without them it is left out: it would
    // read one capture page per scored vector, which costs more than the scoring.
    const bool needsCapture = filter.bundleID || filter.source || filter.pinnedOnly || filter.notedOnly || !filter.titleTerms.isEmpty();
    std::string sql = "SELECT embedding.captureID AS id, embedding.scale, embedding.vector FROM embedding ";
    if (needsCapture)
        sql += "JOIN capture ON capture.id = embedding.captureID ";
    // "+model": the scan walks the rows in id order; through the model's index
    // (which only counts) it would look each row up again.
    sql += "WHERE +embedding.model = ? AND embedding.scale > 0 AND embedding.captureID >= ? AND embedding.captureID <= ?";
    if (filter.bundleID)
        sql += " AND capture.bundleID = ?";
    if (filter.source)
        sql += " AND capture.source = ?";
    if (filter.pinnedOnly)
        sql += " AND capture.pinned = 1";
    if (filter.notedOnly)
        sql += " AND capture.note IS NOT NULL";
    for (qsizetype i = 0; i < filter.titleTerms.size(); ++i)
        sql += " AND capture.windowTitle LIKE ? ESCAPE '\\'";

    const std::size_t capacity = static_cast<std::size_t>(limit) * 6;
    VectorIndex& held = m_database.vectorIndex();
    // Loaded before the read: reads do not nest.
    const bool indexed = !needsCapture && held.prepare(VectorIndex::Kind::captures, model);
    const QDateTime now = clock.now();
    return m_database.read([&](Connection& reader) -> QList<SearchHit> {
        const auto ids = CaptureStore::captureIDRange(reader, filter, now);
        if (!ids)
            return {};

        std::optional<std::vector<Scored>> pairs;
        if (indexed)
            pairs = held.search(VectorIndex::Kind::captures, model, query, ids->first, ids->second, capacity, minimumScore, margin);
        if (!pairs) {
            Statement candidates = filter.titleTerms.isEmpty() ? reader.prepare(sql) : reader.prepareUncached(sql);
            int index = 0;
            candidates.bind(++index, model);
            candidates.bind(++index, ids->first);
            candidates.bind(++index, ids->second);
            if (filter.bundleID)
                candidates.bind(++index, *filter.bundleID);
            if (filter.source)
                candidates.bind(++index, *filter.source);
            for (const QString& term : filter.titleTerms)
                candidates.bind(++index, likeContainsPattern(term));
            // A wider pool than the limit leaves room for the one-hit-per-window rule.
            pairs = scoreCandidates(candidates, query, capacity, minimumScore, margin).takePairs();
        }
        if (pairs->empty())
            return {};

        std::vector<std::int64_t> survivors;
        for (const Scored& pair : *pairs)
            survivors.push_back(pair.id);
        Statement rows = reader.prepareUncached(
            "SELECT id, capturedAt, bundleID, appName, windowTitle, url, source, segmentID, frameTime, pinned, note, "
            "substr(text, 1, 161) AS snippet FROM capture WHERE id IN ("
            + detail::idList(survivors) + ")");
        QHash<std::int64_t, SearchHit> byID;
        while (rows.step()) {
            SearchHit hit = detail::captureHitFromRow(rows, detail::Snippet::opening);
            hit.related = true;
            byID.insert(hit.id, std::move(hit));
        }

        QList<SearchHit> hits;
        QSet<QString> windows;
        for (const Scored& pair : *pairs) {
            const auto found = byID.constFind(pair.id);
            if (found == byID.constEnd())
                continue;
            // One hit per window: the best-scoring moment stands for it.
            const QString window = found->bundleID + QChar(0x1F) + found->windowTitle;
            if (windows.contains(window))
                continue;
            windows.insert(window);
            hits.append(*found);
            if (hits.size() >= limit)
                break;
        }
        return hits;
    });
}

QList<SearchHit> EmbeddingStore::semanticSearchTranscripts(std::span<const float> query, const QString& model, const SearchFilter& filter,
                                                           std::int64_t limit, float minimumScore, float margin, const Clock& clock)
{
    if (query.empty() || limit <= 0)
        return {};
    if (filter.bundleID && *filter.bundleID != SearchHit::kMeetingBundleID)
        return {};

    const std::optional<QDateTime> since = filter.since(clock.now());
    const std::optional<QDateTime> until = filter.until();
    std::string sql = "SELECT transcriptEmbedding.transcriptID AS id, transcriptEmbedding.scale, transcriptEmbedding.vector "
                      "FROM transcriptEmbedding\n"
                      "JOIN transcript ON transcript.id = transcriptEmbedding.transcriptID\n"
                      "WHERE transcriptEmbedding.model = ? AND transcriptEmbedding.scale > 0";
    if (since)
        sql += " AND transcript.at >= ?";
    if (until)
        sql += " AND transcript.at <= ?";

    VectorIndex& held = m_database.vectorIndex();
    // The index knows no times, so bounds are left to the scan's join.
    const bool indexed = !since && !until && held.prepare(VectorIndex::Kind::transcripts, model);
    return m_database.read([&](Connection& reader) -> QList<SearchHit> {
        std::optional<std::vector<Scored>> pairs;
        if (indexed)
            pairs = held.search(VectorIndex::Kind::transcripts, model, query, std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::int64_t>::max(), static_cast<std::size_t>(limit), minimumScore, margin);
        if (!pairs) {
            Statement candidates = reader.prepare(sql);
            int index = 0;
            candidates.bind(++index, model);
            if (since)
                candidates.bind(++index, *since);
            if (until)
                candidates.bind(++index, *until);
            pairs = scoreCandidates(candidates, query, static_cast<std::size_t>(limit), minimumScore, margin).takePairs();
        }
        if (pairs->empty())
            return {};

        std::vector<std::int64_t> survivors;
        for (const Scored& pair : *pairs)
            survivors.push_back(pair.id);
        // The snippet is cut in SQL, so a long line is never read whole.
        Statement rows =
            reader.prepareUncached("SELECT transcript.id AS id, transcript.at AS at, transcript.meetingID AS meetingID, "
                                   "transcript.speaker AS speaker, substr(transcript.text, 1, 161) AS snippet, meeting.title AS title\n"
                                   "FROM transcript JOIN meeting ON meeting.id = transcript.meetingID WHERE transcript.id IN ("
                                   + detail::idList(survivors) + ")");
        QHash<std::int64_t, SearchHit> byID;
        while (rows.step()) {
            SearchHit hit = detail::transcriptHitFromRow(rows, detail::Snippet::opening);
            hit.related = true;
            byID.insert(-hit.id, std::move(hit));
        }

        QList<SearchHit> hits;
        for (const Scored& pair : *pairs) {
            const auto found = byID.constFind(pair.id);
            if (found != byID.constEnd())
                hits.append(*found);
        }
        return hits;
    });
}

} // namespace tavrik
