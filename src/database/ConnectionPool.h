#pragma once

#include "common/SecureBytes.h"
#include "database/Connection.h"
#include "database/Transaction.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavrik {

// One writer connection and up to `maxReaders` reader connections on one file.
//
// The writer is opened by the constructor (it creates the file and switches it
// to write-ahead logging); readers are opened lazily, the first time a read
// finds no idle one, and then kept. In WAL mode a reader reads the last commit
// that existed when its read began and never waits for the writer, so no busy
// handler is configured.
//
// With a key, SQLCipher stretches the passphrase for every connection it keys,
// which costs a noticeable fraction of a second each; the pool stretches it
// once, the same way, from the file's salt, and keys its connections with the
// result. Should that key be refused, a connection is keyed with the
// passphrase as before.
//
// read(fn) runs fn(Connection&) on a reader inside one deferred transaction, so
// every statement of fn sees the same committed state; reads on different threads
// run at the same time. When all readers are busy, a read waits for one.
// write(fn) runs fn(Connection&) on the writer inside BEGIN IMMEDIATE ... COMMIT,
// one write at a time (a mutex); any exception rolls everything back and is
// rethrown. A write inside a write on the same thread throws SQLITE_MISUSE
// instead of deadlocking; reads do not nest either (with every reader taken, an
// inner read would wait for ever). A read inside a write is fine and sees the
// last commit, not the write's own changes.
class ConnectionPool {
public:
    static constexpr int kMaxReaders = 5;

    struct Configuration {
        QString path;
        // Applied with sqlite3_key to every connection the pool opens.
        std::optional<SecureBytes> key;
        int maxReaders = kMaxReaders;
    };

    // The raw key ("x'…'") that `passphrase` stretches to for the encrypted
    // file at `path`, as SQLCipher derives it by default; nothing while the
    // file has no salt yet.
    static std::optional<SecureBytes> derivedKey(const QString& path, const SecureBytes& passphrase);

    explicit ConnectionPool(Configuration configuration);
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;
    ~ConnectionPool();

    template <class F>
    auto read(F&& fn) -> std::invoke_result_t<F&, Connection&>;

    template <class F>
    auto write(F&& fn) -> std::invoke_result_t<F&, Connection&>;

    // The writer without a transaction, for statements that cannot run inside
    // one (VACUUM, checkpoints, the migration runner's own transactions).
    template <class F>
    auto writeOutsideTransaction(F&& fn) -> std::invoke_result_t<F&, Connection&>;

    // The rows of watched tables that writes inserted, replaced, updated or
    // deleted (directly or by a cascade), told to the watcher once the write has
    // committed: on the writing thread, with the writer still held, so reports
    // arrive in commit order and the watcher may read the rows on `writer`. A
    // rolled-back write reports nothing. `unknown` means changes may have been
    // missed (a write outside a transaction failed part-way): forget them all.
    // The watcher must not throw. One watcher; an empty one stops watching.
    struct RowChange {
        std::size_t table = 0; // index into the watched tables
        std::int64_t rowid = 0;
    };
    struct RowChanges {
        std::vector<RowChange> rows;
        bool unknown = false;
    };
    using ChangeWatcher = std::function<void(Connection& writer, const RowChanges& changes)>;
    void watchTables(std::vector<std::string> tables, ChangeWatcher watcher);

    const QString& path() const { return m_configuration.path; }
    // For the one connection opened beside the pool, the read-only SQL
    // console, which must be keyed like the pool's own.
    const std::optional<SecureBytes>& key() const { return m_configuration.key; }
    int openReaderCount() const;

private:
    class ReaderLease {
    public:
        ReaderLease(ConnectionPool& pool, std::unique_ptr<Connection> connection)
            : m_pool(pool)
            , m_connection(std::move(connection))
        {
        }
        ReaderLease(const ReaderLease&) = delete;
        ReaderLease& operator=(const ReaderLease&) = delete;
        ~ReaderLease() { m_pool.releaseReader(std::move(m_connection)); }
        Connection& connection() { return *m_connection; }

    private:
        ConnectionPool& m_pool;
        std::unique_ptr<Connection> m_connection;
    };

    class WriterLock {
    public:
        explicit WriterLock(ConnectionPool& pool);
        WriterLock(const WriterLock&) = delete;
        WriterLock& operator=(const WriterLock&) = delete;
        ~WriterLock();

    private:
        ConnectionPool& m_pool;
        std::unique_lock<std::mutex> m_lock;
    };

    // Collects the watched rows one write changes; reports them when told the
    // write committed, or (outside a transaction) when the scope ends.
    class ChangeScope {
    public:
        ChangeScope(ConnectionPool& pool, bool outsideTransaction);
        ChangeScope(const ChangeScope&) = delete;
        ChangeScope& operator=(const ChangeScope&) = delete;
        ~ChangeScope();
        void committed();

    private:
        ConnectionPool& m_pool;
        bool m_outsideTransaction;
        int m_exceptions;
    };

    static void onRowChanged(void* pool, int operation, const char* database, const char* table, long long rowid);
    void deliverChanges(bool unknown);

    std::unique_ptr<Connection> openConnection(bool create) const;
    std::unique_ptr<Connection> acquireReader();
    void releaseReader(std::unique_ptr<Connection> connection);

    Configuration m_configuration;
    mutable std::mutex m_derivedMutex;
    mutable std::optional<SecureBytes> m_derivedKey;
    mutable bool m_derivedRefused = false;

    std::mutex m_writerMutex;
    std::atomic<std::thread::id> m_writerThread{};
    std::unique_ptr<Connection> m_writer;
    // Under m_writerMutex, except that watchTables also takes m_writerMutex.
    std::vector<std::string> m_watchedTables;
    ChangeWatcher m_watcher;
    RowChanges m_pendingChanges;

    mutable std::mutex m_readersMutex;
    std::condition_variable m_readerReturned;
    std::vector<std::unique_ptr<Connection>> m_idleReaders;
    int m_openReaders = 0;
};

template <class F>
auto ConnectionPool::read(F&& fn) -> std::invoke_result_t<F&, Connection&>
{
    ReaderLease lease(*this, acquireReader());
    Connection& connection = lease.connection();
    Transaction transaction(connection, Transaction::Kind::deferred);
    if constexpr (std::is_void_v<std::invoke_result_t<F&, Connection&>>) {
        fn(connection);
        transaction.commit();
    } else {
        auto result = fn(connection);
        transaction.commit();
        return result;
    }
}

template <class F>
auto ConnectionPool::write(F&& fn) -> std::invoke_result_t<F&, Connection&>
{
    WriterLock lock(*this);
    ChangeScope changes(*this, false);
    Transaction transaction(*m_writer, Transaction::Kind::immediate);
    if constexpr (std::is_void_v<std::invoke_result_t<F&, Connection&>>) {
        fn(*m_writer);
        transaction.commit();
        changes.committed();
    } else {
        auto result = fn(*m_writer);
        transaction.commit();
        changes.committed();
        return result;
    }
}

template <class F>
auto ConnectionPool::writeOutsideTransaction(F&& fn) -> std::invoke_result_t<F&, Connection&>
{
    WriterLock lock(*this);
    ChangeScope changes(*this, true);
    return fn(*m_writer);
}

} // namespace tavrik
