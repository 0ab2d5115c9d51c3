#include "DatabaseFixture.h"
#include "database/CaptureStore.h"
#include "database/TimelineStore.h"

#include <cmath>
#include <limits>

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

class TimelineTest : public test::DatabaseFixture {
protected:
    // A capture with a frame on `display`, `seconds` after 12:00.
    std::int64_t frame(double seconds, const QString& bundleID = u"org.gnome.Terminal"_s, int display = 0)
    {
        CaptureRecord record = captureAt(at(0).addMSecs(qint64(seconds * 1000)), u"text"_s, bundleID);
        record.segmentID = 40 + display;
        record.frameTime = seconds;
        record.displayID = display;
        return insert(record);
    }
    std::int64_t frameless(double seconds, const QString& bundleID = u"org.gnome.Terminal"_s)
    {
        return insert(captureAt(at(0).addMSecs(qint64(seconds * 1000)), u"text"_s, bundleID));
    }

    QList<std::int64_t> momentCounts(const QList<TimelineStore::Moment>& moments)
    {
        QList<std::int64_t> counts;
        for (const TimelineStore::Moment& moment : moments)
            counts.append(moment.count);
        return counts;
    }
};

TEST_F(TimelineTest, EmptyStoreAndDisplayWithoutFrames)
{
    EXPECT_TRUE(db().timeline().timelineDisplays().isEmpty());
    frameless(0);
    frame(0, u"a"_s, 1);
    EXPECT_EQ(db().timeline().timelineDisplays(), QList<int>{1});
    EXPECT_FALSE(db().timeline().timelineBounds(0));
    EXPECT_FALSE(db().timeline().nearestTimelineEntry(at(0), 0));
    EXPECT_TRUE(db().timeline().timelineMoments(0, at(-10), at(10), 60).isEmpty());
    EXPECT_TRUE(db().timeline().appRuns(0, at(-10), at(10), 600).isEmpty());
}

TEST_F(TimelineTest, DisplaysBoundsAndEntryFields)
{
    frame(0, u"a"_s, 1);
    const std::int64_t first = frame(10, u"b"_s, 0);
    frame(20, u"b"_s, 0);
    frame(30, u"c"_s, 0);
    EXPECT_EQ(db().timeline().timelineDisplays(), (QList<int>{0, 1}));
    const auto bounds = db().timeline().timelineBounds(0);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->first, at(0).addSecs(10));
    EXPECT_EQ(bounds->second, at(0).addSecs(30));

    const auto entry = db().timeline().timelineEntry(first);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->id, first);
    EXPECT_EQ(entry->bundleID, u"b"_s);
    EXPECT_EQ(entry->appName, u"b"_s);
    EXPECT_EQ(entry->windowTitle, u"Window"_s);
    EXPECT_EQ(entry->url, std::nullopt);
    EXPECT_EQ(entry->frame, (FrameRef{40, 10.0}));

    // A capture whose frame was removed still exists but is no entry.
    db().write([&](Connection& writer) { writer.execute("UPDATE capture SET segmentID = NULL, frameTime = NULL WHERE id = ?", first); });
    EXPECT_FALSE(db().timeline().timelineEntry(first));
    EXPECT_TRUE(db().captures().capture(first));
}

TEST_F(TimelineTest, NearestEntry)
{
    const std::int64_t a = frame(10);
    const std::int64_t b = frame(20);
    frame(15, u"other"_s, 1);
    struct Case {
        const char* label;
        double seconds;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"before every entry gives the first", 0, a},
        {"equal time gives that entry", 20, b},
        {"between gives the one before", 19, a},
        {"after every entry gives the last", 100, b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto entry = db().timeline().nearestTimelineEntry(at(0).addMSecs(qint64(c.seconds * 1000)), 0);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->id, c.expected);
    }
}

TEST_F(TimelineTest, AdjacentEntryFollowsRowIds)
{
    const std::int64_t late = frame(50); // lowest id, latest time
    const std::int64_t other = frame(30, u"x"_s, 1);
    const std::int64_t early = frame(10); // highest id
    struct Case {
        const char* label;
        std::int64_t from;
        int direction;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"next by id, not by time", late, 1, early},
        {"previous by id", early, -1, late},
        {"direction 0 asks for the previous", early, 0, late},
        {"nothing after the highest id", early, 1, std::nullopt},
        {"nothing before the lowest id", late, -1, std::nullopt},
        {"another display's id is a starting point", other, 1, early},
        {"an id that does not exist", 1000, -1, early},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto entry = db().timeline().adjacentTimelineEntry(c.from, c.direction, 0);
        EXPECT_EQ(entry ? std::optional(entry->id) : std::nullopt, c.expected);
    }
}

TEST_F(TimelineTest, MomentsGroupByBucketAndAppIncludingTheWindowEnds)
{
    const std::int64_t first = frame(0, u"A"_s);
    frame(1, u"B"_s);
    frame(2, u"A"_s);
    frame(60, u"A"_s);
    frameless(61, u"A"_s);
    const QList<TimelineStore::Moment> moments = db().timeline().timelineMoments(0, at(0), at(1), 60);
    ASSERT_EQ(moments.size(), 3);
    EXPECT_EQ(moments[0], (TimelineStore::Moment{first, at(0), u"A"_s, 2}));
    EXPECT_EQ(moments[1].bundleID, u"B"_s);
    EXPECT_EQ(moments[2].at, at(1)); // exactly at the window end

    for (const double bucket : {0.0, -5.0, std::nan("")}) {
        SCOPED_TRACE(bucket);
        EXPECT_EQ(momentCounts(db().timeline().timelineMoments(0, at(0), at(1), bucket)), (QList<std::int64_t>{1, 1, 1, 1}));
    }
}

TEST_F(TimelineTest, MomentsStopAt1200)
{
    db().write([&](Connection& writer) {
        for (int i = 0; i < 1300; ++i) {
            writer.execute("INSERT INTO capture (capturedAt, bundleID, appName, source, textHash, text, segmentID, "
                           "frameTime) VALUES (?, 'a', 'a', 'ax', 0, '', 1, 0)",
                           at(0).addSecs(i));
        }
    });
    const QList<TimelineStore::Moment> moments = db().timeline().timelineMoments(0, at(0), at(60), 1);
    ASSERT_EQ(moments.size(), 1200);
    EXPECT_EQ(moments.front().at, at(0));
    EXPECT_EQ(moments.back().at, at(0).addSecs(1199));
}

TEST_F(TimelineTest, AppRunsSplitOnAppChangeAndOnGapsBeyondTheLimit)
{
    frame(0, u"A"_s);
    frame(600, u"A"_s); // exactly 600 s later: same run
    frame(1200.001, u"A"_s); // 600.001 s later: new run
    frame(1201, u"B"_s);
    frame(1202, u"A"_s);
    const QList<AppRun> runs = db().timeline().appRuns(0, at(0), at(30), 600);
    ASSERT_EQ(runs.size(), 4);
    EXPECT_EQ(runs[0], (AppRun{u"A"_s, at(0), at(10), 2}));
    EXPECT_EQ(runs[1].count, 1);
    EXPECT_EQ(runs[2].bundleID, u"B"_s);
    EXPECT_EQ(runs[3].bundleID, u"A"_s);
}

TEST_F(TimelineTest, RecentAppsUseTheNewestNameAndStopAt100)
{
    frameless(0, u"com.example.app"_s);
    CaptureRecord renamed = captureAt(at(1), u"t"_s, u"com.example.app"_s);
    renamed.appName = u"New Name"_s;
    insert(renamed);
    QList<AppEntry> apps = db().timeline().recentApps();
    ASSERT_EQ(apps.size(), 1);
    EXPECT_EQ(apps[0], (AppEntry{u"com.example.app"_s, u"New Name"_s}));

    for (int i = 0; i < 105; ++i)
        frameless(120 + i, u"app%1"_s.arg(i));
    apps = db().timeline().recentApps();
    ASSERT_EQ(apps.size(), 100);
    EXPECT_EQ(apps.front().bundleID, u"app104"_s);
    EXPECT_EQ(apps.back().bundleID, u"app5"_s);
}

// A day's moments and app runs are one range scan of the timeline index,
// which carries every column they read (the row id included).
TEST_F(TimelineTest, MomentsAndRunsReadOnlyTheTimelineIndex)
{
    for (int i = 0; i < 50; ++i) {
        frame(i, u"a"_s, i % 2);
        frameless(i + 0.5);
    }
    const auto plan = [&](const char* sql) {
        return db().read([&](Connection& reader) {
            std::string explained = "EXPLAIN QUERY PLAN ";
            explained += sql;
            Statement statement = reader.prepareUncached(explained);
            statement.bindAll(0, at(0), at(1));
            QStringList details;
            while (statement.step())
                details.append(statement.get<QString>("detail"));
            return details.join(u"; "_s);
        });
    };
    const QString moments = plan("SELECT id, capturedAt, bundleID FROM capture WHERE segmentID IS NOT NULL AND displayID = ? "
                                 "AND capturedAt >= ? AND capturedAt <= ? ORDER BY capturedAt");
    EXPECT_TRUE(moments.contains(u"COVERING INDEX capture_timeline_on_displayID_capturedAt (displayID=? AND capturedAt>? AND capturedAt<?)"_s))
        << moments.toStdString();
    EXPECT_FALSE(moments.contains(u"TEMP B-TREE"_s)) << moments.toStdString();
    const QString runs = db().read([&](Connection& reader) {
        Statement statement = reader.prepareUncached("EXPLAIN QUERY PLAN SELECT capturedAt, bundleID FROM capture WHERE segmentID IS NOT NULL "
                                                     "AND displayID = ? AND capturedAt >= ? AND capturedAt <= ? ORDER BY capturedAt");
        statement.bindAll(0, at(0), at(1));
        QStringList details;
        while (statement.step())
            details.append(statement.get<QString>("detail"));
        return details.join(u"; "_s);
    });
    EXPECT_TRUE(runs.contains(u"COVERING INDEX capture_timeline_on_displayID_capturedAt"_s)) << runs.toStdString();
    EXPECT_FALSE(runs.contains(u"TEMP B-TREE"_s)) << runs.toStdString();
    EXPECT_EQ(db().timeline().timelineMoments(1, at(0), at(1), 10).size(), 5);
}

// The moments grouped while scanning equal those of the statement that
// grouped them in SQL, for buckets of every size.
TEST_F(TimelineTest, MomentsEqualTheGroupingInSql)
{
    std::uint32_t seed = 7;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    const QStringList apps{u"A"_s, u"B"_s, u"C"_s};
    for (int i = 0; i < 1500; ++i) {
        const double seconds = double(next() % 7200000) / 1000.0 - 600;
        if (next() % 5 == 0)
            frameless(seconds, apps[next() % 3]);
        else
            frame(seconds, apps[next() % 3], int(next() % 4 == 0));
    }
    const auto bySql = [&](int display, const QDateTime& start, const QDateTime& end, double bucket) {
        return db().read([&](Connection& reader) {
            Statement statement = reader.prepareUncached(
                "SELECT MIN(id) AS id, MIN(capturedAt) AS at, bundleID, COUNT(*) AS n FROM capture "
                "WHERE segmentID IS NOT NULL AND displayID = ? AND capturedAt >= ? AND capturedAt <= ? "
                "GROUP BY CAST((unixepoch(capturedAt) * 1000 + CAST(substr(capturedAt, 21, 3) AS INTEGER) - ?) / ? AS INTEGER), bundleID "
                "ORDER BY at, bundleID LIMIT 1200");
            statement.bindAll(display, start, end, start.toMSecsSinceEpoch(), bucket * 1000.0);
            QList<TimelineStore::Moment> moments;
            while (statement.step())
                moments.append({statement.get<std::int64_t>("id"), statement.get<QDateTime>("at"), statement.get<QString>("bundleID"),
                                statement.get<int>("n")});
            return moments;
        });
    };
    const auto sorted = [](QList<TimelineStore::Moment> moments) {
        std::stable_sort(moments.begin(), moments.end(),
                         [](const auto& a, const auto& b) { return std::tie(a.at, a.bundleID) < std::tie(b.at, b.bundleID); });
        return moments;
    };
    for (int display : {0, 1}) {
        for (double bucket : {0.5, 1.0, 7.3, 60.0, 600.0, 86400.0}) {
            for (const auto& [start, end] : {std::pair{at(0), at(60)}, std::pair{at(-5), at(30)}, std::pair{at(20).addMSecs(123), at(21)}}) {
                SCOPED_TRACE(testing::Message() << display << " " << bucket << " " << start.toString(Qt::ISODateWithMs).toStdString());
                const QList<TimelineStore::Moment> scanned = db().timeline().timelineMoments(display, start, end, bucket);
                const QList<TimelineStore::Moment> grouped = bySql(display, start, end, std::max(bucket, 1.0));
                EXPECT_EQ(sorted(scanned), grouped);
            }
        }
    }
}

} // namespace
