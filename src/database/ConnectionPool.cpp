#include "database/ConnectionPool.h"

#include <sqlite3.h>

namespace tavrik {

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
    options.key = m_configuration.key ? &*m_configuration.key : nullptr;
    options.create = create;
    return std::make_unique<Connection>(m_configuration.path, options);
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
