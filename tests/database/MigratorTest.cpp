#include "database/Database.h"
#include "database/Records.h"

#include "DatabaseTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace tavrik;
using tavrik::testing::randomKey;

namespace {

// sqlite_master in a fixed order and form; automatic indices show with no SQL.
QString schemaDump(Connection& db)
{
    Statement select = db.prepare("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
    QString dump;
    while (select.step()) {
        dump += QStringLiteral("-- %1 %2 on %3\n")
                    .arg(select.get<QString>("type"), select.get<QString>("name"), select.get<QString>("tbl_name"));
        dump += select.get<std::optional<QString>>("sql").value_or(QStringLiteral("(automatic)")) + ";\n\n";
    }
    return dump;
}

QStringList namesOf(Connection& db, const char* sql)
{
    Statement select = db.prepare(sql);
    QStringList names;
    while (select.step())
        names << select.get<QString>(0);
    return names;
}

class MigratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath("tavrik.sqlite");
        m_key = randomKey();
    }

    std::unique_ptr<Connection> open()
    {
        Connection::Options options;
        options.key = &m_key;
        return std::make_unique<Connection>(m_path, options);
    }

    static Migrator logging(const QStringList& identifiers)
    {
        Migrator migrator;
        for (const QString& identifier : identifiers) {
            migrator.registerMigration(identifier, [identifier](Connection& db) {
                db.executeScript("CREATE TABLE IF NOT EXISTS ran (identifier TEXT)");
                db.execute("INSERT INTO ran VALUES (?)", identifier);
            });
        }
        return migrator;
    }

    QTemporaryDir m_dir;
    QString m_path;
    SecureBytes m_key;
};

TEST_F(MigratorTest, RunsEachMissingMigrationOnceInRegistrationOrder)
{
    auto db = open();
    EXPECT_EQ(logging({"v2", "v10", "v1"}).migrate(*db), (QStringList{"v2", "v10", "v1"}));
    EXPECT_EQ(logging({"v2", "v10", "v1"}).migrate(*db), QStringList());
    EXPECT_EQ(logging({"v2", "v3", "v10", "v1", "v4"}).migrate(*db), (QStringList{"v3", "v4"}));
    EXPECT_EQ(namesOf(*db, "SELECT identifier FROM ran ORDER BY rowid"), (QStringList{"v2", "v10", "v1", "v3", "v4"}));
    EXPECT_EQ(Migrator::appliedIdentifiers(*db), (QStringList{"v2", "v10", "v1", "v3", "v4"}));

    // Identifiers recorded by a newer build are left alone.
    db->execute("INSERT INTO migration_history (identifier) VALUES ('v99-future')");
    EXPECT_EQ(logging({"v2", "v10", "v1", "v3", "v4"}).migrate(*db), QStringList());

    Migrator twice;
    twice.registerMigration("a", [](Connection&) {});
    EXPECT_THROW(twice.registerMigration("a", [](Connection&) {}), std::invalid_argument);
}

TEST_F(MigratorTest, FailingMigrationIsRolledBackUnrecordedAndStopsTheRun)
{
    struct Case {
        const char* name;
        Migrator::Step step;
    };
    const Case failures[] = {
        {"a failing statement",
         [](Connection& db) {
             db.executeScript("CREATE TABLE half (x); INSERT INTO half VALUES (1);");
             db.executeScript("ALTER TABLE missing ADD COLUMN y");
         }},
        {"an exception of the step",
         [](Connection& db) {
             db.executeScript("CREATE TABLE half (x)");
             throw std::runtime_error("step failed");
         }},
        {"a dangling reference",
         [](Connection& db) {
             db.executeScript("CREATE TABLE half (parent INTEGER REFERENCES parent(id)); INSERT INTO half VALUES (7);");
         }},
    };
    for (const Case& failure : failures) {
        SCOPED_TRACE(failure.name);
        QFile::remove(m_path);
        QFile::remove(m_path + "-wal");
        QFile::remove(m_path + "-shm");
        auto db = open();
        bool thirdRan = false;
        Migrator migrator;
        migrator.registerMigration("first", [](Connection& db) { db.executeScript("CREATE TABLE parent (id INTEGER PRIMARY KEY)"); });
        migrator.registerMigration("second", failure.step);
        migrator.registerMigration("third", [&](Connection&) { thirdRan = true; });

        EXPECT_ANY_THROW(migrator.migrate(*db));
        EXPECT_EQ(Migrator::appliedIdentifiers(*db), QStringList{"first"});
        EXPECT_EQ(db->queryValue<std::int64_t>("SELECT count(*) FROM sqlite_master WHERE name = 'half'"), 0);
        EXPECT_FALSE(thirdRan);
        EXPECT_FALSE(db->inTransaction());
        EXPECT_EQ(db->queryValue<int>("PRAGMA foreign_keys"), 1);
    }
}

TEST_F(MigratorTest, ForeignKeysAreSuspendedWhileAMigrationRuns)
{
    auto db = open();
    Migrator migrator;
    migrator.registerMigration("tables", [](Connection& db) {
        db.executeScript("CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                         "CREATE TABLE child (parent INTEGER REFERENCES parent(id))");
    });
    // Children written before their parent, as a table copy would: fine once the check runs.
    migrator.registerMigration("reordered copy",
                               [](Connection& db) { db.executeScript("INSERT INTO child VALUES (1); INSERT INTO parent VALUES (1);"); });
    EXPECT_NO_THROW(migrator.migrate(*db));
    EXPECT_EQ(Migrator::appliedIdentifiers(*db).size(), 2);
}

const QStringList kIdentifiers = {
    "v1",
    "v2-bundleID-in-fts",
    "v3-segments",
    "v4-encrypted-segments",
    "v5-meetings",
    "v6-digests-profile",
    "v7-meeting-audio",
    "v8-url-in-fts",
    "v9-workflows-history",
    "v10-skills",
    "v11-custom-tools",
    "v12-pinned",
    "v13-displays",
    "v14-speaker-names",
    "v16-notes",
    "v17-agents",
    "v18-voices",
    "v15-embeddings",
    "v19-rules",
    "v20-activity-blocks",
    "v21-files",
    "v22-meeting-notes",
    "v23-shared-links",
    "v24-recordings",
    "v25-seen-errors",
    "v26-commitments",
    "v27-transcript-embeddings",
    "v28-timeline-index",
    "v29-report-index",
    "v30-embedding-model-index",
    "v31-context-index",
    "v32-activity-summary",
    "v33-app-index",
    "v34-digest-rewrite",
};

QString goldenPath()
{
    return QStringLiteral(TAVRIK_DATABASE_GOLDEN_DIR "/schema.sql");
}

void expectGoldenSchema(Connection& db)
{
    const QString dump = schemaDump(db);
    if (qEnvironmentVariableIsSet("TAVRIK_UPDATE_GOLDEN")) {
        QFile out(goldenPath());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(dump.toUtf8());
    }
    QFile golden(goldenPath());
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << "missing " << goldenPath().toStdString();
    EXPECT_EQ(dump.toStdString(), QString::fromUtf8(golden.readAll()).toStdString());
}

TEST_F(MigratorTest, NewStoreHasExactlyTheSchema)
{
    EXPECT_EQ(Database::migrator().identifiers(), kIdentifiers);
    Database database(m_path, m_key);
    database.read([](Connection& db) {
        EXPECT_EQ(Migrator::appliedIdentifiers(db), kIdentifiers);
        expectGoldenSchema(db);

        QStringList tables = namesOf(db,
                                     "SELECT name FROM sqlite_master WHERE type = 'table' AND sql NOT LIKE "
                                     "'CREATE VIRTUAL%' AND name NOT LIKE 'sqlite_%' AND name NOT LIKE '%_ft_%' "
                                     "AND name != 'migration_history' ORDER BY name");
        EXPECT_EQ(tables,
                  (QStringList{"activityBlock",
                               "activitySummary",
                               "activitySummaryFill",
                               "askHistory",
                               "capture",
                               "commitment",
                               "customTool",
                               "digest",
                               "digestRewrite",
                               "embedding",
                               "indexedFile",
                               "meeting",
                               "profileNote",
                               "recording",
                               "seenError",
                               "segment",
                               "sharedLink",
                               "skill",
                               "speakerPrint",
                               "transcript",
                               "transcriptEmbedding",
                               "userRules",
                               "voiceProfile",
                               "workflow",
                               "workflowRun"}));
        EXPECT_EQ(
            namesOf(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
            (QStringList{"askHistory_on_askedAt", "capture_context_on_capturedAt", "capture_on_appName", "capture_on_capturedAt", "capture_report_on_capturedAt",
                         "capture_timeline_on_displayID_capturedAt", "commitment_on_meetingID", "embedding_on_model",
                         "index_capture_on_bundleID_windowTitle_capturedAt", "index_capture_on_displayID_capturedAt",
                         "index_capture_on_pinned", "index_capture_on_segmentID", "meeting_on_startedAt", "seenError_on_lastSeenAt",
                         "segment_on_startedAt", "transcript_on_at", "transcript_on_meetingID", "workflowRun_on_workflowID"}));
        EXPECT_EQ(namesOf(db, "SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
                  (QStringList{"__capture_ft_ad", "__capture_ft_ai", "__capture_ft_au", "__file_ft_ad", "__file_ft_ai", "__file_ft_au",
                               "__transcript_ft_ad", "__transcript_ft_ai", "__transcript_ft_au", "activitySummary_afterDelete",
                               "activitySummary_afterInsert", "activitySummary_afterUpdate"}));
        EXPECT_EQ(namesOf(db, "SELECT name FROM pragma_table_info('capture')"),
                  (QStringList{"id", "capturedAt", "bundleID", "appName", "windowTitle", "url", "source", "textHash", "text", "segmentID",
                               "frameTime", "pinned", "displayID", "note"}));
        EXPECT_EQ(db.queryValue<std::int64_t>("SELECT count(*) FROM capture_ft WHERE capture_ft MATCH 'anything'"), 0);
    });
}

// Writes done by the rest of the program, checked against the schema's promises.
TEST_F(MigratorTest, SchemaKeepsFullTextIndexAndCascadesInStep)
{
    Database database(m_path, m_key);
    database.write([](Connection& db) {
        db.executeScript(R"sql(
INSERT INTO capture (capturedAt, bundleID, appName, source, textHash, text, url)
    VALUES ('2024-03-01 10:00:00.000', 'org.example.app', 'Example', 'ocr', 1, 'Café résumé', 'https://example.org/page');
INSERT INTO embedding (captureID, model, scale, vector) VALUES (1, 'm', 1.0, x'01');
INSERT INTO meeting (startedAt) VALUES ('2024-03-01 11:00:00.000');
INSERT INTO transcript (meetingID, at, endAt, speaker, text)
    VALUES (1, '2024-03-01 11:00:01.000', '2024-03-01 11:00:02.000', 'you', 'budget review');
INSERT INTO transcriptEmbedding (transcriptID, model, scale, vector) VALUES (1, 'm', 1.0, x'01');
INSERT INTO speakerPrint (meetingID, speaker, vector, count) VALUES (1, 'you', x'01', 1);
INSERT INTO commitment (kind, text, meetingID, madeAt) VALUES ('promise', 'send it', 1, '2024-03-01 11:00:00.000');
INSERT INTO sharedLink (slug, kind, url, deleteToken, meetingID, createdAt)
    VALUES ('s1', 'meeting', 'https://share.example/s1', 't', 1, '2024-03-01 12:00:00.000');
)sql");
    });
    const auto count = [&](const char* sql) { return database.read([&](Connection& db) { return *db.queryValue<std::int64_t>(sql); }); };
    EXPECT_EQ(count("SELECT count(*) FROM capture_ft WHERE capture_ft MATCH 'cafe resume'"), 1); // diacritics removed
    EXPECT_EQ(count("SELECT count(*) FROM capture_ft WHERE capture_ft MATCH 'example'"), 1);

    database.write([](Connection& db) { db.execute("UPDATE capture SET note = 'quarterly plan' WHERE id = 1"); });
    EXPECT_EQ(count("SELECT count(*) FROM capture_ft WHERE capture_ft MATCH 'quarterly'"), 1);
    database.write([](Connection& db) { db.execute("UPDATE capture SET pinned = 1 WHERE id = 1"); });
    EXPECT_EQ(count("SELECT count(*) FROM capture_ft WHERE capture_ft MATCH 'cafe'"), 1);

    database.write([](Connection& db) {
        db.execute("DELETE FROM capture WHERE id = 1");
        db.execute("DELETE FROM meeting WHERE id = 1");
    });
    EXPECT_EQ(count("SELECT count(*) FROM capture_ft WHERE capture_ft MATCH 'cafe'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM transcript_ft WHERE transcript_ft MATCH 'budget'"), 0);
    EXPECT_EQ(count("SELECT (SELECT count(*) FROM embedding) + (SELECT count(*) FROM transcript) + "
                    "(SELECT count(*) FROM transcriptEmbedding) + (SELECT count(*) FROM speakerPrint) + "
                    "(SELECT count(*) FROM commitment)"),
              0);
    EXPECT_EQ(count("SELECT count(*) FROM sharedLink"), 1);

    // Row ids are never reused, even after the newest row was deleted.
    database.write([](Connection& db) {
        db.execute("INSERT INTO capture (capturedAt, bundleID, appName, source, textHash, text) "
                   "VALUES ('2024-03-02 10:00:00.000', 'b', 'B', 'ax', 2, 'next')");
    });
    EXPECT_EQ(count("SELECT max(id) FROM capture"), 2);
}

TEST_F(MigratorTest, StoreOfAnEarlierBuildIsUpgradedAndKeepsItsRowsSearchable)
{
    {
        auto db = open();
        const Migrator full = Database::migrator();
        Migrator earlier;
        for (std::size_t i = 0; i < 14; ++i)
            earlier.registerMigration(full.migrations()[i].identifier, full.migrations()[i].step);
        earlier.migrate(*db);
        ASSERT_EQ(Migrator::appliedIdentifiers(*db).last(), QStringLiteral("v14-speaker-names"));
        db->executeScript(R"sql(
INSERT INTO capture (capturedAt, bundleID, appName, windowTitle, url, source, textHash, text, pinned, displayID)
    VALUES ('2024-03-01 10:00:00.000', 'org.example.browser', 'Browser', 'Plans', 'https://intranet.example/quarterly',
            'ax', 1, 'first text', 0, 0);
INSERT INTO capture (capturedAt, bundleID, appName, source, textHash, text)
    VALUES ('2024-03-01 10:00:05.000', 'org.example.editor', 'Editor', 'ocr', 2, 'second text');
INSERT INTO workflow (name, prompt, schedule, createdAt) VALUES ('Daily', 'Sum up', 'daily', '2024-03-01 08:00:00.000');
INSERT INTO workflowRun (workflowID, ranAt, periodStart, periodEnd, output)
    VALUES (1, '2024-03-01 09:00:00.000', '2024-02-29 09:00:00.000', '2024-03-01 09:00:00.000', 'done it');
)sql");
    }

    Database database(m_path, m_key);
    database.read([](Connection& db) {
        EXPECT_EQ(Migrator::appliedIdentifiers(db), kIdentifiers);
        expectGoldenSchema(db);

        Statement captures = db.prepare("SELECT pinned, displayID, note FROM capture ORDER BY id");
        int rows = 0;
        while (captures.step()) {
            ++rows;
            EXPECT_FALSE(captures.get<bool>("pinned"));
            EXPECT_EQ(captures.get<int>("displayID"), 0);
            EXPECT_TRUE(captures.isNull("note"));
        }
        EXPECT_EQ(rows, 2);
        EXPECT_EQ(db.queryValue<std::int64_t>("SELECT rowid FROM capture_ft WHERE capture_ft MATCH 'quarterly'"), 1);
        EXPECT_EQ(db.queryValue<std::int64_t>("SELECT rowid FROM capture_ft WHERE capture_ft MATCH 'editor'"), 2);

        Statement workflow = db.prepare("SELECT * FROM workflow");
        ASSERT_TRUE(workflow.step());
        const auto record = readRecord<WorkflowRecord>(workflow);
        EXPECT_EQ(record.trigger, QStringLiteral("schedule"));
        EXPECT_EQ(record.lookbackHours, 0);
        EXPECT_FALSE(record.saveToNotes);
        EXPECT_TRUE(record.notify);
        EXPECT_EQ(record.triggerValue, std::nullopt);
        EXPECT_EQ(record.sendTo, std::nullopt);

        Statement run = db.prepare("SELECT * FROM workflowRun");
        ASSERT_TRUE(run.step());
        const auto runRecord = readRecord<WorkflowRun>(run);
        EXPECT_EQ(runRecord.trigger, QString());
        EXPECT_EQ(runRecord.steps, QStringLiteral("[]"));
        EXPECT_EQ(runRecord.status, QStringLiteral("done"));
    });
}

} // namespace
