#pragma once

#include "common/Clock.h"
#include "database/IndexedFile.h"
#include "database/SearchFilter.h"
#include "database/SearchHit.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrik {

class Database;

// The document index: the text of files in the folders the user asked to have
// read, searchable by words and by meaning. Caller's thread, one read or one
// write transaction; DatabaseError passes through.
class DocumentStore {
public:
    explicit DocumentStore(Database& database)
        : m_database(database)
    {
    }
    DocumentStore(const DocumentStore&) = delete;
    DocumentStore& operator=(const DocumentStore&) = delete;

    void insertIndexedFile(const QString& path, const QString& name, const QString& kind, std::int64_t size, const QDateTime& modifiedAt,
                           const QString& text, const Clock& clock = Clock::system());
    void deleteIndexedFile(const QStringList& paths);
    void deleteAllIndexedFiles();
    // Keyed by path; only the folder and its subfolders when one is given.
    QHash<QString, FileStamp> fileStamps(const std::optional<QString>& folder);
    FileStats fileStats(const QString& model);
    QList<FileToEmbed> filesNeedingVectors(const QString& model, std::int64_t limit);
    // No vector marks the document as tried for `model`.
    void setFileVector(std::int64_t id, const QString& model, const std::optional<std::vector<float>>& vector);
    QList<SearchHit> searchFiles(const QString& text, const SearchFilter& filter, std::int64_t limit, const Clock& clock = Clock::system());
    QList<SearchHit> semanticSearchFiles(std::span<const float> query, const QString& model, std::int64_t limit, float minimumScore,
                                         float margin);
    // `length` user-perceived characters around the query's first word found.
    QString fileExcerpt(std::int64_t id, const QString& query, int length);

private:
    Database& m_database;
};

} // namespace tavrik
