-- index askHistory_on_askedAt on askHistory
CREATE INDEX "askHistory_on_askedAt" ON "askHistory"("askedAt");

-- index capture_context_on_capturedAt on capture
CREATE INDEX "capture_context_on_capturedAt" ON "capture"("capturedAt", "bundleID", "appName", "windowTitle", "url") WHERE "source" != 'clipboard' AND "displayID" = 0;

-- index capture_on_appName on capture
CREATE INDEX "capture_on_appName" ON "capture"("appName");

-- index capture_on_capturedAt on capture
CREATE INDEX "capture_on_capturedAt" ON "capture"("capturedAt");

-- index capture_report_on_capturedAt on capture
CREATE INDEX "capture_report_on_capturedAt" ON "capture"("capturedAt", "source", "displayID", "bundleID", "appName");

-- index capture_timeline_on_displayID_capturedAt on capture
CREATE INDEX "capture_timeline_on_displayID_capturedAt" ON "capture"("displayID", "capturedAt", "bundleID", "segmentID") WHERE "segmentID" IS NOT NULL;

-- index commitment_on_meetingID on commitment
CREATE INDEX "commitment_on_meetingID" ON "commitment"("meetingID");

-- index embedding_on_model on embedding
CREATE INDEX "embedding_on_model" ON "embedding"("model");

-- index index_capture_on_bundleID_windowTitle_capturedAt on capture
CREATE INDEX "index_capture_on_bundleID_windowTitle_capturedAt" ON "capture"("bundleID", "windowTitle", "capturedAt");

-- index index_capture_on_displayID_capturedAt on capture
CREATE INDEX "index_capture_on_displayID_capturedAt" ON "capture"("displayID", "capturedAt");

-- index index_capture_on_pinned on capture
CREATE INDEX "index_capture_on_pinned" ON "capture"("pinned");

-- index index_capture_on_segmentID on capture
CREATE INDEX "index_capture_on_segmentID" ON "capture"("segmentID");

-- index meeting_on_startedAt on meeting
CREATE INDEX "meeting_on_startedAt" ON "meeting"("startedAt");

-- index seenError_on_lastSeenAt on seenError
CREATE INDEX "seenError_on_lastSeenAt" ON "seenError"("lastSeenAt");

-- index segment_on_startedAt on segment
CREATE INDEX "segment_on_startedAt" ON "segment"("startedAt");

-- index sqlite_autoindex_activityBlock_1 on activityBlock
(automatic);

-- index sqlite_autoindex_digestRewrite_1 on digestRewrite
(automatic);

-- index sqlite_autoindex_digest_1 on digest
(automatic);

-- index sqlite_autoindex_indexedFile_1 on indexedFile
(automatic);

-- index sqlite_autoindex_migration_history_1 on migration_history
(automatic);

-- index sqlite_autoindex_profileNote_1 on profileNote
(automatic);

-- index sqlite_autoindex_seenError_1 on seenError
(automatic);

-- index sqlite_autoindex_sharedLink_1 on sharedLink
(automatic);

-- index sqlite_autoindex_speakerPrint_1 on speakerPrint
(automatic);

-- index sqlite_autoindex_voiceProfile_1 on voiceProfile
(automatic);

-- index transcript_on_at on transcript
CREATE INDEX "transcript_on_at" ON "transcript"("at");

-- index transcript_on_meetingID on transcript
CREATE INDEX "transcript_on_meetingID" ON "transcript"("meetingID");

-- index workflowRun_on_workflowID on workflowRun
CREATE INDEX "workflowRun_on_workflowID" ON "workflowRun"("workflowID");

-- table activityBlock on activityBlock
CREATE TABLE "activityBlock" (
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

-- table activitySummary on activitySummary
CREATE TABLE "activitySummary" (
    "slot" INTEGER NOT NULL,
    "displayID" INTEGER NOT NULL,
    "clipboard" BOOLEAN NOT NULL,
    "bundleID" TEXT NOT NULL,
    "appName" TEXT NOT NULL,
    "moments" INTEGER NOT NULL,
    "minID" INTEGER NOT NULL,
    "maxID" INTEGER NOT NULL,
    PRIMARY KEY ("slot", "displayID", "clipboard", "bundleID", "appName")) WITHOUT ROWID;

-- table activitySummaryFill on activitySummaryFill
CREATE TABLE "activitySummaryFill" ("through" INTEGER NOT NULL, "above" INTEGER NOT NULL);

-- table askHistory on askHistory
CREATE TABLE "askHistory" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "question" TEXT NOT NULL,
    "answer" TEXT NOT NULL,
    "askedAt" DATETIME NOT NULL);

-- table capture on capture
CREATE TABLE "capture" (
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
    "frameTime" DOUBLE, "pinned" BOOLEAN NOT NULL DEFAULT 0, "displayID" INTEGER NOT NULL DEFAULT 0, "note" TEXT);

-- table capture_ft on capture_ft
CREATE VIRTUAL TABLE "capture_ft" USING fts5("text", "windowTitle", "appName", "bundleID", "url", "note", content='capture', content_rowid='id', tokenize='unicode61 remove_diacritics 2');

-- table capture_ft_config on capture_ft_config
CREATE TABLE 'capture_ft_config'(k PRIMARY KEY, v) WITHOUT ROWID;

-- table capture_ft_data on capture_ft_data
CREATE TABLE 'capture_ft_data'(id INTEGER PRIMARY KEY, block BLOB);

-- table capture_ft_docsize on capture_ft_docsize
CREATE TABLE 'capture_ft_docsize'(id INTEGER PRIMARY KEY, sz BLOB);

-- table capture_ft_idx on capture_ft_idx
CREATE TABLE 'capture_ft_idx'(segid, term, pgno, PRIMARY KEY(segid, term)) WITHOUT ROWID;

-- table commitment on commitment
CREATE TABLE "commitment" (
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

-- table customTool on customTool
CREATE TABLE "customTool" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "name" TEXT NOT NULL,
    "description" TEXT NOT NULL DEFAULT '',
    "prompt" TEXT NOT NULL,
    "lookbackHours" INTEGER NOT NULL DEFAULT 24,
    "createdAt" DATETIME NOT NULL);

-- table digest on digest
CREATE TABLE "digest" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "day" DATETIME NOT NULL UNIQUE,
    "headline" TEXT NOT NULL,
    "summary" TEXT NOT NULL,
    "highlights" TEXT NOT NULL DEFAULT '',
    "generatedAt" DATETIME NOT NULL);

-- table digestRewrite on digestRewrite
CREATE TABLE "digestRewrite" (
    "day" DATETIME PRIMARY KEY NOT NULL,
    "waitsFor" TEXT);

-- table embedding on embedding
CREATE TABLE "embedding" (
    "captureID" INTEGER PRIMARY KEY NOT NULL REFERENCES "capture"("id") ON DELETE CASCADE,
    "model" TEXT NOT NULL,
    "scale" DOUBLE NOT NULL,
    "vector" BLOB NOT NULL);

-- table file_ft on file_ft
CREATE VIRTUAL TABLE "file_ft" USING fts5("name", "text", content='indexedFile', content_rowid='id', tokenize='unicode61 remove_diacritics 2');

-- table file_ft_config on file_ft_config
CREATE TABLE 'file_ft_config'(k PRIMARY KEY, v) WITHOUT ROWID;

-- table file_ft_data on file_ft_data
CREATE TABLE 'file_ft_data'(id INTEGER PRIMARY KEY, block BLOB);

-- table file_ft_docsize on file_ft_docsize
CREATE TABLE 'file_ft_docsize'(id INTEGER PRIMARY KEY, sz BLOB);

-- table file_ft_idx on file_ft_idx
CREATE TABLE 'file_ft_idx'(segid, term, pgno, PRIMARY KEY(segid, term)) WITHOUT ROWID;

-- table indexedFile on indexedFile
CREATE TABLE "indexedFile" (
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

-- table meeting on meeting
CREATE TABLE "meeting" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "startedAt" DATETIME NOT NULL,
    "endedAt" DATETIME,
    "title" TEXT NOT NULL DEFAULT '',
    "language" TEXT NOT NULL DEFAULT 'en-US',
    "summary" TEXT,
    "decisions" TEXT,
    "actionItems" TEXT, "audioPath" TEXT, "audioBytes" INTEGER, "speakerNames" TEXT, "userNotes" TEXT, "template" TEXT);

-- table migration_history on migration_history
CREATE TABLE "migration_history" ("identifier" TEXT NOT NULL PRIMARY KEY);

-- table profileNote on profileNote
CREATE TABLE "profileNote" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "text" TEXT NOT NULL UNIQUE,
    "createdAt" DATETIME NOT NULL,
    "source" TEXT NOT NULL DEFAULT '');

-- table recording on recording
CREATE TABLE "recording" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "title" TEXT NOT NULL DEFAULT '',
    "path" TEXT NOT NULL,
    "duration" DOUBLE NOT NULL DEFAULT 0,
    "bytes" INTEGER NOT NULL DEFAULT 0,
    "slug" TEXT,
    "createdAt" DATETIME NOT NULL);

-- table seenError on seenError
CREATE TABLE "seenError" (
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

-- table segment on segment
CREATE TABLE "segment" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "startedAt" DATETIME NOT NULL,
    "endedAt" DATETIME,
    "path" TEXT NOT NULL,
    "width" INTEGER NOT NULL,
    "height" INTEGER NOT NULL,
    "frameCount" INTEGER NOT NULL DEFAULT 0,
    "bytes" INTEGER NOT NULL DEFAULT 0, "encrypted" BOOLEAN NOT NULL DEFAULT 0, "displayID" INTEGER NOT NULL DEFAULT 0);

-- table sharedLink on sharedLink
CREATE TABLE "sharedLink" (
    "slug" TEXT PRIMARY KEY,
    "kind" TEXT NOT NULL,
    "title" TEXT NOT NULL DEFAULT '',
    "url" TEXT NOT NULL,
    "deleteToken" TEXT NOT NULL,
    "meetingID" INTEGER,
    "createdAt" DATETIME NOT NULL);

-- table skill on skill
CREATE TABLE "skill" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "name" TEXT NOT NULL,
    "description" TEXT NOT NULL DEFAULT '',
    "body" TEXT NOT NULL,
    "apps" TEXT NOT NULL DEFAULT '',
    "sourceStart" DATETIME NOT NULL,
    "sourceEnd" DATETIME NOT NULL,
    "createdAt" DATETIME NOT NULL,
    "updatedAt" DATETIME NOT NULL);

-- table speakerPrint on speakerPrint
CREATE TABLE "speakerPrint" (
    "meetingID" INTEGER NOT NULL REFERENCES "meeting"("id") ON DELETE CASCADE,
    "speaker" TEXT NOT NULL,
    "vector" BLOB NOT NULL,
    "count" INTEGER NOT NULL,
    PRIMARY KEY ("meetingID", "speaker"));

-- table sqlite_sequence on sqlite_sequence
CREATE TABLE sqlite_sequence(name,seq);

-- table transcript on transcript
CREATE TABLE "transcript" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "meetingID" INTEGER NOT NULL REFERENCES "meeting"("id") ON DELETE CASCADE,
    "at" DATETIME NOT NULL,
    "endAt" DATETIME NOT NULL,
    "speaker" TEXT NOT NULL,
    "text" TEXT NOT NULL);

-- table transcriptEmbedding on transcriptEmbedding
CREATE TABLE "transcriptEmbedding" (
    "transcriptID" INTEGER PRIMARY KEY NOT NULL REFERENCES "transcript"("id") ON DELETE CASCADE,
    "model" TEXT NOT NULL,
    "scale" DOUBLE NOT NULL,
    "vector" BLOB NOT NULL);

-- table transcript_ft on transcript_ft
CREATE VIRTUAL TABLE "transcript_ft" USING fts5("text", content='transcript', content_rowid='id', tokenize='unicode61 remove_diacritics 2');

-- table transcript_ft_config on transcript_ft_config
CREATE TABLE 'transcript_ft_config'(k PRIMARY KEY, v) WITHOUT ROWID;

-- table transcript_ft_data on transcript_ft_data
CREATE TABLE 'transcript_ft_data'(id INTEGER PRIMARY KEY, block BLOB);

-- table transcript_ft_docsize on transcript_ft_docsize
CREATE TABLE 'transcript_ft_docsize'(id INTEGER PRIMARY KEY, sz BLOB);

-- table transcript_ft_idx on transcript_ft_idx
CREATE TABLE 'transcript_ft_idx'(segid, term, pgno, PRIMARY KEY(segid, term)) WITHOUT ROWID;

-- table userRules on userRules
CREATE TABLE "userRules" (
    "id" INTEGER PRIMARY KEY NOT NULL,
    "text" TEXT NOT NULL,
    "updatedAt" DATETIME NOT NULL);

-- table voiceProfile on voiceProfile
CREATE TABLE "voiceProfile" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "name" TEXT NOT NULL UNIQUE ON CONFLICT REPLACE COLLATE NOCASE,
    "vector" BLOB NOT NULL,
    "meetings" INTEGER NOT NULL,
    "updatedAt" DATETIME NOT NULL);

-- table workflow on workflow
CREATE TABLE "workflow" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "name" TEXT NOT NULL,
    "prompt" TEXT NOT NULL,
    "schedule" TEXT NOT NULL,
    "hour" INTEGER NOT NULL DEFAULT 8,
    "weekday" INTEGER NOT NULL DEFAULT 2,
    "enabled" BOOLEAN NOT NULL DEFAULT 1,
    "lastRunAt" DATETIME,
    "createdAt" DATETIME NOT NULL, "trigger" TEXT NOT NULL DEFAULT 'schedule', "triggerValue" TEXT, "lookbackHours" INTEGER NOT NULL DEFAULT 0, "saveToNotes" BOOLEAN NOT NULL DEFAULT 0, "notify" BOOLEAN NOT NULL DEFAULT 1, "sendTo" TEXT);

-- table workflowRun on workflowRun
CREATE TABLE "workflowRun" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
    "workflowID" INTEGER NOT NULL REFERENCES "workflow"("id") ON DELETE CASCADE,
    "ranAt" DATETIME NOT NULL,
    "periodStart" DATETIME NOT NULL,
    "periodEnd" DATETIME NOT NULL,
    "output" TEXT NOT NULL, "trigger" TEXT NOT NULL DEFAULT '', "steps" TEXT NOT NULL DEFAULT '[]', "status" TEXT NOT NULL DEFAULT 'done');

-- trigger __capture_ft_ad on capture
CREATE TRIGGER "__capture_ft_ad" AFTER DELETE ON "capture" BEGIN
    INSERT INTO "capture_ft"("capture_ft", rowid, "text", "windowTitle", "appName", "bundleID", "url", "note") VALUES ('delete', old."id", old."text", old."windowTitle", old."appName", old."bundleID", old."url", old."note");
END;

-- trigger __capture_ft_ai on capture
CREATE TRIGGER "__capture_ft_ai" AFTER INSERT ON "capture" BEGIN
    INSERT INTO "capture_ft"(rowid, "text", "windowTitle", "appName", "bundleID", "url", "note") VALUES (new."id", new."text", new."windowTitle", new."appName", new."bundleID", new."url", new."note");
END;

-- trigger __capture_ft_au on capture
CREATE TRIGGER "__capture_ft_au" AFTER UPDATE ON "capture" BEGIN
    INSERT INTO "capture_ft"("capture_ft", rowid, "text", "windowTitle", "appName", "bundleID", "url", "note") VALUES ('delete', old."id", old."text", old."windowTitle", old."appName", old."bundleID", old."url", old."note");
    INSERT INTO "capture_ft"(rowid, "text", "windowTitle", "appName", "bundleID", "url", "note") VALUES (new."id", new."text", new."windowTitle", new."appName", new."bundleID", new."url", new."note");
END;

-- trigger __file_ft_ad on indexedFile
CREATE TRIGGER "__file_ft_ad" AFTER DELETE ON "indexedFile" BEGIN
    INSERT INTO "file_ft"("file_ft", rowid, "name", "text") VALUES ('delete', old."id", old."name", old."text");
END;

-- trigger __file_ft_ai on indexedFile
CREATE TRIGGER "__file_ft_ai" AFTER INSERT ON "indexedFile" BEGIN
    INSERT INTO "file_ft"(rowid, "name", "text") VALUES (new."id", new."name", new."text");
END;

-- trigger __file_ft_au on indexedFile
CREATE TRIGGER "__file_ft_au" AFTER UPDATE ON "indexedFile" BEGIN
    INSERT INTO "file_ft"("file_ft", rowid, "name", "text") VALUES ('delete', old."id", old."name", old."text");
    INSERT INTO "file_ft"(rowid, "name", "text") VALUES (new."id", new."name", new."text");
END;

-- trigger __transcript_ft_ad on transcript
CREATE TRIGGER "__transcript_ft_ad" AFTER DELETE ON "transcript" BEGIN
    INSERT INTO "transcript_ft"("transcript_ft", rowid, "text") VALUES ('delete', old."id", old."text");
END;

-- trigger __transcript_ft_ai on transcript
CREATE TRIGGER "__transcript_ft_ai" AFTER INSERT ON "transcript" BEGIN
    INSERT INTO "transcript_ft"(rowid, "text") VALUES (new."id", new."text");
END;

-- trigger __transcript_ft_au on transcript
CREATE TRIGGER "__transcript_ft_au" AFTER UPDATE ON "transcript" BEGIN
    INSERT INTO "transcript_ft"("transcript_ft", rowid, "text") VALUES ('delete', old."id", old."text");
    INSERT INTO "transcript_ft"(rowid, "text") VALUES (new."id", new."text");
END;

-- trigger activitySummary_afterDelete on capture
CREATE TRIGGER "activitySummary_afterDelete" AFTER DELETE ON "capture" WHEN NOT EXISTS (SELECT 1 FROM "activitySummaryFill" WHERE OLD."id" > "through" AND OLD."id" <= "above") BEGIN
    UPDATE "activitySummary" SET "moments" = "moments" - 1 WHERE "slot" = IFNULL(CAST(strftime('%s', OLD."capturedAt") AS INTEGER) / 900, -1) AND "displayID" = OLD."displayID" AND "clipboard" = (OLD."source" = 'clipboard') AND "bundleID" = OLD."bundleID" AND "appName" = OLD."appName";
    DELETE FROM "activitySummary" WHERE "slot" = IFNULL(CAST(strftime('%s', OLD."capturedAt") AS INTEGER) / 900, -1) AND "displayID" = OLD."displayID" AND "clipboard" = (OLD."source" = 'clipboard') AND "bundleID" = OLD."bundleID" AND "appName" = OLD."appName" AND "moments" <= 0;
END;

-- trigger activitySummary_afterInsert on capture
CREATE TRIGGER "activitySummary_afterInsert" AFTER INSERT ON "capture" WHEN NOT EXISTS (SELECT 1 FROM "activitySummaryFill" WHERE NEW."id" > "through" AND NEW."id" <= "above") BEGIN
    INSERT INTO "activitySummary" VALUES (IFNULL(CAST(strftime('%s', NEW."capturedAt") AS INTEGER) / 900, -1), NEW."displayID", NEW."source" = 'clipboard', NEW."bundleID", NEW."appName", 1, NEW."id", NEW."id")
        ON CONFLICT DO UPDATE SET "moments" = "moments" + 1, "minID" = MIN("minID", NEW."id"), "maxID" = MAX("maxID", NEW."id");
END;

-- trigger activitySummary_afterUpdate on capture
CREATE TRIGGER "activitySummary_afterUpdate" AFTER UPDATE OF "capturedAt", "source", "displayID", "bundleID", "appName" ON "capture"
WHEN NOT EXISTS (SELECT 1 FROM "activitySummaryFill" WHERE OLD."id" > "through" AND OLD."id" <= "above") BEGIN
    UPDATE "activitySummary" SET "moments" = "moments" - 1 WHERE "slot" = IFNULL(CAST(strftime('%s', OLD."capturedAt") AS INTEGER) / 900, -1) AND "displayID" = OLD."displayID" AND "clipboard" = (OLD."source" = 'clipboard') AND "bundleID" = OLD."bundleID" AND "appName" = OLD."appName";
    DELETE FROM "activitySummary" WHERE "slot" = IFNULL(CAST(strftime('%s', OLD."capturedAt") AS INTEGER) / 900, -1) AND "displayID" = OLD."displayID" AND "clipboard" = (OLD."source" = 'clipboard') AND "bundleID" = OLD."bundleID" AND "appName" = OLD."appName" AND "moments" <= 0;
    INSERT INTO "activitySummary" VALUES (IFNULL(CAST(strftime('%s', NEW."capturedAt") AS INTEGER) / 900, -1), NEW."displayID", NEW."source" = 'clipboard', NEW."bundleID", NEW."appName", 1, NEW."id", NEW."id")
        ON CONFLICT DO UPDATE SET "moments" = "moments" + 1, "minID" = MIN("minID", NEW."id"), "maxID" = MAX("maxID", NEW."id");
END;

