#include "DatabaseFixture.h"

#include "database/QueryDeadline.h"
#include "database/SqlConsole.h"
#include "database/StatisticsStore.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <atomic>

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

// Monotonic time that moves one second each time it is read, so a statement
// meets its deadline after a fixed number of progress checks, with no sleep.
class SteppingClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC); }
    MonotonicTime monotonicNow() const override { return MonotonicTime(std::chrono::seconds(++m_reads)); }
    TimerHandle schedule(Duration, Callback, Duration) override { return TimerHandle(); }
    TimerHandle scheduleRepeating(Duration, Callback, Duration) override { return TimerHandle(); }

    int reads() const { return m_reads; }

private:
    mutable std::atomic<int> m_reads{0};
};

class SqlConsoleTest : public test::DatabaseFixture {
protected:
    QueryResult query(const QString& sql, int limit = 500) { return db().statistics().runReadOnlyQuery(sql, limit); }

    // The error a refused statement throws, or nothing when it ran.
    std::optional<DatabaseError> refusal(const QString& sql)
    {
        try {
            query(sql);
        } catch (const DatabaseError& error) {
            return error;
        }
        return std::nullopt;
    }
};

TEST_F(SqlConsoleTest, RendersEveryKindOfValue)
{
    const QueryResult result = query(u"SELECT 3 AS i, -7 AS neg, 2.5 AS r, 2.0 AS whole, 0.00001 AS small, 1e20 AS big, 'çay' AS t, "
                                     "zeroblob(16) AS b, NULL AS n"_s);
    EXPECT_EQ(result.columns, (QStringList{u"i"_s, u"neg"_s, u"r"_s, u"whole"_s, u"small"_s, u"big"_s, u"t"_s, u"b"_s, u"n"_s}));
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0],
              (QStringList{u"3"_s, u"-7"_s, u"2.5"_s, u"2.0"_s, u"1e-05"_s, u"1e+20"_s, u"çay"_s, u"<16 bytes>"_s, u"NULL"_s}));
    EXPECT_FALSE(result.truncated);
}

TEST_F(SqlConsoleTest, RealTextIsShortestRoundTrip)
{
    const std::pair<double, const char*> cases[] = {
        {0.5, "0.5"},   {1.0, "1.0"},           {1e-05, "1e-05"},    {0.1 + 0.2, "0.30000000000000004"},
        {-0.0, "-0.0"}, {123456.0, "123456.0"}, {1.5e-7, "1.5e-07"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SqlConsole::realText(value), QString::fromLatin1(text));
        EXPECT_EQ(SqlConsole::realText(value).toDouble(), value);
    }
}

TEST_F(SqlConsoleTest, RowLimitAndColumnsWithoutRows)
{
    for (int i = 0; i < 3; ++i)
        insert(captureAt(at(i), u"row %1"_s.arg(i)));
    const QString sql = u"SELECT id, text FROM capture ORDER BY id"_s;

    QueryResult exact = query(sql, 3);
    EXPECT_EQ(exact.rows.size(), 3u);
    EXPECT_FALSE(exact.truncated);

    QueryResult cut = query(sql, 2);
    EXPECT_EQ(cut.rows.size(), 2u);
    EXPECT_TRUE(cut.truncated);

    QueryResult none = query(sql, 0);
    EXPECT_EQ(none.columns, (QStringList{u"id"_s, u"text"_s}));
    EXPECT_TRUE(none.rows.empty());
    EXPECT_TRUE(none.truncated);

    QueryResult empty = query(u"SELECT id, text FROM capture WHERE id < 0"_s);
    EXPECT_EQ(empty.columns, (QStringList{u"id"_s, u"text"_s}));
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_FALSE(empty.truncated);
}

TEST_F(SqlConsoleTest, RefusesEverythingButOneRead)
{
    insert(captureAt(at(0), u"keep me"_s));
    const QString attached = folder() + u"/attached.db"_s;
    const QString readOnly = QString::fromLatin1(SqlConsole::kReadOnlyMessage);
    struct Case {
        QString sql;
        int code;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {u"DELETE FROM capture"_s, SQLITE_AUTH, readOnly},
        {u"INSERT INTO capture (capturedAt, bundleID, appName, source, textHash, text) "
         "VALUES ('2025-01-01 00:00:00.000', 'a', 'a', 'ax', 0, 'x')"_s,
         SQLITE_AUTH, readOnly},
        {u"UPDATE capture SET text = 'x'"_s, SQLITE_AUTH, readOnly},
        {u"CREATE TABLE t (x)"_s, SQLITE_AUTH, readOnly},
        {u"ATTACH '"_s + attached + u"' AS x"_s, SQLITE_AUTH, readOnly},
        {u"ATTACH '"_s + attached + u"' AS x KEY ''"_s, SQLITE_AUTH, readOnly},
        {u"DETACH main"_s, SQLITE_AUTH, readOnly},
        {u"PRAGMA key = 'guess'"_s, SQLITE_AUTH, readOnly},
        {u"PRAGMA rekey = 'new'"_s, SQLITE_AUTH, readOnly},
        {u"PRAGMA query_only = 0"_s, SQLITE_AUTH, readOnly},
        {u"PRAGMA query_only = false"_s, SQLITE_AUTH, readOnly},
        {u"PRAGMA cipher_version"_s, SQLITE_AUTH, std::nullopt},
        {u"PRAGMA cipher_settings"_s, SQLITE_AUTH, std::nullopt},
        {u"PRAGMA journal_mode = DELETE"_s, SQLITE_AUTH, readOnly},
        {u"SELECT load_extension('libx')"_s, SQLITE_AUTH, std::nullopt},
        {u"SELECT sqlcipher_export('main')"_s, SQLITE_AUTH, std::nullopt},
        {u"BEGIN"_s, SQLITE_AUTH, readOnly},
        {u"VACUUM"_s, SQLITE_AUTH, readOnly},
        {u"SELECT 1; SELECT 2"_s, SQLITE_ERROR, std::nullopt},
        {u"SELECT 1; DELETE FROM capture"_s, SQLITE_ERROR, std::nullopt},
        {u"DELETE FROM capture; SELECT 1"_s, SQLITE_AUTH, readOnly},
        {u"SELEC 1"_s, SQLITE_ERROR, std::nullopt},
        {u""_s, SQLITE_MISUSE, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        const std::optional<DatabaseError> error = refusal(c.sql);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code) << error->message().toStdString();
        if (c.message) {
            EXPECT_EQ(error->message(), *c.message);
        }
    }
    EXPECT_FALSE(QFile::exists(attached));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::NoDotAndDotDot).filter(u"attached"_s), QStringList());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM capture"), 1);
    // query_only was never switched off: the console still refuses a write.
    EXPECT_EQ(query(u"PRAGMA query_only"_s).rows, (std::vector<QStringList>{{u"1"_s}}));
}

TEST_F(SqlConsoleTest, AllowsReadsSchemaPragmasAndFullTextSearch)
{
    insert(captureAt(at(0), u"the quarterly budget"_s));
    const QString allowed[] = {
        u"SELECT 1;"_s,
        u"SELECT 1; -- trailing comment"_s,
        u"  SELECT 1 ;  ; "_s,
        u"PRAGMA table_info(capture)"_s,
        u"SELECT name FROM pragma_table_info('capture')"_s,
        u"PRAGMA query_only"_s,
        u"SELECT rowid FROM capture_ft WHERE capture_ft MATCH 'budget'"_s,
        u"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 5) SELECT count(*) FROM r"_s,
        u"SELECT tavrik_lower('İSTANBUL')"_s,
    };
    for (const QString& sql : allowed) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_NO_THROW(query(sql));
    }
    EXPECT_EQ(query(u"SELECT rowid FROM capture_ft WHERE capture_ft MATCH 'budget'"_s).rows.size(), 1u);
}

TEST_F(SqlConsoleTest, RunawayQueryIsStoppedAtItsDeadline)
{
    SteppingClock clock;
    try {
        db().statistics().runReadOnlyQuery(u"WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT count(*) FROM r"_s, 500,
                                           clock);
        FAIL() << "an endless statement returned";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_INTERRUPT);
    }
    // The deadline is ten of the clock's seconds: one read sets it, ten more pass it.
    EXPECT_EQ(clock.reads(), 1 + std::chrono::duration_cast<std::chrono::seconds>(SqlConsole::kTimeLimit).count());
    // The console is usable again, with a fresh deadline.
    EXPECT_EQ(db().statistics().runReadOnlyQuery(u"SELECT 42"_s, 1, clock).rows, (std::vector<QStringList>{{u"42"_s}}));
}

TEST_F(SqlConsoleTest, PoolReadsStopAtAQueryDeadlineOnlyWhileItLives)
{
    const std::string endless = "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT count(*) FROM r";
    SteppingClock clock;
    {
        const QueryDeadline deadline(clock, SqlConsole::kTimeLimit);
        try {
            db().read([&](Connection& reader) { return reader.queryValue<std::int64_t>(endless); });
            FAIL() << "an endless read returned";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.code(), SQLITE_INTERRUPT);
        }
        EXPECT_TRUE(deadline.passed());
    }
    // Without a deadline in scope a long read runs to its end.
    const int reads = clock.reads();
    const std::string bounded = "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r LIMIT 200000) SELECT count(*) FROM r";
    EXPECT_EQ(db().read([&](Connection& reader) { return reader.queryValue<std::int64_t>(bounded); }), 200000);
    EXPECT_EQ(clock.reads(), reads);
}

TEST_F(SqlConsoleTest, ConsoleConnectionNeedsTheKey)
{
    // Without the key the file is noise to SQLite.
    EXPECT_THROW(SqlConsole(folder() + u"/tavrik.sqlite"_s, nullptr), DatabaseError);
    // And a store that does not exist is not created by a read-only open.
    EXPECT_THROW(SqlConsole(folder() + u"/missing.sqlite"_s, nullptr), DatabaseError);
    EXPECT_FALSE(QFile::exists(folder() + u"/missing.sqlite"_s));
}

} // namespace
