#include "database/Database.h"

#include "common/Log.h"
#include "database/CaptureStore.h"
#include "database/DocumentStore.h"
#include "database/EmbeddingStore.h"
#include "database/ErrorStore.h"
#include "database/HistoryStore.h"
#include "database/LibraryStore.h"
#include "database/MeetingStore.h"
#include "database/RecordingStore.h"
#include "database/RetentionStore.h"
#include "database/SegmentStore.h"
#include "database/SkillStore.h"
#include "database/StatisticsStore.h"
#include "database/TimelineStore.h"
#include "database/VectorIndex.h"
#include "database/WorkflowStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace tavrik {

namespace {

constexpr std::array<const char*, 2> kSidecarSuffixes = {"-wal", "-shm"};

void removeQuietly(const QString& path)
{
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
        QFile::remove(path);
}

// rename(2): same folder, atomic, and it moves a symlink itself rather than
// what it points at.
bool moveFile(const QString& from, const QString& to, int* errorNumber = nullptr)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (errorNumber)
        *errorNumber = errno;
    return false;
}

bool exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

Database::Database(const QString& path, std::optional<SecureBytes> key)
    : m_path(path)
    , m_captures(std::make_unique<CaptureStore>(*this))
    , m_segments(std::make_unique<SegmentStore>(*this))
    , m_embeddings(std::make_unique<EmbeddingStore>(*this))
    , m_meetings(std::make_unique<MeetingStore>(*this))
    , m_timeline(std::make_unique<TimelineStore>(*this))
    , m_documents(std::make_unique<DocumentStore>(*this))
    , m_recordings(std::make_unique<RecordingStore>(*this))
    , m_workflows(std::make_unique<WorkflowStore>(*this))
    , m_skills(std::make_unique<SkillStore>(*this))
    , m_history(std::make_unique<HistoryStore>(*this))
    , m_library(std::make_unique<LibraryStore>(*this))
    , m_errors(std::make_unique<ErrorStore>(*this))
    , m_statistics(std::make_unique<StatisticsStore>(*this))
    , m_retention(std::make_unique<RetentionStore>(*this))
{
    ConnectionPool::Configuration configuration{path, key, ConnectionPool::kMaxReaders};
    try {
        m_pool = std::make_unique<ConnectionPool>(configuration);
        // With a wrong key, SQLCipher fails on the first page it has to read.
        m_pool->read([](Connection& connection) { return connection.queryValue<std::int64_t>("SELECT count(*) FROM sqlite_master"); });
    } catch (const DatabaseError&) {
        m_pool.reset();
        if (!key || !isPlaintextFile(path))
            throw OpenError(OpenError::wrongKeyOrCorrupt);
        qCInfo(lcStorage) << "Encrypting a database that was stored in plain form";
        encryptPlaintextFile(path, *key);
        m_pool = std::make_unique<ConnectionPool>(std::move(configuration));
    }

    const Migrator migrations = migrator();
    m_pool->writeOutsideTransaction([&](Connection& writer) { migrations.migrate(writer); });
    m_vectorIndex = std::make_unique<VectorIndex>(*m_pool);
}

Database::~Database() = default;

bool Database::isPlaintextFile(const QString& path)
{
    static constexpr char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(sizeof kHeader);
    return head.size() == qsizetype(sizeof kHeader) && std::memcmp(head.constData(), kHeader, sizeof kHeader) == 0;
}

void Database::encryptPlaintextFile(const QString& path, const SecureBytes& key)
{
    const QFileInfo info(path);
    const QString plainPath = info.dir().filePath(QStringLiteral("plaintext-") + info.fileName());

    // A stale -wal beside an old "plaintext-" file would be replayed into the
    // file moved there now, so its sidecars go too.
    removeQuietly(plainPath);
    for (const char* suffix : kSidecarSuffixes)
        removeQuietly(plainPath + QLatin1String(suffix));

    int errorNumber = 0;
    if (!moveFile(path, plainPath, &errorNumber))
        throw DatabaseError(
            SQLITE_IOERR, SQLITE_IOERR,
            QStringLiteral("cannot move the plaintext database aside: %1").arg(QString::fromLocal8Bit(std::strerror(errorNumber))));
    for (const char* suffix : kSidecarSuffixes) {
        if (exists(path + QLatin1String(suffix)))
            moveFile(path + QLatin1String(suffix), plainPath + QLatin1String(suffix));
    }

    try {
        Connection::Options options;
        options.key = &key;
        options.configure = false;
        Connection connection(path, options);
        // The path is bound, never pasted into the SQL; KEY '' attaches it unencrypted.
        connection.prepareUncached("ATTACH DATABASE ? AS plaintext KEY ''").bindAll(plainPath).run();
        connection.prepareUncached("SELECT sqlcipher_export('main', 'plaintext')").run();
        connection.prepareUncached("DETACH DATABASE plaintext").run();
        connection.close();
    } catch (...) {
        // Put the plaintext store back where it was: leaving it under its
        // "plaintext-" name beside an empty encrypted file would show an empty
        // memory at the next start and keep an unencrypted copy lying around.
        // The connection is closed by now (the attach checkpoints into the
        // plaintext file on close, so its -wal may be gone; that is fine).
        qCWarning(lcStorage) << "Encrypting the database failed; the plaintext file goes back in place";
        removeQuietly(path);
        removeQuietly(path + QLatin1String("-journal"));
        for (const char* suffix : kSidecarSuffixes)
            removeQuietly(path + QLatin1String(suffix));
        if (!moveFile(plainPath, path))
            qCCritical(lcStorage) << "Could not move the plaintext database back to its place";
        for (const char* suffix : kSidecarSuffixes) {
            if (exists(plainPath + QLatin1String(suffix)))
                moveFile(plainPath + QLatin1String(suffix), path + QLatin1String(suffix));
        }
        throw;
    }

    removeQuietly(plainPath);
    for (const char* suffix : kSidecarSuffixes)
        removeQuietly(plainPath + QLatin1String(suffix));
}

} // namespace tavrik
