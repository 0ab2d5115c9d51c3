#include "database/ConnectionPool.h"

#include "common/Log.h"
#include "database/DatabaseError.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

namespace tavrik {

namespace {

// SQLCipher's defaults for a passphrase: PBKDF2 with HMAC-SHA512, 256,000
// rounds, a 32-byte key, and the file's first 16 bytes as the salt.
constexpr int kStretchRounds = 256000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

// The key a passphrase stretches to with `salt`.
std::optional<SecureBytes> stretched(const SecureBytes& passphrase, const QByteArray& salt)
{
    SecureBytes key(kKeyBytes);
    if (passphrase.empty() || salt.size() != kSaltBytes
        || PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(passphrase.data()), int(passphrase.size()),
                             reinterpret_cast<const unsigned char*>(salt.constData()), kSaltBytes, kStretchRounds, EVP_sha512(), kKeyBytes,
                             key.data())
            != 1)
        return std::nullopt;
    return key;
}

// SQLCipher's raw form of a key, "x'<key hex>'", or with the salt a new file
// is to get, "x'<key hex><salt hex>'".
SecureBytes rawForm(const SecureBytes& key, const QByteArray& salt = {})
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    SecureBytes raw(3 + 2 * (key.size() + std::size_t(salt.size())));
    std::uint8_t* out = raw.data();
    const auto hex = [&out](std::uint8_t byte) {
        *out++ = std::uint8_t(kHex[byte >> 4]);
        *out++ = std::uint8_t(kHex[byte & 0xf]);
    };
    *out++ = 'x';
    *out++ = '\'';
    for (std::size_t i = 0; i < key.size(); ++i)
        hex(key.data()[i]);
    for (const char byte : salt)
        hex(std::uint8_t(byte));
    *out = '\'';
    return raw;
}

} // namespace

std::optional<SecureBytes> ConnectionPool::derivedKey(const QString& path, const SecureBytes& passphrase)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<SecureBytes> key = stretched(passphrase, file.read(kSaltBytes));
    return key ? std::optional(rawForm(*key)) : std::nullopt;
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
        if (!m_derivedKey && !m_derivedRefused) {
            m_derivedKey = derivedKey(m_configuration.path, *passphrase);
            if (!m_derivedKey && create && QFileInfo(m_configuration.path).size() == 0) {
                // A new file: its salt is chosen here, so the passphrase is
                // stretched once in all, not once by SQLCipher and once here.
                QByteArray salt(kSaltBytes, Qt::Uninitialized);
                if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) == 1) {
                    if (const std::optional<SecureBytes> key = stretched(*passphrase, salt)) {
                        derived = rawForm(*key, salt);
                        m_derivedKey = rawForm(*key);
                    }
                }
            }
        }
        if (!derived)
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
