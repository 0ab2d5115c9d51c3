#pragma once

#include "capture/OCRTextReader.h"
#include "capture/Redactor.h"
#include "common/Clock.h"
#include "common/SerialQueue.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrik {

class Database;

// Makes the documents in the folders the user chose searchable. One pass
// walks every folder, reads each supported document that is new or changed
// since the last pass, scrubs its text, stores one row per document, forgets
// the rows of documents that are gone or no longer qualify, and fills missing
// search vectors when embeddings are on. Nothing watches the disk between
// passes.
//
// Documents are read in-process: text files, HTML and XML, RTF, Office Open
// XML and OpenDocument archives (libzip), PDF (poppler, with recognition of
// the first pages of scanned documents). Old binary Word files (.doc) have
// no reader: they are checked but give no text.
//
// A document whose row cannot be stored is counted as failed, not read; with
// no row it has no stamp, so the next pass reads it again.
//
// Symbolic links are not followed (a link is not a regular file), so a pass
// never leaves the chosen folders or loops.
//
// Passes run one at a time on the indexer's own queue; startPass() and
// setFolders() may be called from any thread.
class FileIndexer {
public:
    struct Status {
        bool running = false;
        std::int64_t checked = 0;
        std::int64_t read = 0; // read and stored
        std::int64_t failed = 0; // read, but the row could not be stored
        std::optional<QDateTime> lastRun;

        bool operator==(const Status&) const = default;
    };

    // What the embedding step needs of the model side; absent: no vectors.
    struct Embedding {
        std::function<bool()> enabled; // embeddings on and a model installed
        std::function<QString()> modelTag;
        // Passage vectors for (title, text) items, in order; nothing on failure.
        std::function<std::optional<std::vector<std::vector<float>>>(const QList<std::pair<QString, QString>>&)> embed;
    };

    static constexpr int kMaxDocuments = 20000;
    static constexpr qint64 kMaxBytes = 52'428'800;
    static constexpr qsizetype kMaxCharacters = 200'000;
    static constexpr int kStatusEvery = 25;
    static constexpr int kEmbedBatch = 16;

    static const QStringList& plainTextExtensions();
    static const QStringList& markupExtensions();
    static const QStringList& richTextExtensions();
    static const QStringList& zippedXMLExtensions();
    static const QStringList& supportedExtensions();
    static const QStringList& skippedDirectoryNames();
    static const QStringList& sensitiveNameWords();

    // `ocr` nullptr: the process's engine, made at the first scanned PDF.
    explicit FileIndexer(std::shared_ptr<Database> database, std::shared_ptr<OCRTextReader> ocr = nullptr, Clock& clock = Clock::system());
    ~FileIndexer();
    FileIndexer(const FileIndexer&) = delete;
    FileIndexer& operator=(const FileIndexer&) = delete;

    void setFolders(const QStringList& folders);
    void startPass();
    Status status() const;
    // Set once after creation; called on the publishing thread.
    void setOnStatus(std::function<void(const Status&)> action);
    void setEmbedding(Embedding embedding);
    // Blocks until no pass runs or waits (tests, quit).
    void waitUntilIdle();

    static bool isIndexable(const QString& fileName, qint64 size);
    // The stored text of a document: read, trimmed, cut, normalised, redacted.
    std::optional<QString> readText(const QString& path) const;
    static QString normaliseWhitespace(const QString& text);

private:
    void runPasses();
    void pass();
    void embedPending();
    void publish();

    const std::shared_ptr<Database> m_database;
    mutable std::shared_ptr<OCRTextReader> m_ocr;
    Clock& m_clock;
    const Redactor& m_redactor = Redactor::standard();

    mutable std::mutex m_mutex;
    QStringList m_folders;
    Status m_status;
    bool m_again = false;
    std::function<void(const Status&)> m_onStatus;
    Embedding m_embedding;

    SerialQueue m_queue{QStringLiteral(TAVRIK_BUNDLE_ID ".fileindexer")};
};

} // namespace tavrik
