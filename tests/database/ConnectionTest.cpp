#include "database/Connection.h"
#include "database/TextSource.h"
#include "database/Transaction.h"

#include "DatabaseTestSupport.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <limits>

using namespace tavrik;
using tavrik::testing::randomKey;
using tavrik::testing::utc;

namespace {

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_key = randomKey();
        Connection::Options options;
        options.key = &m_key;
        m_db = std::make_unique<Connection>(m_dir.filePath("store.sqlite"), options);
        m_db->executeScript("CREATE TABLE anything (v); CREATE TABLE item (id INTEGER PRIMARY KEY, name TEXT UNIQUE)");
    }

    // Binds `value`, stores it in an untyped column and reports how SQLite holds it.
    template <class T>
    std::pair<QString, QString> store(const T& value)
    {
        m_db->execute("DELETE FROM anything");
        m_db->execute("INSERT INTO anything (v) VALUES (?)", value);
        Statement select = m_db->prepare("SELECT typeof(v) AS type, quote(v) AS quoted FROM anything");
        EXPECT_TRUE(select.step());
        return {select.get<QString>("type"), select.get<QString>("quoted")};
    }

    template <class T>
    T readBack()
    {
        Statement select = m_db->prepare("SELECT v FROM anything");
        EXPECT_TRUE(select.step());
        return select.get<T>("v");
    }

    QTemporaryDir m_dir;
    SecureBytes m_key;
    std::unique_ptr<Connection> m_db;
};

TEST_F(ConnectionTest, ValuesAreBoundAndReadInTheirStoredForms)
{
    const auto check = [this](const auto& value, const char* type, const char* quoted) {
        using T = std::decay_t<decltype(value)>;
        SCOPED_TRACE(quoted);
        const auto [storedType, storedText] = store(value);
        EXPECT_EQ(storedType, QString::fromLatin1(type));
        EXPECT_EQ(storedText, QString::fromUtf8(quoted));
        EXPECT_EQ(readBack<T>(), value);
    };
    check(std::numeric_limits<std::int64_t>::max(), "integer", "9223372036854775807");
    check(std::numeric_limits<std::int64_t>::min(), "integer", "-9223372036854775808");
    check(-5, "integer", "-5");
    check(1.5, "real", "1.5");
    check(true, "integer", "1");
    check(false, "integer", "0");
    check(QStringLiteral("çağ ✓ \u0130"), "text", "'çağ ✓ İ'");
    check(QString(), "text", "''");
    check(QByteArray("a\0b", 3), "blob", "X'610062'");
    check(QByteArray(""), "blob", "X''");
    check(utc("2024-02-29 23:59:59.123"), "text", "'2024-02-29 23:59:59.123'");
    // Another offset is written as the same instant in UTC.
    check(QDateTime(QDate(2024, 3, 1), QTime(1, 30, 0, 7), QTimeZone(3 * 3600)), "text", "'2024-02-29 22:30:00.007'");
    check(TextSource::accessibility, "text", "'ax'");
    check(TextSource::clipboard, "text", "'clipboard'");
    check(std::optional<std::int64_t>(), "null", "NULL");
    check(std::optional<QString>(QStringLiteral("x")), "text", "'x'");
    check(std::optional<QDateTime>(), "null", "NULL");

    EXPECT_EQ(store(std::string_view("utf-8 ü")).second, QStringLiteral("'utf-8 ü'"));
    EXPECT_EQ(store(std::nullopt).first, QStringLiteral("null"));
}

TEST_F(ConnectionTest, StrictReadsRejectWhatTheFieldCannotHold)
{
    struct Case {
        const char* sql;
        std::function<void(const Statement&)> read;
        int code;
    };
    const Case cases[] = {
        {"SELECT NULL AS v", [](const Statement& s) { s.get<std::int64_t>("v"); }, SQLITE_MISMATCH},
        {"SELECT NULL AS v", [](const Statement& s) { s.get<QString>("v"); }, SQLITE_MISMATCH},
        {"SELECT 'x' AS v", [](const Statement& s) { s.get<std::int64_t>("v"); }, SQLITE_MISMATCH},
        {"SELECT 1.5 AS v", [](const Statement& s) { s.get<std::int64_t>("v"); }, SQLITE_MISMATCH},
        {"SELECT 3000000000 AS v", [](const Statement& s) { s.get<int>("v"); }, SQLITE_MISMATCH},
        {"SELECT x'00' AS v", [](const Statement& s) { s.get<QString>("v"); }, SQLITE_MISMATCH},
        {"SELECT 'x' AS v", [](const Statement& s) { s.get<QByteArray>("v"); }, SQLITE_MISMATCH},
        {"SELECT '2024-02-30 10:00:00.000' AS v", [](const Statement& s) { s.get<QDateTime>("v"); }, SQLITE_MISMATCH},
        {"SELECT 1709280000 AS v", [](const Statement& s) { s.get<QDateTime>("v"); }, SQLITE_MISMATCH},
        {"SELECT 'AX' AS v", [](const Statement& s) { s.get<TextSource>("v"); }, SQLITE_MISMATCH},
        {"SELECT ' ax' AS v", [](const Statement& s) { s.get<std::optional<TextSource>>("v"); }, SQLITE_MISMATCH},
        {"SELECT 1 AS v", [](const Statement& s) { s.get<std::int64_t>("V"); }, SQLITE_RANGE},
        {"SELECT 1 AS v", [](const Statement& s) { s.get<std::int64_t>(1); }, SQLITE_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Statement statement = m_db->prepare(c.sql);
        ASSERT_TRUE(statement.step());
        try {
            c.read(statement);
            ADD_FAILURE() << "read did not fail";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.code(), c.code) << error.what();
        }
    }

    Statement nulls = m_db->prepare("SELECT NULL AS v, 2 AS w");
    ASSERT_TRUE(nulls.step());
    EXPECT_EQ(nulls.get<std::optional<std::int64_t>>("v"), std::nullopt);
    EXPECT_EQ(nulls.get<std::optional<std::int64_t>>("w"), 2);
    EXPECT_DOUBLE_EQ(nulls.get<double>("w"), 2.0); // an integer is a number too
}

TEST_F(ConnectionTest, CachedStatementsAreResetAndClearedForTheNextUser)
{
    sqlite3_stmt* first = nullptr;
    {
        Statement statement = m_db->prepare("SELECT ?1 AS v");
        first = statement.handle();
        statement.bind(1, 42);
        ASSERT_TRUE(statement.step());
        EXPECT_EQ(statement.get<int>("v"), 42);
        // Left mid-result on purpose.
    }
    Statement again = m_db->prepare("SELECT ?1 AS v");
    EXPECT_EQ(again.handle(), first);
    ASSERT_TRUE(again.step());
    EXPECT_TRUE(again.isNull("v")) << "the previous binding leaked into the next use";
}

TEST_F(ConnectionTest, NestedUseOfTheSameSqlGetsItsOwnStatement)
{
    m_db->execute("INSERT INTO item (name) VALUES ('a'), ('b'), ('c')");
    const char* sql = "SELECT name FROM item WHERE id >= ? ORDER BY id";
    Statement outer = m_db->prepare(sql);
    outer.bind(1, 1);
    QStringList pairs;
    while (outer.step()) {
        Statement inner = m_db->prepare(sql);
        EXPECT_NE(inner.handle(), outer.handle());
        inner.bind(1, 3);
        ASSERT_TRUE(inner.step());
        pairs << outer.get<QString>("name") + inner.get<QString>("name");
    }
    EXPECT_EQ(pairs, (QStringList{"ac", "bc", "cc"}));
}

TEST_F(ConnectionTest, ErrorsCarryPrimaryAndExtendedCodes)
{
    m_db->execute("INSERT INTO item (name) VALUES (?)", QStringLiteral("a"));
    try {
        m_db->execute("INSERT INTO item (name) VALUES (?)", QStringLiteral("a"));
        FAIL() << "duplicate accepted";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_CONSTRAINT);
        EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_UNIQUE);
        EXPECT_TRUE(error.message().contains("UNIQUE constraint failed: item.name")) << error.what();
    }
    try {
        m_db->prepare("SELEC 1");
        FAIL() << "syntax error accepted";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_ERROR);
    }
    EXPECT_THROW(m_db->prepare("SELECT 1; DELETE FROM item"), DatabaseError);
    EXPECT_EQ(m_db->queryValue<std::int64_t>("SELECT count(*) FROM item"), 1);
}

TEST_F(ConnectionTest, LowerFunctionFollowsUnicodeWithoutLocale)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("NASIL"), QStringLiteral("nasil")}, // I -> i, never a dotless i
        {QStringLiteral("ÇAĞRI ÖZÜ"), QStringLiteral("çağri özü")}, // no Turkish locale rule either
        {QStringLiteral("\u0130stanbul"), QStringLiteral("i\u0307stanbul")}, // full mapping of capital dotted I
        {QStringLiteral("ΣΟΦΙΑ Error"), QStringLiteral("σοφια error")},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input.toStdString());
        EXPECT_EQ(m_db->queryValue<QString>("SELECT tavrik_lower(?)", input), expected);
    }
    const auto lowerNull = m_db->queryValue<std::optional<QString>>("SELECT tavrik_lower(NULL)");
    ASSERT_TRUE(lowerNull.has_value());
    EXPECT_FALSE(lowerNull->has_value());
}

TEST_F(ConnectionTest, TransactionRollsBackWhenLeftUncommitted)
{
    try {
        Transaction transaction(*m_db);
        m_db->execute("INSERT INTO item (name) VALUES ('gone')");
        throw std::runtime_error("abandon");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(m_db->inTransaction());
    EXPECT_EQ(m_db->queryValue<std::int64_t>("SELECT count(*) FROM item"), 0);

    Transaction transaction(*m_db);
    m_db->execute("INSERT INTO item (name) VALUES ('kept')");
    transaction.commit();
    EXPECT_EQ(m_db->queryValue<std::int64_t>("SELECT count(*) FROM item"), 1);
}

TEST_F(ConnectionTest, ConnectionIsConfiguredForTheStore)
{
    EXPECT_EQ(m_db->queryValue<int>("PRAGMA foreign_keys"), 1);
    EXPECT_EQ(m_db->queryValue<QString>("PRAGMA journal_mode"), QStringLiteral("wal"));
    EXPECT_EQ(m_db->queryValue<int>("PRAGMA synchronous"), 1); // NORMAL
    EXPECT_EQ(m_db->queryValue<int>("PRAGMA recursive_triggers"), 0);
}

} // namespace
