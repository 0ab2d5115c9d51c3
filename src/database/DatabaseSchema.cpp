// The store's schema, reached only through these migrations, in this order. An
// identifier is written into every store that ran it, so none may ever be
// renamed, reordered or edited; a change to the schema is a new migration at
// the end. (The order is historical, not numeric: "v15-embeddings" comes after
// "v18-voices".)
#include "database/ActivitySummary.h"
#include "database/Database.h"

#include <initializer_list>
#include <string>

namespace tavrik {

namespace {

std::string quoted(const std::string& identifier)
{
    return '"' + identifier + '"';
}

std::string joined(std::initializer_list<std::string> columns, const std::string& prefix)
{
    std::string result;
    for (const std::string& column : columns) {
        if (!result.empty())
            result += ", ";
        result += prefix + quoted(column);
    }
    return result;
}

// An external-content FTS5 table over `content` (row id = content's "id"), the
// three triggers that keep it in step, and a fill from the rows already there.
void createFullTextTable(Connection& db, const std::string& table, const std::string& content, std::initializer_list<std::string> columns)
{
    const std::string ft = quoted(table);
    const std::string names = joined(columns, "");
    const std::string newValues = joined(columns, "new.");
    const std::string oldValues = joined(columns, "old.");
    const std::string insertNew = "INSERT INTO " + ft + "(rowid, " + names + ") VALUES (new.\"id\", " + newValues + ");";
    const std::string deleteOld =
        "INSERT INTO " + ft + "(" + ft + ", rowid, " + names + ") VALUES ('delete', old.\"id\", " + oldValues + ");";

    db.executeScript("CREATE VIRTUAL TABLE " + ft + " USING fts5(" + names + ", content='" + content
                     + "', content_rowid='id', tokenize='unicode61 remove_diacritics 2')");
    db.executeScript("CREATE TRIGGER " + quoted("__" + table + "_ai") + " AFTER INSERT ON " + quoted(content) + " BEGIN\n    " + insertNew
                     + "\nEND");
    db.executeScript("CREATE TRIGGER " + quoted("__" + table + "_ad") + " AFTER DELETE ON " + quoted(content) + " BEGIN\n    " + deleteOld
                     + "\nEND");
    db.executeScript("CREATE TRIGGER " + quoted("__" + table + "_au") + " AFTER UPDATE ON " + quoted(content) + " BEGIN\n    " + deleteOld
                     + "\n    " + insertNew + "\nEND");
    db.executeScript("INSERT INTO " + ft + "(" + ft + ") VALUES('rebuild')");
}

void rebuildCaptureFullText(Connection& db, std::initializer_list<std::string> columns)
{
    db.executeScript("DROP TABLE \"capture_ft\"");
    db.executeScript("DROP TRIGGER IF EXISTS \"__capture_ft_ai\"");
    db.executeScript("DROP TRIGGER IF EXISTS \"__capture_ft_ad\"");
    db.executeScript("DROP TRIGGER IF EXISTS \"__capture_ft_au\"");
    createFullTextTable(db, "capture_ft", "capture", columns);
    db.executeScript("INSERT INTO capture_ft(capture_ft) VALUES('rebuild')");
}

} // namespace

Migrator Database::migrator()
{
    Migrator migrator;

    migrator.registerMigration(QStringLiteral("v1"), [](Connection& db) {
        db.executeScript(R"sql(CREATE TABLE "capture" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "capturedAt" DATETIME NOT NULL,
    "bundleID" TEXT NOT NULL,
    "appName" TEXT NOT NULL,
    "windowTitle" TEXT NOT NULL DEFAULT '',
    "url" TEXT,
    "source" TEXT NOT NULL,
    "textHash" INTEGER NOT NULL,
    "text" TEXT NOT NULL,
    "segmentID" INTEGER,
    "frameTime" DOUBLE);
CREATE INDEX "capture_on_capturedAt" ON "capture"("capturedAt");
CREATE INDEX "index_capture_on_bundleID_windowTitle_capturedAt" ON "capture"("bundleID", "windowTitle", "capturedAt");
)sql");
        createFullTextTable(db, "capture_ft", "capture", {"text", "windowTitle", "appName"});
    });

    migrator.registerMigration(QStringLiteral("v2-bundleID-in-fts"), [](Connection& db) {
        rebuildCaptureFullText(db, {"text", "windowTitle", "appName", "bundleID"});
    });

    migrator.registerMigration(QStringLiteral("v3-segments"), [](Connection& db) {
        db.executeScript(R"sql(CREATE TABLE "segment" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "startedAt" DATETIME NOT NULL,
    "endedAt" DATETIME,
    "path" TEXT NOT NULL,
    "width" INTEGER NOT NULL,
    "height" INTEGER NOT NULL,
    "frameCount" INTEGER NOT NULL DEFAULT 0,
    "bytes" INTEGER NOT NULL DEFAULT 0);
CREATE INDEX "segment_on_startedAt" ON "segment"("startedAt");
CREATE INDEX "index_capture_on_segmentID" ON "capture"("segmentID");
)sql");
    });

    migrator.registerMigration(QStringLiteral("v4-encrypted-segments"), [](Connection& db) {
        db.executeScript(R"sql(ALTER TABLE "segment" ADD COLUMN "encrypted" BOOLEAN NOT NULL DEFAULT 0;)sql");
    });

    migrator.registerMigration(QStringLiteral("v5-meetings"), [](Connection& db) {
        db.executeScript(R"sql(CREATE TABLE "meeting" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "startedAt" DATETIME NOT NULL,
    "endedAt" DATETIME,
    "title" TEXT NOT NULL DEFAULT '',
    "language" TEXT NOT NULL DEFAULT 'en-US',
    "summary" TEXT,
    "decisions" TEXT,
    "actionItems" TEXT);
CREATE INDEX "meeting_on_startedAt" ON "meeting"("startedAt");
CREATE TABLE "transcript" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "meetingID" INTEGER NOT NULL REFERENCES "meeting"("id") ON DELETE CASCADE,
    "at" DATETIME NOT NULL,
    "endAt" DATETIME NOT NULL,
    "speaker" TEXT NOT NULL,
    "text" TEXT NOT NULL);
CREATE INDEX "transcript_on_meetingID" ON "transcript"("meetingID");
CREATE INDEX "transcript_on_at" ON "transcript"("at");
)sql");
        createFullTextTable(db, "transcript_ft", "transcript", {"text"});
    });

    migrator.registerMigration(QStringLiteral("v6-digests-profile"), [](Connection& db) {
        db.executeScript(R"sql(CREATE TABLE "digest" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "day" DATETIME NOT NULL UNIQUE,
    "headline" TEXT NOT NULL,
    "summary" TEXT NOT NULL,
    "highlights" TEXT NOT NULL DEFAULT '',
    "generatedAt" DATETIME NOT NULL);
CREATE TABLE "profileNote" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "text" TEXT NOT NULL UNIQUE,
    "createdAt" DATETIME NOT NULL,
    "source" TEXT NOT NULL DEFAULT '');
)sql");
    });

    migrator.registerMigration(QStringLiteral("v7-meeting-audio"), [](Connection& db) {
        db.executeScript(R"sql(ALTER TABLE "meeting" ADD COLUMN "audioPath" TEXT;
ALTER TABLE "meeting" ADD COLUMN "audioBytes" INTEGER;
)sql");
    });

    migrator.registerMigration(QStringLiteral("v8-url-in-fts"), [](Connection& db) {
        rebuildCaptureFullText(db, {"text", "windowTitle", "appName", "bundleID", "url"});
    });

    migrator.registerMigration(QStringLiteral("v9-workflows-history"), [](Connection& db) {
        db.executeScript(R"sql(CREATE TABLE "workflow" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "name" TEXT NOT NULL,
    "prompt" TEXT NOT NULL,
    "schedule" TEXT NOT NULL,
    "hour" INTEGER NOT NULL DEFAULT 8,
    "weekday" INTEGER NOT NULL DEFAULT 2,
    "enabled" BOOLEAN NOT NULL DEFAULT 1,
    "lastRunAt" DATETIME,
    "createdAt" DATETIME NOT NULL);
CREATE TABLE "workflowRun" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "workflowID" INTEGER NOT NULL REFERENCES "workflow"("id") ON DELETE CASCADE,
    "ranAt" DATETIME NOT NULL,
    "periodStart" DATETIME NOT NULL,
    "periodEnd" DATETIME NOT NULL,
    "output" TEXT NOT NULL);
CREATE INDEX "workflowRun_on_workflowID" ON "workflowRun"("workflowID");
CREATE TABLE "askHistory" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "question" TEXT NOT NULL,
    "answer" TEXT NOT NULL,
    "askedAt" DATETIME NOT NULL);
CREATE INDEX "askHistory_on_askedAt" ON "askHistory"("askedAt");
)sql");
    });

    migrator.registerMigration(QStringLiteral("v10-skills"), [](Connection& db) {
        db.executeScript(R"sql(CREATE TABLE "skill" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "name" TEXT NOT NULL,
    "description" TEXT NOT NULL DEFAULT '',
    "body" TEXT NOT NULL,
    "apps" TEXT NOT NULL DEFAULT '',
    "sourceStart" DATETIME NOT NULL,
    "sourceEnd" DATETIME NOT NULL,
    "createdAt" DATETIME NOT NULL,
    "updatedAt" DATETIME NOT NULL);
)sql");
    });

    migrator.registerMigration(QStringLiteral("v11-custom-tools"), [](Connection& db) {
        db.executeScript(R"sql(CREATE TABLE "customTool" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "name" TEXT NOT NULL,
    "description" TEXT NOT NULL DEFAULT '',
    "prompt" TEXT NOT NULL,
    "lookbackHours" INTEGER NOT NULL DEFAULT 24,
    "createdAt" DATETIME NOT NULL);
)sql");
    });

    migrator.registerMigration(QStringLiteral("v12-pinned"), [](Connection& db) {
        db.executeScript(R"sql(ALTER TABLE "capture" ADD COLUMN "pinned" BOOLEAN NOT NULL DEFAULT 0;
CREATE INDEX "index_capture_on_pinned" ON "capture"("pinned");
)sql");
    });

    migrator.registerMigration(QStringLiteral("v13-displays"), [](Connection& db) {
        db.executeScript(R"sql(ALTER TABLE "capture" ADD COLUMN "displayID" INTEGER NOT NULL DEFAULT 0;
ALTER TABLE "segment" ADD COLUMN "displayID" INTEGER NOT NULL DEFAULT 0;
CREATE INDEX "index_capture_on_displayID_capturedAt" ON "capture"("displayID", "capturedAt");
)sql");
    });

    migrator.registerMigration(QStringLiteral("v14-speaker-names"),
                               [](Connection& db) { db.executeScript(R"sql(ALTER TABLE "meeting" ADD COLUMN "speakerNames" TEXT;)sql"); });

    migrator.registerMigration(QStringLiteral("v16-notes"), [](Connection& db) {
        db.executeScript(R"sql(ALTER TABLE "capture" ADD COLUMN "note" TEXT;)sql");
        rebuildCaptureFullText(db, {"text", "windowTitle", "appName", "bundleID", "url", "note"});
    });

    migrator.registerMigration(QStringLiteral("v17-agents"), [](Connection& db) {
        db.executeScript(R"sql(ALTER TABLE "workflow" ADD COLUMN "trigger" TEXT NOT NULL DEFAULT 'schedule';
ALTER TABLE "workflow" ADD COLUMN "triggerValue" TEXT;
ALTER TABLE "workflow" ADD COLUMN "lookbackHours" INTEGER NOT NULL DEFAULT 0;
ALTER TABLE "workflow" ADD COLUMN "saveToNotes" BOOLEAN NOT NULL DEFAULT 0;
ALTER TABLE "workflow" ADD COLUMN "notify" BOOLEAN NOT NULL DEFAULT 1;
ALTER TABLE "workflow" ADD COLUMN "sendTo" TEXT;
ALTER TABLE "workflowRun" ADD COLUMN "trigger" TEXT NOT NULL DEFAULT '';
ALTER TABLE "workflowRun" ADD COLUMN "steps" TEXT NOT NULL DEFAULT '[]';
ALTER TABLE "workflowRun" ADD COLUMN "status" TEXT NOT NULL DEFAULT 'done';
)sql");
    });

    migrator.registerMigration(QStringLiteral("v18-voices"), [](Connection& db) {
        db.executeScript(R"sql(CREATE TABLE "speakerPrint" (
    "meetingID" INTEGER NOT NULL REFERENCES "meeting"("id") ON DELETE CASCADE,
    "speaker" TEXT NOT NULL,
    "vector" BLOB NOT NULL,
    "count" INTEGER NOT NULL,
    PRIMARY KEY ("meetingID", "speaker"));
CREATE TABLE "voiceProfile" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "name" TEXT NOT NULL UNIQUE ON CONFLICT REPLACE COLLATE NOCASE,
    "vector" BLOB NOT NULL,
    "meetings" INTEGER NOT NULL,
    "updatedAt" DATETIME NOT NULL);
)sql");
    });

    migrator.registerMigration(QStringLiteral("v15-embeddings"), [](Connection& db) {
        db.executeScript(R"sql(CREATE TABLE "embedding" (
    "captureID" INTEGER PRIMARY KEY NOT NULL REFERENCES "capture"("id") ON DELETE CASCADE,
    "model" TEXT NOT NULL,
    "scale" DOUBLE NOT NULL,
    "vector" BLOB NOT NULL);
)sql");
    });

    migrator.registerMigration(QStringLiteral("v19-rules"), [](Connection& db) {
        db.executeScript(R"sql(CREATE TABLE "userRules" (
    "id" INTEGER PRIMARY KEY NOT NULL,
    "text" TEXT NOT NULL,
    "updatedAt" DATETIME NOT NULL);
)sql");
    });

    migrator.registerMigration(QStringLiteral("v20-activity-blocks"), [](Connection& db) {
        // The UNIQUE constraint indexes "start"; no separate index is made.
        db.executeScript(R"sql(CREATE TABLE "activityBlock" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "start" DATETIME NOT NULL UNIQUE ON CONFLICT REPLACE,
    "end" DATETIME NOT NULL,
    "title" TEXT NOT NULL,
    "summary" TEXT NOT NULL,
    "project" TEXT NOT NULL DEFAULT '',
    "organizations" TEXT NOT NULL DEFAULT '',
    "apps" TEXT NOT NULL DEFAULT '',
    "moments" INTEGER NOT NULL,
    "generatedAt" DATETIME NOT NULL);
)sql");
    });

    migrator.registerMigration(QStringLiteral("v21-files"), [](Connection& db) {
        db.executeScript(R"sql(CREATE TABLE "indexedFile" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "path" TEXT NOT NULL UNIQUE ON CONFLICT REPLACE,
    "name" TEXT NOT NULL,
    "kind" TEXT NOT NULL,
    "size" INTEGER NOT NULL,
    "modifiedAt" DATETIME NOT NULL,
    "indexedAt" DATETIME NOT NULL,
    "text" TEXT NOT NULL,
    "vectorModel" TEXT,
    "scale" DOUBLE,
    "vector" BLOB);
)sql");
        createFullTextTable(db, "file_ft", "indexedFile", {"name", "text"});
    });

    migrator.registerMigration(QStringLiteral("v22-meeting-notes"), [](Connection& db) {
        db.executeScript(R"sql(ALTER TABLE "meeting" ADD COLUMN "userNotes" TEXT;
ALTER TABLE "meeting" ADD COLUMN "template" TEXT;
)sql");
    });

    migrator.registerMigration(QStringLiteral("v23-shared-links"), [](Connection& db) {
        db.executeScript(R"sql(CREATE TABLE "sharedLink" (
    "slug" TEXT PRIMARY KEY,
    "kind" TEXT NOT NULL,
    "title" TEXT NOT NULL DEFAULT '',
    "url" TEXT NOT NULL,
    "deleteToken" TEXT NOT NULL,
    "meetingID" INTEGER,
    "createdAt" DATETIME NOT NULL);
)sql");
    });

    migrator.registerMigration(QStringLiteral("v24-recordings"), [](Connection& db) {
        db.executeScript(R"sql(CREATE TABLE "recording" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "title" TEXT NOT NULL DEFAULT '',
    "path" TEXT NOT NULL,
    "duration" DOUBLE NOT NULL DEFAULT 0,
    "bytes" INTEGER NOT NULL DEFAULT 0,
    "slug" TEXT,
    "createdAt" DATETIME NOT NULL);
)sql");
    });

    migrator.registerMigration(QStringLiteral("v25-seen-errors"), [](Connection& db) {
        db.executeScript(R"sql(CREATE TABLE "seenError" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "signature" TEXT NOT NULL UNIQUE,
    "message" TEXT NOT NULL,
    "bundleID" TEXT NOT NULL,
    "appName" TEXT NOT NULL,
    "firstSeenAt" DATETIME NOT NULL,
    "lastSeenAt" DATETIME NOT NULL,
    "count" INTEGER NOT NULL DEFAULT 1,
    "lastCaptureID" INTEGER NOT NULL,
    "isOpen" BOOLEAN NOT NULL DEFAULT 1,
    "fixedAt" DATETIME,
    "fixCaptureID" INTEGER,
    "fixFromAt" DATETIME);
CREATE INDEX "seenError_on_lastSeenAt" ON "seenError"("lastSeenAt");
)sql");
    });

    migrator.registerMigration(QStringLiteral("v26-commitments"), [](Connection& db) {
        db.executeScript(R"sql(CREATE TABLE "commitment" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "kind" TEXT NOT NULL,
    "text" TEXT NOT NULL,
    "owner" TEXT,
    "dueAt" DATETIME,
    "meetingID" INTEGER NOT NULL REFERENCES "meeting"("id") ON DELETE CASCADE,
    "meetingTitle" TEXT NOT NULL DEFAULT '',
    "madeAt" DATETIME NOT NULL,
    "isDone" BOOLEAN NOT NULL DEFAULT 0,
    "doneAt" DATETIME);
CREATE INDEX "commitment_on_meetingID" ON "commitment"("meetingID");
)sql");
    });

    migrator.registerMigration(QStringLiteral("v27-transcript-embeddings"), [](Connection& db) {
        db.executeScript(R"sql(CREATE TABLE "transcriptEmbedding" (
    "transcriptID" INTEGER PRIMARY KEY NOT NULL REFERENCES "transcript"("id") ON DELETE CASCADE,
    "model" TEXT NOT NULL,
    "scale" DOUBLE NOT NULL,
    "vector" BLOB NOT NULL);
)sql");
    });

    // A day's timeline moments as one range scan: the kept frames of one
    // display in time order, carrying the bundle identifier (and the row id)
    // the moments and app runs read, so no capture row is visited.
    migrator.registerMigration(QStringLiteral("v28-timeline-index"), [](Connection& db) {
        db.executeScript(
            R"sql(CREATE INDEX "capture_timeline_on_displayID_capturedAt" ON "capture"("displayID", "capturedAt", "bundleID", "segmentID") WHERE "segmentID" IS NOT NULL;
)sql");
    });

    // The memory reports' periods as one range scan: what they count of a
    // capture (its time, source, display and app) without visiting the rows
    // and their texts.
    migrator.registerMigration(QStringLiteral("v29-report-index"), [](Connection& db) {
        db.executeScript(
            R"sql(CREATE INDEX "capture_report_on_capturedAt" ON "capture"("capturedAt", "source", "displayID", "bundleID", "appName");
)sql");
    });

    // How many captures have a vector of one model, counted in the index:
    // without it the count reads every stored vector.
    migrator.registerMigration(QStringLiteral("v30-embedding-model-index"), [](Connection& db) {
        db.executeScript(R"sql(CREATE INDEX "embedding_on_model" ON "embedding"("model");
)sql");
    });

    // A project's context reads the main display's moments of a month with
    // their app, window title and address: this index carries just those, so
    // the pass does not decrypt every capture row and its text.
    migrator.registerMigration(QStringLiteral("v31-context-index"), [](Connection& db) {
        db.executeScript(
            R"sql(CREATE INDEX "capture_context_on_capturedAt" ON "capture"("capturedAt", "bundleID", "appName", "windowTitle", "url") WHERE "source" != 'clipboard' AND "displayID" = 0;
)sql");
    });

    // Overviews of long periods count captures per quarter hour and app from
    // here; triggers keep it in step with the capture table, and a store
    // that already has captures counts them in the background.
    migrator.registerMigration(QStringLiteral("v32-activity-summary"), [](Connection& db) { activitysummary::install(db); });

    // The console's opening statement groups every capture by app: over
    // this index it is one ordered pass instead of a sort of the whole store.
    migrator.registerMigration(QStringLiteral("v33-app-index"), [](Connection& db) {
        db.executeScript(R"sql(CREATE INDEX "capture_on_appName" ON "capture"("appName");
)sql");
    });

    // Days whose digest went with moments a person deleted: the digest
    // scheduler writes them again from what is left, once no app it waits
    // for has text left on that day.
    migrator.registerMigration(QStringLiteral("v34-digest-rewrite"), [](Connection& db) {
        db.executeScript(R"sql(CREATE TABLE "digestRewrite" (
    "day" DATETIME PRIMARY KEY NOT NULL,
    "waitsFor" TEXT);
)sql");
    });

    return migrator;
}

} // namespace tavrik
