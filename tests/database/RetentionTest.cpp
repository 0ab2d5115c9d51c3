#include "DatabaseFixture.h"
#include "database/CaptureStore.h"
#include "database/EmbeddingStore.h"
#include "database/RetentionStore.h"
#include "database/SegmentStore.h"

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

class RetentionTest : public test::DatabaseFixture {
protected:
    std::int64_t segment(int startMinute, std::optional<int> endMinute, std::int64_t bytes)
    {
        const std::int64_t id = db().segments().insertSegment(at(startMinute), 10, 10, 0);
        if (endMinute)
            db().segments().finishSegment(id, at(*endMinute), 1, bytes);
        return id;
    }

    std::int64_t captureIn(std::optional<std::int64_t> segmentID, int minute, bool pinned = false)
    {
        CaptureRecord record = captureAt(at(minute), u"moment"_s);
        record.segmentID = segmentID;
        if (segmentID)
            record.frameTime = 1.5;
        const std::int64_t id = insert(record);
        if (pinned)
            db().captures().setPinned(id, true);
        return id;
    }

    QString pathOf(std::int64_t segmentID) { return db().segments().segment(segmentID)->path; }

    bool exists(std::int64_t captureID) { return db().captures().capture(captureID).has_value(); }

    void addActivityBlock(int startMinute, int endMinute)
    {
        db().write([&](Connection& w) {
            w.execute("INSERT INTO activityBlock (start, \"end\", title, summary, moments, generatedAt) "
                      "VALUES (?, ?, 't', 's', 1, ?)",
                      at(startMinute), at(endMinute), at(endMinute));
        });
    }

    void addSeenError(const QString& signature, int lastSeenMinute)
    {
        db().write([&](Connection& w) {
            w.execute("INSERT INTO seenError (signature, message, bundleID, appName, firstSeenAt, lastSeenAt, "
                      "lastCaptureID) VALUES (?, 'm', 'b', 'a', ?, ?, 1)",
                      signature, at(lastSeenMinute), at(lastSeenMinute));
        });
    }
};

} // namespace

TEST_F(RetentionTest, AgeRetentionRemovesOldRowsAndListsTheirFiles)
{
    const auto oldSegment = segment(0, 10, 1000);
    const auto openSegment = segment(0, std::nullopt, 0);
    const auto currentSegment = segment(50, 70, 500);
    const auto oldCapture = captureIn(oldSegment, 5);
    const auto pinnedOld = captureIn(oldSegment, 6, true);
    const auto atCutoff = captureIn(std::nullopt, 60);
    const auto recent = captureIn(currentSegment, 65);
    const auto endedMeeting = insertMeeting(u"old"_s, at(0), at(20), u"/data/meetings/1.m4a"_s);
    const auto runningMeeting = insertMeeting(u"running"_s, at(30), std::nullopt, u"/data/meetings/2.m4a"_s);
    insertLine(endedMeeting, at(1), u"you"_s, u"kept transcript"_s);
    addActivityBlock(0, 60); // ends exactly at the cutoff: goes
    addActivityBlock(30, 61); // stays
    addSeenError(u"old"_s, 59);
    addSeenError(u"new"_s, 60);

    const QString oldPath = pathOf(oldSegment);
    const auto [result, files] = db().retention().purgeOlderThan(at(60));
    EXPECT_EQ(result, (RetentionStore::DeletionResult{1, 1, 1000}));
    EXPECT_EQ(files, (QStringList{oldPath, u"/data/meetings/1.m4a"_s}));

    EXPECT_FALSE(exists(oldCapture));
    const CaptureRecord pinned = *db().captures().capture(pinnedOld);
    EXPECT_EQ(pinned.segmentID, std::nullopt);
    EXPECT_EQ(pinned.frameTime, std::nullopt);
    EXPECT_TRUE(exists(atCutoff));
    EXPECT_EQ(db().captures().capture(recent)->segmentID, currentSegment);
    EXPECT_EQ(db().segments().segment(oldSegment), std::nullopt);
    EXPECT_TRUE(db().segments().segment(openSegment));
    EXPECT_EQ(scalar("SELECT count(*) FROM activityBlock"), 1);
    EXPECT_EQ(scalar<QString>("SELECT signature FROM seenError"), u"new"_s);
    EXPECT_EQ(scalar<QString>("SELECT audioPath FROM meeting WHERE id = ?", runningMeeting), u"/data/meetings/2.m4a"_s);
    EXPECT_EQ(scalar<bool>("SELECT audioPath IS NULL AND audioBytes IS NULL FROM meeting WHERE id = ?", endedMeeting), true);
    EXPECT_EQ(scalar("SELECT count(*) FROM transcript"), 1);
}

TEST_F(RetentionTest, AgeRetentionBeforeEverythingChangesNothing)
{
    segment(10, 20, 100);
    captureIn(std::nullopt, 10);
    insertMeeting(u"m"_s, at(0), at(5), u"/a.m4a"_s);
    const auto [result, files] = db().retention().purgeOlderThan(at(-100));
    EXPECT_EQ(result, RetentionStore::DeletionResult{});
    EXPECT_TRUE(files.isEmpty());
    EXPECT_EQ(scalar("SELECT count(*) FROM capture"), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM segment"), 1);
}

TEST_F(RetentionTest, PerAppRetentionDeletesOnlyThatAppsUnpinnedRows)
{
    const auto seg = segment(0, 10, 100);
    CaptureRecord target = captureAt(at(0), u"x"_s, u"com.slack.Slack"_s);
    target.segmentID = seg;
    const auto old = insert(target);
    const auto pinned = insert(captureAt(at(1), u"x"_s, u"com.slack.Slack"_s));
    db().captures().setPinned(pinned, true);
    const auto newer = insert(captureAt(at(20), u"x"_s, u"com.slack.Slack"_s));
    const auto otherApp = insert(captureAt(at(0), u"x"_s, u"com.slack.Slack.helper"_s));

    EXPECT_EQ(db().retention().purgeApp(at(10), u"com.slack.Slack"_s), 1);
    EXPECT_FALSE(exists(old));
    EXPECT_TRUE(exists(pinned) && exists(newer) && exists(otherApp));
    EXPECT_TRUE(db().segments().segment(seg)); // rows only
    EXPECT_EQ(db().retention().purgeApp(at(10), u"com.slack.Slack"_s), 0);
}

TEST_F(RetentionTest, RangeDeletionTakesOverlappingSegmentsWhole)
{
    const auto before = segment(0, 9, 10);
    const auto touched = segment(10, 20, 200); // ten minutes, one of them in the range
    const auto recording = segment(25, std::nullopt, 0);
    const auto after = segment(40, 50, 40);
    const auto inBefore = captureIn(before, 5);
    const auto pinnedOutside = captureIn(touched, 11, true);
    const auto inRange = captureIn(std::nullopt, 20, true);
    const auto inRecording = captureIn(recording, 35);
    const auto inAfter = captureIn(after, 45);
    addActivityBlock(15, 19);
    addActivityBlock(0, 5);
    addSeenError(u"inside"_s, 21);
    addSeenError(u"outside"_s, 30);
    const auto meeting = insertMeeting(u"m"_s, at(19), at(22), u"/a.m4a"_s);

    const QString touchedPath = pathOf(touched);
    const QString recordingPath = pathOf(recording);
    const auto [result, files] = db().retention().deleteRange(at(19), at(26));
    EXPECT_EQ(result, (RetentionStore::DeletionResult{3, 2, 200}));
    EXPECT_EQ(files, (QStringList{touchedPath, recordingPath}));

    EXPECT_FALSE(exists(pinnedOutside) || exists(inRange) || exists(inRecording));
    EXPECT_TRUE(exists(inBefore) && exists(inAfter));
    EXPECT_TRUE(db().segments().segment(before) && db().segments().segment(after));
    EXPECT_EQ(scalar("SELECT count(*) FROM activityBlock"), 1);
    EXPECT_EQ(scalar<QString>("SELECT signature FROM seenError"), u"outside"_s);
    EXPECT_EQ(scalar<QString>("SELECT audioPath FROM meeting WHERE id = ?", meeting), u"/a.m4a"_s);
}

TEST_F(RetentionTest, DeletingEverythingKeepsAgentsAndSharedLinks)
{
    const auto seg = segment(0, 10, 300);
    const auto capture = captureIn(seg, 1, true);
    db().embeddings().saveEmbedding({{capture, u"m"_s, 1.0f, QByteArray(4, 1)}});
    const auto meeting = insertMeeting(u"m"_s, at(0), at(5), u"/data/meetings/1.m4a"_s);
    insertLine(meeting, at(1), u"you"_s, u"hello there"_s);
    db().write([&](Connection& w) {
        w.execute("INSERT INTO recording (path, createdAt) VALUES ('/data/recordings/r.mov', ?)", at(0));
        w.execute("INSERT INTO workflow (name, prompt, schedule, createdAt) VALUES ('a', 'p', 'daily', ?)", at(0));
        w.execute("INSERT INTO workflowRun (workflowID, ranAt, periodStart, periodEnd, output) "
                  "VALUES (last_insert_rowid(), ?, ?, ?, 'o')",
                  at(0), at(0), at(0));
        w.execute("INSERT INTO sharedLink (slug, kind, url, deleteToken, createdAt) VALUES ('s', 'video', 'u', 't', ?)", at(0));
        w.execute("INSERT INTO userRules (id, text, updatedAt) VALUES (1, 'r', ?)", at(0));
    });
    addActivityBlock(0, 30);
    addSeenError(u"e"_s, 1);

    const QString segmentPath = pathOf(seg);
    const auto [result, files] = db().retention().deleteEverything();
    EXPECT_EQ(result, (RetentionStore::DeletionResult{1, 1, 300}));
    EXPECT_EQ(files, (QStringList{segmentPath, u"/data/meetings/1.m4a"_s, u"/data/recordings/r.mov"_s}));

    for (const char* table : {"capture", "segment", "meeting", "transcript", "embedding", "recording", "workflowRun", "userRules",
                              "activityBlock", "seenError"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(scalar((std::string("SELECT count(*) FROM ") + table).c_str()), 0);
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM workflow"), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM sharedLink"), 1);
    EXPECT_TRUE(db().captures().searchCaptures(u"moment"_s, {}, 10).isEmpty());
    EXPECT_TRUE(db().captures().searchTranscripts(u"hello"_s, {}, 10).isEmpty());
}

TEST_F(RetentionTest, SingleDeletionAndCompaction)
{
    const auto id = captureIn(std::nullopt, 0, true);
    EXPECT_TRUE(db().retention().deleteCapture(id));
    EXPECT_FALSE(db().retention().deleteCapture(id));

    for (int i = 0; i < 200; ++i)
        captureIn(std::nullopt, i);
    db().retention().deleteEverything();
    EXPECT_GT(scalar("PRAGMA freelist_count"), 0);
    db().retention().compact();
    EXPECT_EQ(scalar("PRAGMA freelist_count"), 0);
    captureIn(std::nullopt, 0);
    EXPECT_EQ(db().captures().searchCaptures(u"moment"_s, {}, 10).size(), 1);
}
