#include "database/ConnectionPool.h"

#include "DatabaseTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

using namespace tavrik;

namespace {

class ConnectionPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_pool = std::make_unique<ConnectionPool>(
            ConnectionPool::Configuration{m_dir.filePath("store.sqlite"), tavrik::testing::randomKey(), ConnectionPool::kMaxReaders});
        m_pool->write([](Connection& db) { db.executeScript("CREATE TABLE item (id INTEGER PRIMARY KEY, batch INTEGER)"); });
    }

    std::int64_t count()
    {
        return m_pool->read([](Connection& db) { return *db.queryValue<std::int64_t>("SELECT count(*) FROM item"); });
    }

    // Runs `fn` in `threads` reads that are all open at the same moment, so each
    // one holds a different reader connection.
    void onEveryReader(int threads, const std::function<void(Connection&)>& fn)
    {
        std::latch allOpen(threads);
        std::vector<std::thread> workers;
        std::atomic<int> failures = 0;
        for (int i = 0; i < threads; ++i) {
            workers.emplace_back([&] {
                try {
                    m_pool->read([&](Connection& db) {
                        allOpen.arrive_and_wait();
                        fn(db);
                    });
                } catch (...) {
                    ++failures;
                }
            });
        }
        for (auto& worker : workers)
            worker.join();
        EXPECT_EQ(failures, 0);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ConnectionPool> m_pool;
};

struct Abandon : std::runtime_error {
    Abandon()
        : std::runtime_error("abandon")
    {
    }
};

TEST_F(ConnectionPoolTest, FailedWriteRollsBackAndRethrowsTheSameError)
{
    EXPECT_THROW(m_pool->write([](Connection& db) {
        db.execute("INSERT INTO item (batch) VALUES (1)");
        throw Abandon();
    }),
                 Abandon);
    EXPECT_THROW(m_pool->write([](Connection& db) {
        db.execute("INSERT INTO item (batch) VALUES (2)");
        db.execute("INSERT INTO item (id, batch) VALUES (1, 2)");
        db.execute("INSERT INTO item (id, batch) VALUES (1, 2)");
    }),
                 DatabaseError);
    EXPECT_EQ(count(), 0);

    // The writer is usable again afterwards.
    EXPECT_EQ(m_pool->write([](Connection& db) { return db.execute("INSERT INTO item (batch) VALUES (3)"); }), 1);
    EXPECT_EQ(count(), 1);
}

TEST_F(ConnectionPoolTest, NestedWriteFailsInsteadOfDeadlocking)
{
    m_pool->write([this](Connection& db) {
        db.execute("INSERT INTO item (batch) VALUES (1)");
        try {
            m_pool->write([](Connection&) {});
            ADD_FAILURE() << "nested write ran";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.code(), SQLITE_MISUSE);
        }
    });
    EXPECT_EQ(count(), 1);
}

TEST_F(ConnectionPoolTest, EveryReaderSeesTheLastCommit)
{
    onEveryReader(ConnectionPool::kMaxReaders, [](Connection& db) { db.queryValue<std::int64_t>("SELECT count(*) FROM item"); });
    EXPECT_EQ(m_pool->openReaderCount(), ConnectionPool::kMaxReaders);

    m_pool->write([](Connection& db) { db.execute("INSERT INTO item (batch) VALUES (1)"); });
    std::atomic<int> seen = 0;
    onEveryReader(ConnectionPool::kMaxReaders, [&](Connection& db) {
        if (db.queryValue<std::int64_t>("SELECT count(*) FROM item") == 1)
            ++seen;
    });
    EXPECT_EQ(seen, ConnectionPool::kMaxReaders);
}

TEST_F(ConnectionPoolTest, ReadersNeverSeeAPartialBatchAndNeverGetBusy)
{
    constexpr int kBatches = 40;
    constexpr int kBatchSize = 50;
    constexpr int kReaderThreads = ConnectionPool::kMaxReaders + 2; // more threads than readers: some wait
    std::atomic<bool> writing = true;
    std::atomic<int> partialBatches = 0;
    std::atomic<int> errors = 0;
    std::atomic<int> reads = 0;

    std::vector<std::thread> readers;
    for (int t = 0; t < kReaderThreads; ++t) {
        readers.emplace_back([&] {
            std::int64_t last = 0;
            while (writing.load()) {
                try {
                    m_pool->read([&](Connection& db) {
                        const auto first = *db.queryValue<std::int64_t>("SELECT count(*) FROM item");
                        const auto second = *db.queryValue<std::int64_t>("SELECT count(*) FROM item");
                        if (first % kBatchSize != 0 || first != second || first < last)
                            ++partialBatches;
                        last = first;
                    });
                    ++reads;
                } catch (const DatabaseError& error) {
                    ++errors;
                    ADD_FAILURE() << error.what();
                }
            }
        });
    }

    // A failing write is reported and the readers still stopped and joined,
    // rather than the program ended with their threads running.
    try {
        for (int batch = 0; batch < kBatches; ++batch) {
            m_pool->write([&](Connection& db) {
                for (int row = 0; row < kBatchSize; ++row)
                    db.execute("INSERT INTO item (batch) VALUES (?)", batch);
            });
            EXPECT_EQ(count(), std::int64_t(batch + 1) * kBatchSize);
        }
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
    writing = false;
    for (auto& reader : readers)
        reader.join();

    EXPECT_EQ(errors, 0);
    EXPECT_EQ(partialBatches, 0);
    EXPECT_GT(reads, 0);
    EXPECT_LE(m_pool->openReaderCount(), ConnectionPool::kMaxReaders);
}

} // namespace

namespace {

QStringList g_warnings;

void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        g_warnings.append(message);
}

QString onlyText(Connection& db)
{
    return db.queryValue<QString>("SELECT group_concat(text, ',') FROM note").value_or(QString());
}

} // namespace

// The pool keys its connections with the key the passphrase stretches to, as
// SQLCipher itself derives it: stores keyed with the passphrase alone open
// through the pool, and what the pool writes opens with the passphrase alone.
TEST(ConnectionPoolKeyTest, TheDerivedKeyOpensWhatThePassphraseOpensAndBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("store.sqlite"));
    const SecureBytes passphrase = tavrik::testing::randomKey();
    Connection::Options keyed;
    keyed.key = &passphrase;

    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    EXPECT_FALSE(ConnectionPool::derivedKey(path, passphrase)) << "no file, no salt";
    {
        Connection old(path, keyed);
        old.executeScript("CREATE TABLE note (text TEXT); INSERT INTO note VALUES ('old');");
    }

    const std::optional<SecureBytes> derived = ConnectionPool::derivedKey(path, passphrase);
    ASSERT_TRUE(derived);
    Connection::Options raw;
    raw.key = &*derived;
    raw.create = false;
    {
        Connection byDerivedKey(path, raw);
        EXPECT_EQ(onlyText(byDerivedKey), u"old");
    }
    const std::optional<SecureBytes> wrong = ConnectionPool::derivedKey(path, tavrik::testing::randomKey());
    ASSERT_TRUE(wrong);
    raw.key = &*wrong;
    EXPECT_THROW(Connection(path, raw), DatabaseError);

    {
        ConnectionPool pool(ConnectionPool::Configuration{path, passphrase, ConnectionPool::kMaxReaders});
        EXPECT_EQ(pool.read([](Connection& db) { return onlyText(db); }), u"old");
        pool.write([](Connection& db) { db.executeScript("INSERT INTO note VALUES ('new')"); });
        EXPECT_EQ(pool.read([](Connection& db) { return onlyText(db); }), u"old,new");
    }
    Connection reopened(path, keyed);
    EXPECT_EQ(onlyText(reopened), u"old,new");

    // A store the pool creates itself reads back with the passphrase alone.
    const QString fresh = dir.filePath(QStringLiteral("fresh.sqlite"));
    {
        ConnectionPool pool(ConnectionPool::Configuration{fresh, passphrase, ConnectionPool::kMaxReaders});
        pool.write([](Connection& db) { db.executeScript("CREATE TABLE note (text TEXT); INSERT INTO note VALUES ('fresh');"); });
        EXPECT_EQ(pool.read([](Connection& db) { return onlyText(db); }), u"fresh");
    }
    Connection freshByPassphrase(fresh, keyed);
    EXPECT_EQ(onlyText(freshByPassphrase), u"fresh");
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_warnings.filter(QStringLiteral("derived key")).isEmpty()) << "no pool fell back to the passphrase";
}
