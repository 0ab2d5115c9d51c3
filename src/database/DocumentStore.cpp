// The document index: the text of files in the folders the user asked to have
// read, searchable by words (file_ft) and by meaning (an int8 vector per row).
//
// indexedFile.path is UNIQUE ON CONFLICT REPLACE, and file_ft is an
// external-content FTS5 table kept in step by triggers. A REPLACE removes the
// old row without running the delete trigger, which would leave its words in
// file_ft for good. Re-indexing a path therefore deletes the old row first,
// in the same transaction, so its entry leaves the full-text index with it.

#include "database/DocumentStore.h"

#include "common/Text.h"
#include "database/Database.h"
#include "database/EmbeddingVector.h"
#include "database/FtsQuery.h"
#include "database/SearchRows.h"

#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrik {

namespace {

const QString kFileAppName = QStringLiteral("File");

SearchHit documentHit(const Statement& row, const char* snippetColumn, bool related)
{
    SearchHit hit;
    hit.id = -(row.get<std::int64_t>("id") + SearchHit::kDocumentIDOffset);
    hit.capturedAt = row.get<QDateTime>("modifiedAt");
    hit.bundleID = SearchHit::kFileBundleID;
    hit.appName = kFileAppName;
    hit.windowTitle = row.get<QString>("name");
    hit.url = QUrl::fromLocalFile(row.get<QString>("path")).toString(QUrl::FullyEncoded);
    hit.source = TextSource::accessibility;
    hit.snippet = row.get<std::optional<QString>>(snippetColumn).value_or(QString());
    // A related file's snippet is its text's opening; a matched one's, the index's own.
    if (related)
        hit.snippet = detail::openingSnippet(hit.snippet);
    hit.related = related;
    return hit;
}

// A text folded for matching that ignores case and diacritics, with the index
// of the user-perceived character each folded unit came from.
struct FoldedText {
    QString folded;
    QList<qsizetype> graphemeOf; // per unit of `folded`
    QList<qsizetype> boundaries; // start of each grapheme in the original, plus its end
};

FoldedText foldText(const QString& text)
{
    FoldedText result;
    result.boundaries.append(0);
    if (text.isEmpty())
        return result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    qsizetype index = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        const QString piece = foldedForComparison(QStringView(text).sliced(start, end - start));
        result.folded += piece;
        for (qsizetype i = 0; i < piece.size(); ++i)
            result.graphemeOf.append(index);
        result.boundaries.append(end);
        start = end;
        ++index;
    }
    return result;
}

} // namespace

void DocumentStore::insertIndexedFile(const QString& path, const QString& name, const QString& kind, std::int64_t size,
                                      const QDateTime& modifiedAt, const QString& text, const Clock& clock)
{
    m_database.write([&](Connection& writer) {
        writer.execute("DELETE FROM indexedFile WHERE path = ?", path);
        writer.execute("INSERT INTO indexedFile (path, name, kind, size, modifiedAt, indexedAt, text) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)",
                       path, name, kind, size, modifiedAt, clock.now(), text);
    });
}

void DocumentStore::deleteIndexedFile(const QStringList& paths)
{
    m_database.write([&](Connection& writer) {
        for (const QString& path : paths)
            writer.execute("DELETE FROM indexedFile WHERE path = ?", path);
    });
}

void DocumentStore::deleteAllIndexedFiles()
{
    m_database.write([](Connection& writer) { writer.execute("DELETE FROM indexedFile"); });
}

QHash<QString, FileStamp> DocumentStore::fileStamps(const std::optional<QString>& folder)
{
    std::string sql = "SELECT id, path, modifiedAt, size FROM indexedFile";
    QString pattern;
    if (folder) {
        pattern = *folder;
        if (!pattern.endsWith(u'/'))
            pattern += u'/';
        pattern.replace(u'\\', QStringLiteral("\\\\"));
        pattern.replace(u'%', QStringLiteral("\\%"));
        pattern.replace(u'_', QStringLiteral("\\_"));
        pattern += u'%';
        sql += " WHERE path LIKE ? ESCAPE '\\'";
    }
    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare(sql);
        if (folder)
            statement.bindAll(pattern);
        QHash<QString, FileStamp> stamps;
        while (statement.step()) {
            stamps.insert(
                statement.get<QString>("path"),
                FileStamp{statement.get<std::int64_t>("id"), statement.get<QDateTime>("modifiedAt"), statement.get<std::int64_t>("size")});
        }
        return stamps;
    });
}

FileStats DocumentStore::fileStats(const QString& model)
{
    return m_database.read([&](Connection& reader) {
        Statement statement =
            reader.prepare("SELECT COUNT(*) AS n, COALESCE(SUM(length(text)), 0) AS c, SUM(vectorModel = ?) AS e FROM indexedFile");
        statement.bindAll(model);
        FileStats stats;
        if (statement.step()) {
            stats.files = statement.get<std::optional<int>>("n").value_or(0);
            stats.characters = statement.get<std::optional<std::int64_t>>("c").value_or(0);
            stats.embedded = statement.get<std::optional<int>>("e").value_or(0);
        }
        return stats;
    });
}

QList<FileToEmbed> DocumentStore::filesNeedingVectors(const QString& model, std::int64_t limit)
{
    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare("SELECT id, name, substr(text, 1, 1600) AS text FROM indexedFile "
                                             "WHERE vectorModel IS NULL OR vectorModel != ? LIMIT ?");
        statement.bindAll(model, std::max<std::int64_t>(limit, 0));
        QList<FileToEmbed> files;
        while (statement.step()) {
            files.append(FileToEmbed{statement.get<std::int64_t>("id"), statement.get<QString>("name"), statement.get<QString>("text")});
        }
        return files;
    });
}

void DocumentStore::setFileVector(std::int64_t id, const QString& model, const std::optional<std::vector<float>>& vector)
{
    if (!vector) {
        m_database.write([&](Connection& writer) {
            writer.execute("UPDATE indexedFile SET vectorModel = ?, scale = 0, vector = NULL WHERE id = ?", model, id);
        });
        return;
    }
    const EmbeddingVector::Quantized quantized = EmbeddingVector::quantize(*vector);
    m_database.write([&](Connection& writer) {
        writer.execute("UPDATE indexedFile SET vectorModel = ?, scale = ?, vector = ? WHERE id = ?", model, double(quantized.scale),
                       quantized.bytes, id);
    });
}

QList<SearchHit> DocumentStore::searchFiles(const QString& text, const SearchFilter& filter, std::int64_t limit, const Clock& clock)
{
    if (filter.bundleID && *filter.bundleID != SearchHit::kFileBundleID)
        return {};
    // Documents are never pinned, noted or of a text source.
    if (filter.pinnedOnly || filter.notedOnly || filter.source)
        return {};
    // A document's text is the file's own, not read from pixels: no misread forms.
    const std::optional<QString> expression = ftsQuery(text, 3, Misreadings::excluded);
    if (!expression)
        return {};
    const QString match = u'(' + *expression + u')';

    const std::optional<QDateTime> since = filter.since(clock.now());
    const std::optional<QDateTime> until = filter.until();
    std::string sql = "SELECT indexedFile.id, indexedFile.path, indexedFile.name, indexedFile.modifiedAt,\n"
                      "       snippet(file_ft, 1, ?, ?, '…', 16) AS snippet\n"
                      "FROM file_ft JOIN indexedFile ON indexedFile.id = file_ft.rowid\n"
                      "WHERE file_ft MATCH ?";
    if (since)
        sql += " AND indexedFile.modifiedAt >= ?";
    if (until)
        sql += " AND indexedFile.modifiedAt <= ?";
    sql += " ORDER BY bm25(file_ft) LIMIT ?";

    // An expression FTS5 cannot read fails here, in the one read, with
    // FTS5's own message; the phrases ftsQuery writes name no column.
    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare(sql);
        int index = 0;
        statement.bind(++index, QString(SearchHit::kMatchStart));
        statement.bind(++index, QString(SearchHit::kMatchEnd));
        statement.bind(++index, match);
        if (since)
            statement.bind(++index, *since);
        if (until)
            statement.bind(++index, *until);
        statement.bind(++index, std::max<std::int64_t>(limit, 0));
        QList<SearchHit> hits;
        while (statement.step())
            hits.append(documentHit(statement, "snippet", false));
        return hits;
    });
}

QList<SearchHit> DocumentStore::semanticSearchFiles(std::span<const float> query, const QString& model, std::int64_t limit,
                                                    float minimumScore, float margin)
{
    if (query.empty())
        return {};
    if (limit < 0)
        throw DatabaseError::misuse(QStringLiteral("negative limit"));

    return m_database.read([&](Connection& reader) {
        std::vector<std::pair<std::int64_t, float>> kept;
        {
            Statement candidates = reader.prepare("SELECT id, scale, vector FROM indexedFile WHERE vectorModel = ? AND scale > 0");
            candidates.bindAll(model);
            while (candidates.step()) {
                const auto bytes = candidates.get<std::optional<QByteArray>>(2).value_or(QByteArray());
                const float scale = float(candidates.get<double>(1));
                const float score = EmbeddingVector::similarity(query, bytes, scale);
                if (!std::isnan(score) && score >= minimumScore)
                    kept.emplace_back(candidates.get<std::int64_t>(0), score);
            }
        }
        std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        QList<SearchHit> hits;
        if (kept.empty())
            return hits;
        const float floor = kept.front().second - margin;
        Statement fetch =
            reader.prepare("SELECT id, path, name, modifiedAt, substr(text, 1, 161) AS snippet FROM indexedFile WHERE id = ?");
        std::int64_t taken = 0;
        for (const auto& [id, score] : kept) {
            if (score < floor || taken >= limit)
                break;
            ++taken;
            fetch.reset();
            fetch.bindAll(id);
            if (fetch.step())
                hits.append(documentHit(fetch, "snippet", true));
        }
        return hits;
    });
}

QString DocumentStore::fileExcerpt(std::int64_t id, const QString& query, int length)
{
    if (length <= 0)
        return QString();
    const QString text = m_database.read([&](Connection& reader) {
        return reader.queryValue<std::optional<QString>>("SELECT text FROM indexedFile WHERE id = ?", id)
            .value_or(std::nullopt)
            .value_or(QString());
    });
    if (text.isEmpty())
        return QString();

    const QString lowered = query.toLower();
    QStringList runs;
    for (const QStringView run : wordTokens(lowered)) {
        if (graphemeCount(run) > 3)
            runs.append(run.toString());
    }

    const FoldedText folded = foldText(text);
    qsizetype start = 0;
    for (const QString& run : runs) {
        const QString needle = foldedForComparison(run);
        if (needle.isEmpty())
            continue;
        const qsizetype at = folded.folded.indexOf(needle);
        if (at < 0)
            continue;
        const qsizetype position = folded.graphemeOf[at];
        start = position - std::min<qsizetype>(position, length / 3);
        break;
    }

    const qsizetype graphemes = folded.boundaries.size() - 1;
    const qsizetype end = std::min<qsizetype>(start + length, graphemes);
    const qsizetype from = folded.boundaries[start];
    const qsizetype to = folded.boundaries[end];
    return text.mid(from, to - from);
}

} // namespace tavrik
