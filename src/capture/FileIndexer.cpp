#include "capture/FileIndexer.h"

#include "capture/DocumentReaders.h"
#include "common/Log.h"
#include "common/Text.h"
#include "database/Database.h"
#include "database/DocumentStore.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace tavrik {

const QStringList& FileIndexer::plainTextExtensions()
{
    static const QStringList list{"txt", "text", "md", "markdown", "csv", "tsv", "json", "yaml", "yml", "tex", "org", "rst"};
    return list;
}

const QStringList& FileIndexer::markupExtensions()
{
    static const QStringList list{"html", "htm", "xml"};
    return list;
}

const QStringList& FileIndexer::richTextExtensions()
{
    static const QStringList list{"rtf", "doc", "docx", "odt"};
    return list;
}

const QStringList& FileIndexer::zippedXMLExtensions()
{
    static const QStringList list{"pptx", "xlsx"};
    return list;
}

const QStringList& FileIndexer::supportedExtensions()
{
    static const QStringList list =
        plainTextExtensions() + markupExtensions() + richTextExtensions() + zippedXMLExtensions() + QStringList{QStringLiteral("pdf")};
    return list;
}

const QStringList& FileIndexer::skippedDirectoryNames()
{
    static const QStringList list{"node_modules", ".git", "build", "DerivedData", "Pods", "Library",
                                  ".Trash",       "venv", ".venv", "__pycache__", "dist", "vendor"};
    return list;
}

const QStringList& FileIndexer::sensitiveNameWords()
{
    static const QStringList list{"password", "passwd",     "parola",      "şifre",  "sifre",
                                  "secret",   "credential", "private key", "id_rsa", "recovery"};
    return list;
}

FileIndexer::FileIndexer(std::shared_ptr<Database> database, std::shared_ptr<OCRTextReader> ocr, Clock& clock)
    : m_database(std::move(database))
    , m_ocr(std::move(ocr))
    , m_clock(clock)
{
}

FileIndexer::~FileIndexer()
{
    // A run under way is abandoned at the next document.
    m_queue.stop(SerialQueue::StopMode::Discard);
}

void FileIndexer::setFolders(const QStringList& folders)
{
    std::lock_guard lock(m_mutex);
    m_folders = folders;
}

FileIndexer::Status FileIndexer::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

void FileIndexer::setOnStatus(std::function<void(const Status&)> action)
{
    std::lock_guard lock(m_mutex);
    m_onStatus = std::move(action);
}

void FileIndexer::setEmbedding(Embedding embedding)
{
    std::lock_guard lock(m_mutex);
    m_embedding = std::move(embedding);
}

void FileIndexer::waitUntilIdle()
{
    m_queue.waitUntilIdle();
}

void FileIndexer::publish()
{
    Status copy;
    std::function<void(const Status&)> action;
    {
        std::lock_guard lock(m_mutex);
        copy = m_status;
        action = m_onStatus;
    }
    if (action)
        action(copy);
}

void FileIndexer::startPass()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_status.running) {
            m_again = true;
            return;
        }
        m_status.running = true;
        m_status.checked = 0;
        m_status.read = 0;
        m_status.failed = 0;
    }
    publish();
    m_queue.async([this] { runPasses(); });
}

void FileIndexer::runPasses()
{
    for (;;) {
        pass();
        std::lock_guard lock(m_mutex);
        if (!std::exchange(m_again, false)) {
            m_status.running = false;
            m_status.lastRun = m_clock.now();
            break;
        }
    }
    publish();
}

bool FileIndexer::isIndexable(const QString& fileName, qint64 size)
{
    const QString lower = fileName.toLower();
    const QString extension = QFileInfo(lower).suffix();
    if (!supportedExtensions().contains(extension) || size < 1 || size > kMaxBytes || lower.startsWith(u'.'))
        return false;
    for (const QString& word : sensitiveNameWords()) {
        if (lower.contains(word))
            return false;
    }
    return true;
}

QString FileIndexer::normaliseWhitespace(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    static const QRegularExpression emptyLines(QStringLiteral("\\n\\s*\\n+"));
    QString result = text;
    result.replace(blanks, QStringLiteral(" "));
    result.replace(emptyLines, QStringLiteral("\n\n"));
    return result;
}

std::optional<QString> FileIndexer::readText(const QString& path) const
{
    const QString extension = QFileInfo(path).suffix().toLower();
    std::optional<QString> text;
    if (plainTextExtensions().contains(extension)) {
        text = DocumentReaders::plainText(path);
    } else if (markupExtensions().contains(extension)) {
        text = DocumentReaders::markupText(path);
    } else if (extension == u"rtf") {
        text = DocumentReaders::rtfText(path);
    } else if (extension == u"docx") {
        text = DocumentReaders::zippedXMLText(path, {QStringLiteral("word/document.xml")});
    } else if (extension == u"odt") {
        text = DocumentReaders::zippedXMLText(path, {QStringLiteral("content.xml")});
    } else if (extension == u"pptx") {
        text = DocumentReaders::zippedXMLText(path,
                                              {QStringLiteral("ppt/slides/slide*.xml"), QStringLiteral("ppt/notesSlides/notesSlide*.xml")});
    } else if (extension == u"xlsx") {
        text = DocumentReaders::zippedXMLText(path, {QStringLiteral("xl/sharedStrings.xml")});
    } else if (extension == u"pdf") {
        if (!m_ocr)
            m_ocr = std::make_shared<OCRTextReader>();
        text = DocumentReaders::pdfText(path, m_ocr.get());
    }
    // "doc" (binary Word) has no reader.
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    const QList<uint> scalars = trimmed.toUcs4();
    if (std::none_of(scalars.begin(), scalars.end(), [](uint c) { return QChar::isLetter(char32_t(c)); }))
        return std::nullopt;
    return m_redactor.redact(normaliseWhitespace(graphemePrefix(trimmed, kMaxCharacters))).text;
}

void FileIndexer::pass()
{
    QStringList folders;
    {
        std::lock_guard lock(m_mutex);
        folders = m_folders;
    }
    QHash<QString, FileStamp> stamps;
    try {
        stamps = m_database->documents().fileStamps(std::nullopt);
    } catch (const std::exception&) {
        // Every document then looks new and is read again.
    }
    QSet<QString> seen;
    std::int64_t readCount = 0;
    std::int64_t failedCount = 0;
    QString firstFailure;
    const QDateTime distantPast = QDateTime::fromSecsSinceEpoch(-62135596800LL, Qt::UTC);

    for (const QString& folder : folders) {
        if (!QFileInfo(folder).isDir())
            continue;
        // Depth first with an explicit stack of folders, names in order.
        std::vector<QString> pending{folder};
        bool full = false;
        while (!pending.empty() && !full && !m_queue.isStopped()) {
            const QString dir = pending.back();
            pending.pop_back();
            const QFileInfoList entries =
                QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name | QDir::DirsLast);
            std::vector<QString> subfolders;
            for (const QFileInfo& item : entries) {
                if (seen.size() >= kMaxDocuments) {
                    full = true;
                    break;
                }
                if (item.isSymLink() || item.fileName().startsWith(u'.')) // hidden items are not enumerated
                    continue;
                if (item.isDir()) {
                    if (!skippedDirectoryNames().contains(item.fileName()))
                        subfolders.push_back(item.filePath());
                    continue;
                }
                if (!item.isFile())
                    continue;
                const qint64 size = item.size();
                if (!isIndexable(item.fileName(), size))
                    continue;
                const QString path = item.absoluteFilePath();
                seen.insert(path);
                {
                    std::lock_guard lock(m_mutex);
                    m_status.checked = seen.size();
                }
                const QDateTime modified = item.lastModified().isValid() ? item.lastModified().toUTC() : distantPast;
                const auto stamp = stamps.constFind(path);
                if (stamp != stamps.constEnd() && stamp->size == size && std::llabs(stamp->modifiedAt.msecsTo(modified)) < 1000)
                    continue; // unchanged
                if (const std::optional<QString> text = readText(path)) {
                    try {
                        m_database->documents().insertIndexedFile(path, item.fileName(), item.suffix().toLower(), size, modified, *text,
                                                                  m_clock);
                    } catch (const std::exception& error) {
                        // Nothing is written (an old row keeps its old stamp), so
                        // the next pass finds the document new or changed and
                        // reads it again.
                        if (failedCount++ == 0)
                            firstFailure = QString::fromUtf8(error.what());
                        std::lock_guard lock(m_mutex);
                        m_status.failed = failedCount;
                        continue;
                    }
                    ++readCount;
                    {
                        std::lock_guard lock(m_mutex);
                        m_status.read = readCount;
                    }
                    if (readCount % kStatusEvery == 0)
                        publish();
                } else if (stamp != stamps.constEnd()) {
                    // A document that can no longer be read stops being found.
                    try {
                        m_database->documents().deleteIndexedFile({path});
                    } catch (const std::exception&) {
                        // Found again next pass, and removed then.
                    }
                }
            }
            // Subfolders in name order: pushed last to first.
            for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
                pending.push_back(*it);
        }
    }

    QStringList gone;
    for (auto it = stamps.constBegin(); it != stamps.constEnd(); ++it) {
        if (!seen.contains(it.key()))
            gone << it.key();
    }
    if (!gone.isEmpty()) {
        try {
            m_database->documents().deleteIndexedFile(gone);
        } catch (const std::exception& error) {
            // Still gone next pass, and removed then.
            qCWarning(lcApp, "Removing vanished documents from the index failed: %s", error.what());
        }
    }
    embedPending();
    if (failedCount > 0)
        qCWarning(lcApp, "File index pass: %ld documents could not be stored: %s", long(failedCount), qUtf8Printable(firstFailure));
    qCInfo(lcApp, "File index pass: %ld files, %ld read", long(seen.size()), long(readCount));
}

void FileIndexer::embedPending()
{
    Embedding embedding;
    {
        std::lock_guard lock(m_mutex);
        embedding = m_embedding;
    }
    if (!embedding.enabled || !embedding.modelTag || !embedding.embed || !embedding.enabled())
        return;
    const QString model = embedding.modelTag();
    for (;;) {
        QList<FileToEmbed> batch;
        try {
            batch = m_database->documents().filesNeedingVectors(model, kEmbedBatch);
        } catch (const std::exception&) {
            return;
        }
        if (batch.isEmpty())
            return;
        QList<std::pair<QString, QString>> items;
        for (const FileToEmbed& f : batch)
            items.append({f.name, f.text});
        const auto vectors = embedding.embed(items);
        if (!vectors)
            return;
        bool stored = false;
        for (qsizetype i = 0; i < batch.size(); ++i) {
            std::optional<std::vector<float>> vector;
            if (std::size_t(i) < vectors->size())
                vector = (*vectors)[std::size_t(i)];
            try {
                m_database->documents().setFileVector(batch[i].id, model, vector);
                stored = true;
            } catch (const std::exception&) {
                // Left without a vector: the next pass embeds it again.
            }
        }
        if (!stored)
            return; // the same batch would come back for ever
    }
}

} // namespace tavrik
