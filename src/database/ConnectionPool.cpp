#include "database/ConnectionPool.h"

#include "common/Log.h"
#include "database/DatabaseError.h"

#include <QFile>

#include <openssl/evp.h>
#include <sqlite3.h>

namespace tavrik {

namespace {

// SQLCipher's defaults for a passphrase: PBKDF2 with HMAC-SHA512, 256,000
// rounds, a 32-byte key, and the file's first 16 bytes as the salt.
constexpr int kStretchRounds = 256000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

} // namespace

std::optional<SecureBytes> ConnectionPool::derivedKey(const QString& path, const SecureBytes& passphrase)
{
    QFile file(path);
    if (passphrase.empty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray salt = file.read(kSaltBytes);
    if (salt.size() != kSaltBytes)
        return std::nullopt;
    SecureBytes key(kKeyBytes);
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(passphrase.data()), int(passphrase.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), kSaltBytes, kStretchRounds, EVP_sha512(), kKeyBytes,
                          key.data())
        != 1)
        return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    SecureBytes raw(3 + 2 * kKeyBytes);
    std::uint8_t* out = raw.data();
    *out++ = 'x';
    *out++ = '\'';
    for (int i = 0; i < kKeyBytes; ++i) {
        *out++ = std::uint8_t(kHex[key.data()[i] >> 4]);
        *out++ = std::uint8_t(kHex[key.data()[i] & 0xf]);
    }
    *out = '\'';
    return raw;
}

ConnectionPool::ConnectionPool(Configuration configuration)
    : m_configuration(std::move(configuration))
{
    if (m_configuration.maxReaders < 1)
        m_configuration.maxReaders = 1;
    m_writer = openConnection(true);
}

ConnectionPool::~ConnectionPool() = default;

std::unique_ptr<Connection> ConnectionPool::openConnection(bool create) const
{
    Connection::Options options;
    options.create = create;
    const SecureBytes* passphrase = m_configuration.key ? &*m_configuration.key : nullptr;
    std::optional<SecureBytes> derived;
    if (passphrase) {
        std::lock_guard lock(m_derivedMutex);
        // A new file has its salt once the writer has written it.
        if (!m_derivedKey && !m_derivedRefused)
            m_derivedKey = derivedKey(m_configuration.path, *passphrase);
        derived = m_derivedKey;
    }
    if (derived) {
        options.key = &*derived;
        try {
            return std::make_unique<Connection>(m_configuration.path, options);
        } catch (const DatabaseError&) {
            // Kept below unless the passphrase does better.
        }
    }
    options.key = passphrase;
    auto connection = std::make_unique<Connection>(m_configuration.path, options);
    if (derived) {
        qCWarning(lcStorage) << "The store refused its derived key; its connections are keyed with the passphrase";
        std::lock_guard lock(m_derivedMutex);
        m_derivedKey.reset();
        m_derivedRefused = true;
    }
    return connection;
}

int ConnectionPool::openReaderCount() const
{
    std::lock_guard lock(m_readersMutex);
    return m_openReaders;
}

std::unique_ptr<Connection> ConnectionPool::acquireReader()
{
    {
        std::unique_lock lock(m_readersMutex);
        m_readerReturned.wait(lock, [this] { return !m_idleReaders.empty() || m_openReaders < m_configuration.maxReaders; });
        if (!m_idleReaders.empty()) {
            auto connection = std::move(m_idleReaders.back());
            m_idleReaders.pop_back();
            return connection;
        }
        ++m_openReaders;
    }
    // Opened outside the lock: keying and the first read of the file take a
    // while, and other readers should not wait for that.
    try {
        return openConnection(false);
    } catch (...) {
        {
            std::lock_guard lock(m_readersMutex);
            --m_openReaders;
        }
        m_readerReturned.notify_one();
        throw;
    }
}

void ConnectionPool::releaseReader(std::unique_ptr<Connection> connection)
{
    {
        std::lock_guard lock(m_readersMutex);
        if (connection->inTransaction()) {
            // fn left something open that the read's own transaction did not
            // cover; a reader holding a snapshot would never see new commits.
            connection.reset();
            --m_openReaders;
        } else {
            m_idleReaders.push_back(std::move(connection));
        }
    }
    m_readerReturned.notify_one();
}

void ConnectionPool::watchTables(std::vector<std::string> tables, ChangeWatcher watcher)
{
    std::lock_guard lock(m_writerMutex);
    m_watchedTables = std::move(tables);
    m_watcher = std::move(watcher);
    m_pendingChanges = {};
    sqlite3_update_hook(m_writer->handle(), m_watcher ? &ConnectionPool::onRowChanged : nullptr, m_watcher ? this : nullptr);
}

void ConnectionPool::onRowChanged(void* pool, int /*operation*/, const char* /*database*/, const char* table, long long rowid)
{
    auto* self = static_cast<ConnectionPool*>(pool);
    for (std::size_t i = 0; i < self->m_watchedTables.size(); ++i) {
        if (self->m_watchedTables[i] == table) {
            self->m_pendingChanges.rows.push_back({i, rowid});
            return;
        }
    }
}

void ConnectionPool::deliverChanges(bool unknown)
{
    RowChanges changes = std::exchange(m_pendingChanges, {});
    changes.unknown = changes.unknown || unknown;
    if (m_watcher && (changes.unknown || !changes.rows.empty()))
        m_watcher(*m_writer, changes);
}

ConnectionPool::ChangeScope::ChangeScope(ConnectionPool& pool, bool outsideTransaction)
    : m_pool(pool)
    , m_outsideTransaction(outsideTransaction)
    , m_exceptions(std::uncaught_exceptions())
{
    m_pool.m_pendingChanges = {};
}

ConnectionPool::ChangeScope::~ChangeScope()
{
    const bool failed = std::uncaught_exceptions() > m_exceptions;
    if (m_outsideTransaction)
        m_pool.deliverChanges(failed); // what ran before the failure may have committed
    else
        m_pool.m_pendingChanges = {}; // rolled back, or already delivered
}

void ConnectionPool::ChangeScope::committed()
{
    m_pool.deliverChanges(false);
}

ConnectionPool::WriterLock::WriterLock(ConnectionPool& pool)
    : m_pool(pool)
{
    if (pool.m_writerThread.load() == std::this_thread::get_id())
        throw DatabaseError::misuse(QStringLiteral("nested write on the writer connection"));
    m_lock = std::unique_lock(pool.m_writerMutex);
    pool.m_writerThread.store(std::this_thread::get_id());
}

ConnectionPool::WriterLock::~WriterLock()
{
    m_pool.m_writerThread.store(std::thread::id());
}

} // namespace tavrik
