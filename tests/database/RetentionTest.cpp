#include "DatabaseFixture.h"
#include "database/CaptureStore.h"
#include "database/EmbeddingStore.h"
#include "database/HistoryStore.h"
#include "database/RetentionStore.h"
#include "database/SegmentStore.h"

#include <QTimeZone>

#include <algorithm>
#include <vector>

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
    EXPECT_EQ(result, (RetentionStore::DeletionResult{3, 2, 200, {.blocks = 1}}));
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

namespace {

// A day holding "the last hour" (two Slack moments and a later browser
// moment) and an older day, each with what was written from it: a digest, the
// fact that digest taught, an activity block and a skill; the hour's first
// moment also has a vector.
class DerivedRowsTest : public RetentionTest {
protected:
    void SetUp() override
    {
        RetentionTest::SetUp();
        ticket = insert(captureAt(at(0), u"Ticket ABC-1234 blocked on the kestrel migration"_s, u"com.slack.Slack"_s));
        reply = insert(captureAt(at(5), u"On it after lunch"_s, u"com.slack.Slack"_s));
        later = insert(captureAt(at(50), u"Release notes draft"_s));
        older = insert(captureAt(at(-2 * 24 * 60), u"Older day"_s, u"com.slack.Slack"_s));
        db().embeddings().saveEmbedding({{ticket, u"m"_s, 1.0f, QByteArray(4, 1)}});
        for (const int minute : {0, -2 * 24 * 60})
            writtenFrom(at(minute));
        // Another app's block later that day: no deletion here touches it.
        addBlock(at(40), at(60), u"firefox"_s);
    }

    void writtenFrom(const QDateTime& moment)
    {
        const QDate day = moment.toTimeZone(QTimeZone::systemTimeZone()).date();
        DigestRecord digest;
        digest.day = day.startOfDay(QTimeZone::systemTimeZone());
        digest.headline = u"Ticket ABC-1234 blocked"_s + QString::number(moment.toSecsSinceEpoch());
        digest.summary = u"s"_s;
        digest.generatedAt = moment.addDays(1);
        db().history().saveDigest(digest);
        db().history().addProfileNote({u"Works on the kestrel migration "_s + day.toString()}, HistoryStore::digestFactSource(day));
        addBlock(moment, moment.addSecs(30 * 60), u"Slack\nfirefox"_s);
        db().write([&](Connection& w) {
            w.execute("INSERT INTO skill (name, body, apps, sourceStart, sourceEnd, createdAt, updatedAt) "
                      "VALUES ('Unblock a ticket', '1. ABC-1234', 'Slack, Firefox', ?, ?, ?, ?)",
                      moment, moment.addSecs(600), moment, moment);
        });
    }

    void addBlock(const QDateTime& start, const QDateTime& end, const QString& apps)
    {
        db().write([&](Connection& w) {
            w.execute("INSERT INTO activityBlock (start, \"end\", title, summary, apps, moments, generatedAt) "
                      "VALUES (?, ?, 'ABC-1234', 's', ?, 2, ?)",
                      start, end, apps, end);
        });
    }

    std::int64_t ticket = 0, reply = 0, later = 0, older = 0;
};

} // namespace

enum class Deletion { lastHour, oneMoment, appsOlderText };

class DerivedRowsDeletionTest : public DerivedRowsTest, public ::testing::WithParamInterface<Deletion> {
protected:
    // Runs the deletion; returns what it took of the derived rows.
    RetentionStore::Derived remove()
    {
        RetentionStore::Derived derived;
        switch (GetParam()) {
        case Deletion::lastHour:
            return db().retention().deleteRange(at(-1), at(11)).first.derived;
        case Deletion::oneMoment:
            EXPECT_TRUE(db().retention().deleteCapture(ticket, &derived));
            return derived;
        case Deletion::appsOlderText:
            EXPECT_EQ(db().retention().purgeApp(at(30), u"com.slack.Slack"_s, &derived), 3);
            return derived;
        }
        return derived;
    }

    std::vector<std::int64_t> gone() const
    {
        switch (GetParam()) {
        case Deletion::lastHour:
            return {ticket, reply};
        case Deletion::oneMoment:
            return {ticket};
        case Deletion::appsOlderText:
            return {ticket, reply, older};
        }
        return {};
    }
};

TEST_P(DerivedRowsDeletionTest, WhatWasWrittenFromDeletedMomentsGoesWithThem)
{
    const std::vector<std::int64_t> doomed = gone();
    const auto goes = [&doomed](std::int64_t id) { return std::find(doomed.begin(), doomed.end(), id) != doomed.end(); };
    // Days whose moments were touched: the hour's, and for the app the older one too.
    const std::int64_t days = goes(older) ? 2 : 1;

    EXPECT_EQ(remove(), (RetentionStore::Derived{days, days, days, days}));
    for (const std::int64_t id : {ticket, reply, later, older})
        EXPECT_EQ(exists(id), !goes(id)) << id;

    EXPECT_EQ(scalar("SELECT count(*) FROM digest"), 2 - days);
    EXPECT_EQ(scalar("SELECT count(*) FROM profileNote"), 2 - days);
    EXPECT_EQ(scalar("SELECT count(*) FROM skill"), 2 - days);
    // The other app's block of that day stays.
    EXPECT_EQ(scalar("SELECT count(*) FROM activityBlock"), 3 - days);
    EXPECT_EQ(scalar<QString>("SELECT apps FROM activityBlock WHERE start = ?", at(40)), u"firefox"_s);
    EXPECT_EQ(scalar("SELECT count(*) FROM embedding"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM digestRewrite"), days);
    // The counts the overviews read follow the rows.
    EXPECT_EQ(scalar("SELECT sum(moments) FROM activitySummary"), scalar("SELECT count(*) FROM capture"));
    EXPECT_TRUE(db().captures().searchCaptures(u"kestrel"_s, {}, 10).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Deletions, DerivedRowsDeletionTest,
                         ::testing::Values(Deletion::lastHour, Deletion::oneMoment, Deletion::appsOlderText),
                         [](const ::testing::TestParamInfo<Deletion>& info) {
                             switch (info.param) {
                             case Deletion::lastHour:
                                 return std::string("LastHour");
                             case Deletion::oneMoment:
                                 return std::string("OneMoment");
                             case Deletion::appsOlderText:
                                 return std::string("AppsOlderText");
                             }
                             return std::string();
                         });

TEST_F(DerivedRowsTest, WritingTheDigestAgainClearsItsMark)
{
    db().retention().deleteCapture(ticket);
    const QList<QDateTime> marked = db().history().digestsToRewrite(5);
    ASSERT_EQ(marked.size(), 1);
    DigestRecord again;
    again.day = marked.front();
    again.headline = u"On it after lunch"_s;
    again.generatedAt = at(120);
    db().history().saveDigest(again);
    EXPECT_TRUE(db().history().digestsToRewrite(5).isEmpty());
}

// An app's own window takes its text hour by hour: the day's digest goes at
// the first hour, and is written again only once none of that app's text is
// left on the day, not after every hourly pass.
TEST_F(RetentionTest, AnAppsDigestIsWrittenAgainOnceItsTextOfTheDayIsGone)
{
    insert(captureAt(at(0), u"first"_s, u"com.slack.Slack"_s));
    insert(captureAt(at(20), u"second"_s, u"com.slack.Slack"_s));
    insert(captureAt(at(5), u"kept"_s));
    DigestRecord digest;
    digest.day = at(0).toTimeZone(QTimeZone::systemTimeZone()).date().startOfDay(QTimeZone::systemTimeZone());
    digest.headline = u"first and second"_s;
    digest.generatedAt = at(30);
    db().history().saveDigest(digest);

    RetentionStore::Derived derived;
    EXPECT_EQ(db().retention().purgeApp(at(10), u"com.slack.Slack"_s, &derived), 1);
    EXPECT_EQ(derived.digests, 1);
    EXPECT_TRUE(db().history().digestsToRewrite(5).isEmpty()) << "the app's later text of the day is still there";

    // Another app's text going meanwhile does not end the wait.
    EXPECT_EQ(db().retention().purgeApp(at(10), u"org.mozilla.firefox"_s), 1);
    EXPECT_TRUE(db().history().digestsToRewrite(5).isEmpty());

    EXPECT_EQ(db().retention().purgeApp(at(30), u"com.slack.Slack"_s, &derived), 1);
    EXPECT_EQ(derived.digests, 0);
    EXPECT_EQ(db().history().digestsToRewrite(5), QList<QDateTime>{digest.day});
}
