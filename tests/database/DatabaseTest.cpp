#include "database/Database.h"

#include "DatabaseTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/stat.h>

using namespace tavrik;
using tavrik::testing::randomKey;
using tavrik::testing::sha256OfFile;

namespace {

struct ProbeResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// The probe opens the file in its own process, reading the key from stdin.
ProbeResult runProbe(const QString& path, const QString& table, const SecureBytes* key)
{
    QProcess probe;
    QStringList arguments{path, table};
    if (!key)
        arguments << QStringLiteral("--no-key");
    probe.start(QStringLiteral(TAVRIK_DATABASE_PROBE), arguments);
    if (!probe.waitForStarted())
        return {};
    if (key)
        probe.write(reinterpret_cast<const char*>(key->data()), qint64(key->size()));
    probe.closeWriteChannel();
    probe.waitForFinished();
    return {probe.exitCode(), QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(probe.readAllStandardError()).trimmed()};
}

// A plain SQLite handle without a key, for making and reading unencrypted files.
struct PlainDb {
    explicit PlainDb(const QString& path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    ~PlainDb() { sqlite3_close(db); }
    int exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(db)); }
    sqlite3* db = nullptr;
};

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QString::fromLatin1(Database::kFileName));
        m_key = randomKey();
    }

    std::int64_t countRows(Database& db, const char* table)
    {
        const std::string sql = std::string("SELECT count(*) FROM \"") + table + "\"";
        return db.read([&](Connection& c) { return *c.queryValue<std::int64_t>(sql); });
    }

    QTemporaryDir m_dir;
    QString m_path;
    SecureBytes m_key;
};

TEST_F(DatabaseTest, NewStoreIsEncryptedAndOpensOnlyWithItsKeyAppliedTheSameWay)
{
    {
        Database db(m_path, m_key);
        EXPECT_EQ(db.read([](Connection& c) { return Migrator::appliedIdentifiers(c); }), Database::migrator().identifiers());
        db.write([](Connection& c) {
            c.execute("INSERT INTO capture (capturedAt, bundleID, appName, source, textHash, text) VALUES "
                      "('2024-03-01 10:00:00.000', 'org.example.app', 'Example', 'ax', 1, 'secret words')");
        });
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(m_path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_FALSE(Database::isPlaintextFile(m_path));
    QFile raw(m_path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_FALSE(bytes.contains("secret words"));
    EXPECT_FALSE(bytes.contains("CREATE TABLE"));

    const ProbeResult keyed = runProbe(m_path, QStringLiteral("capture"), &m_key);
    EXPECT_EQ(keyed.exitCode, 0) << keyed.err.toStdString();
    EXPECT_EQ(keyed.out, QStringLiteral("1"));

    const ProbeResult plain = runProbe(m_path, QStringLiteral("capture"), nullptr);
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_EQ(plain.err, QStringLiteral("file is not a database"));

    const SecureBytes hexText =
        SecureBytes::fromByteArray(QByteArray(reinterpret_cast<const char*>(m_key.data()), qsizetype(m_key.size())).toHex());
    const ProbeResult hexKey = runProbe(m_path, QStringLiteral("capture"), &hexText);
    EXPECT_EQ(hexKey.exitCode, 1) << "the key must be the raw bytes, not their hexadecimal text";
}

TEST_F(DatabaseTest, AnotherKeyOrNoKeyGivesWrongKeyAndChangesNothing)
{
    {
        Database db(m_path, m_key);
    }
    const QStringList filesBefore = filesIn(m_dir.path());
    const QByteArray before = sha256OfFile(m_path);

    for (const bool withKey : {true, false}) {
        SCOPED_TRACE(withKey ? "other key" : "no key");
        try {
            Database db(m_path, withKey ? std::optional<SecureBytes>(randomKey()) : std::nullopt);
            ADD_FAILURE() << "opened";
        } catch (const Database::OpenError& error) {
            EXPECT_EQ(error.kind(), Database::OpenError::wrongKeyOrCorrupt);
        }
        EXPECT_EQ(sha256OfFile(m_path), before);
        EXPECT_EQ(filesIn(m_dir.path()), filesBefore);
    }

    Database again(m_path, m_key);
    EXPECT_EQ(countRows(again, "capture"), 0);
}

TEST_F(DatabaseTest, ShortOrForeignFileIsNotPlaintextAndGivesWrongKey)
{
    const QByteArray contents[] = {QByteArray("SQLite format"), QByteArray(4096, 'x')};
    for (const QByteArray& content : contents) {
        SCOPED_TRACE(content.left(16).toStdString());
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_FALSE(Database::isPlaintextFile(m_path));
        const QByteArray before = sha256OfFile(m_path);
        EXPECT_THROW({ Database opened(m_path, m_key); }, Database::OpenError);
        EXPECT_EQ(sha256OfFile(m_path), before);
    }
    EXPECT_FALSE(Database::isPlaintextFile(m_dir.filePath("missing")));
}

TEST_F(DatabaseTest, PlaintextStoreWithRowsInItsWalIsConvertedWhole)
{
    {
        PlainDb plain(m_path);
        // Keep the rows in the -wal file: no automatic and no closing checkpoint.
        sqlite3_db_config(plain.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        ASSERT_EQ(plain.exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"), SQLITE_OK);
        ASSERT_EQ(plain.exec("CREATE TABLE legacy (id INTEGER PRIMARY KEY, words TEXT);"
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
                             "INSERT INTO legacy (words) SELECT 'row ' || i FROM n;"),
                  SQLITE_OK)
            << plain.error().toStdString();
    }
    ASSERT_TRUE(Database::isPlaintextFile(m_path));
    ASSERT_GT(QFileInfo(m_path + "-wal").size(), 0) << "the rows were meant to be in the -wal file";

    {
        Database db(m_path, m_key);
        EXPECT_EQ(countRows(db, "legacy"), 120);
        EXPECT_EQ(db.read([](Connection& c) { return *c.queryValue<QString>("SELECT words FROM legacy WHERE id = 120"); }),
                  QStringLiteral("row 120"));
        EXPECT_EQ(countRows(db, "capture"), 0); // migrated after the conversion
    }
    EXPECT_FALSE(Database::isPlaintextFile(m_path));
    for (const QString& name : filesIn(m_dir.path()))
        EXPECT_FALSE(name.startsWith("plaintext-")) << name.toStdString();
    const ProbeResult keyed = runProbe(m_path, QStringLiteral("legacy"), &m_key);
    EXPECT_EQ(keyed.out, QStringLiteral("120")) << keyed.err.toStdString();
}

TEST_F(DatabaseTest, FailedConversionReportsItsErrorAndPutsThePlaintextBack)
{
    {
        PlainDb plain(m_path);
        ASSERT_EQ(plain.exec("CREATE TABLE legacy (id INTEGER PRIMARY KEY, words TEXT);"
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                             "INSERT INTO legacy (words) SELECT printf('%.200c', 'x') FROM n;"),
                  SQLITE_OK);
    }
    // Torn: the header promises pages that are no longer there.
    ASSERT_TRUE(QFile::resize(m_path, 3 * 4096));
    ASSERT_TRUE(Database::isPlaintextFile(m_path));
    const QByteArray before = sha256OfFile(m_path);

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            Database db(m_path, m_key);
            ADD_FAILURE() << "a torn plaintext store was opened";
        } catch (const Database::OpenError&) {
            ADD_FAILURE() << "the conversion's error was replaced by wrongKeyOrCorrupt";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.code(), SQLITE_CORRUPT) << error.what();
        }
        EXPECT_EQ(filesIn(m_dir.path()), QStringList{QString::fromLatin1(Database::kFileName)})
            << "a plaintext- copy or an encrypted half-file was left behind";
        EXPECT_EQ(sha256OfFile(m_path), before);
    }
}

} // namespace
