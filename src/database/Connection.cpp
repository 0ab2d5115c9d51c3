#include "database/Connection.h"

#include "common/Log.h"
#include "common/SecureBytes.h"
#include "database/QueryDeadline.h"

#include <QFile>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tavrik {

namespace {

constexpr int kBusyTimeoutMs = 5000;

void lowerFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!text) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const QByteArray lowered = QString::fromUtf8(text, sqlite3_value_bytes(argv[0])).toLower().toUtf8();
    sqlite3_result_text64(context, lowered.constData(), sqlite3_uint64(lowered.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// The store holds private content: make a missing file 0600 ourselves, without
// following a planted link, rather than let SQLite create it from the umask.
// SQLite gives the -wal and -shm files the main file's mode.
void createPrivateFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    // EEXIST and every other failure: SQLite's own open reports what matters.
}

} // namespace

Connection::Connection(const QString& path, const Options& options)
    : m_path(path)
{
    if (options.create && !QFile::exists(path))
        createPrivateFile(path);

    const int flags = SQLITE_OPEN_READWRITE | (options.create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    m_db.reset(db); // SQLite hands out a handle even when the open fails
    try {
        if (rc != SQLITE_OK)
            throw DatabaseError::fromConnection(db, rc);
        sqlite3_extended_result_codes(db, 1);
        // A lock another connection holds for a moment (a commit, a
        // checkpoint, a reader opening the log) is waited for rather than
        // failing the statement at once under load.
        sqlite3_busy_timeout(db, kBusyTimeoutMs);

        if (options.key) {
            // An empty passphrase would silently leave the file unencrypted.
            if (options.key->empty())
                throw DatabaseError::misuse(QStringLiteral("empty database key"));
            const int keyed = sqlite3_key(db, options.key->data(), int(options.key->size()));
            if (keyed != SQLITE_OK)
                throw DatabaseError::fromConnection(db, keyed);
        }

        if (const int registered = registerLowerFunction(db); registered != SQLITE_OK)
            throw DatabaseError::fromConnection(db, registered);
        QueryDeadline::watch(db);

        if (options.configure) {
            // With a wrong key the first of these that reads the file fails
            // ("file is not a database"); nothing has been written by then.
            executeScript("PRAGMA foreign_keys = ON;");
            const auto mode = queryValue<QString>("PRAGMA journal_mode = WAL");
            if (!mode || mode->compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
                qCWarning(lcStorage) << "Database is not in write-ahead-log mode:" << mode.value_or(QString());
            executeScript("PRAGMA synchronous = NORMAL;");
        }
    } catch (...) {
        clearCache();
        m_db.reset();
        throw;
    }
}

int Connection::registerLowerFunction(sqlite3* db)
{
    return sqlite3_create_function_v2(db, kLowerFunctionName, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                      &lowerFunction, nullptr, nullptr, nullptr);
}

void Connection::CloseConnection::operator()(sqlite3* db) const
{
    // close_v2 defers the close until every statement is finalized.
    sqlite3_close_v2(db);
}

Connection::~Connection()
{
    clearCache();
}

void Connection::close()
{
    if (!m_db)
        return;
    clearCache();
    const int rc = sqlite3_close(m_db.get());
    if (rc != SQLITE_OK) {
        DatabaseError error = DatabaseError::fromConnection(m_db.get(), rc);
        m_db.reset();
        throw error;
    }
    (void)m_db.release(); // closed above
}

void Connection::clearCache() noexcept
{
    // Statements lent out must be gone by now; finalizing them under a
    // borrower would leave it with a dangling handle.
    m_cache.clear();
}

std::unique_ptr<detail::PreparedStatement> Connection::compile(std::string_view sql)
{
    if (!m_db)
        throw DatabaseError::misuse(QStringLiteral("connection is closed"));
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(m_db.get(), sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &raw, &tail);
    auto prepared = std::make_unique<detail::PreparedStatement>();
    prepared->handle.reset(raw);
    if (rc != SQLITE_OK)
        throw DatabaseError::fromConnection(m_db.get(), rc);
    if (!raw)
        throw DatabaseError::misuse(QStringLiteral("empty statement"));
    // One statement per call; trailing text other than white space or ';' would be silently ignored.
    for (const char* p = tail; p && p < sql.data() + sql.size(); ++p) {
        if (*p != ' ' && *p != '\n' && *p != '\t' && *p != '\r' && *p != ';')
            throw DatabaseError::misuse(
                QStringLiteral("more than one statement in: %1").arg(QString::fromUtf8(sql.data(), qsizetype(sql.size()))));
    }
    return prepared;
}

Statement Connection::prepare(std::string_view sql)
{
    auto found = m_cache.find(sql);
    if (found != m_cache.end()) {
        if (!found->second->inUse)
            return Statement(m_db.get(), found->second.get());
        return Statement(m_db.get(), compile(sql));
    }
    auto prepared = compile(sql);
    if (m_cache.size() >= kStatementCacheLimit)
        return Statement(m_db.get(), std::move(prepared));
    auto* lent = prepared.get();
    m_cache.emplace(std::string(sql), std::move(prepared));
    return Statement(m_db.get(), lent);
}

Statement Connection::prepareUncached(std::string_view sql)
{
    return Statement(m_db.get(), compile(sql));
}

void Connection::executeScript(const std::string& sql)
{
    if (!m_db)
        throw DatabaseError::misuse(QStringLiteral("connection is closed"));
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db.get(), sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const int extended = sqlite3_extended_errcode(m_db.get());
        DatabaseError error(rc & 0xff, (extended & 0xff) == (rc & 0xff) ? extended : rc,
                            message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_free(message);
        throw error;
    }
}

std::int64_t Connection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db.get());
}

int Connection::changes() const
{
    return sqlite3_changes(m_db.get());
}

bool Connection::inTransaction() const
{
    return m_db && sqlite3_get_autocommit(m_db.get()) == 0;
}

} // namespace tavrik
