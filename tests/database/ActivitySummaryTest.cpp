#include "DatabaseFixture.h"
#include "database/ActivitySummary.h"
#include "database/CaptureStore.h"
#include "database/LibraryStore.h"
#include "database/RetentionStore.h"
#include "database/SearchHit.h"
#include "database/TimelineStore.h"

#include <QLocale>
#include <QTimeZone>

#include <random>

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

QDateTime utc(int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate(2025, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

struct Period {
    const char* name;
    QDateTime start;
    QDateTime end;
};

// Spans the European clock change of 30 March 2025.
const Period kPeriods[] = {
    {"three days", utc(3, 29, 0, 0), utc(4, 1, 0, 0)},
    {"partial quarter hours at both ends", utc(3, 29, 10, 7, 13, 500), utc(3, 29, 14, 52, 1)},
    {"inside one quarter hour", utc(3, 29, 10, 1), utc(3, 29, 10, 14)},
    {"whole quarter hours only", utc(3, 30, 0, 0), utc(3, 30, 3, 0)},
    {"an instant", utc(3, 30, 1, 0), utc(3, 30, 1, 0)},
    {"ending before it starts", utc(3, 30, 2, 0), utc(3, 30, 1, 0)},
    {"ends on a capture", utc(3, 30, 0, 7), utc(3, 30, 23, 45)},
};

const char* const kZones[] = {"Europe/Berlin", "Asia/Kathmandu", "America/St_Johns"};

class ActivitySummaryTest : public test::DatabaseFixture {
protected:
    void SetUp() override
    {
        test::DatabaseFixture::SetUp();
        // Three days of captures at uneven times, several apps (one under two
        // names), the clipboard and a second display, and some exactly on
        // quarter hours.
        std::mt19937 random(7);
        QList<CaptureRecord> records;
        QDateTime when = utc(3, 29, 0, 0);
        const QStringList bundles{u"org.gnome.Terminal"_s, u"org.mozilla.firefox"_s, u"org.kde.kate"_s, u"com.example.chat"_s};
        while (when < utc(4, 1, 0, 0)) {
            CaptureRecord record = captureAt(when, u"text %1"_s.arg(records.size()), bundles[random() % 4]);
            if (record.bundleID == u"com.example.chat"_s && random() % 3 == 0)
                record.appName = u"Chat (beta)"_s;
            record.source = random() % 7 == 0 ? TextSource::clipboard : TextSource::accessibility;
            record.displayID = random() % 5 == 0 ? 1 : 0;
            records.append(record);
            when = random() % 4 == 0 ? QDateTime::fromSecsSinceEpoch((when.toSecsSinceEpoch() / 900 + 1) * 900, Qt::UTC)
                                     : when.addMSecs(qint64(random() % 400'000));
        }
        db().captures().insertCapture(records);
    }

    // What each overview shows for one period, as text.
    QString overviews(const Period& period, const char* zone)
    {
        const QTimeZone timeZone(zone);
        QString text = db().timeline().periodOverview(period.start, period.end, 1'000'000, timeZone, QLocale::c());
        for (const AppUsage& app : db().timeline().topApps(period.start, period.end, 10))
            text += u"top %1 %2 %3\n"_s.arg(app.bundleID, app.appName).arg(app.count);
        for (const CaptureDay& day : db().timeline().captureDays(4, utc(4, 1, 3, 0), timeZone)) {
            text += day.day.toString(Qt::ISODate);
            for (const int hour : day.hours)
                text += u' ' + QString::number(hour);
            text += u'\n';
        }
        for (const LibraryStore::BlockWindow& window : db().library().blockWindows(period.start, period.end, utc(4, 2, 0, 0), timeZone))
            text += u"block %1 %2\n"_s.arg(window.start.toString(Qt::ISODate)).arg(window.moments);
        return text;
    }

    // Readers count raw rows while a background count is pending.
    void countRawRows()
    {
        db().write([](Connection& writer) { writer.execute("INSERT INTO activitySummaryFill VALUES (1e12, 1e12 + 1)"); });
    }
    void countFromSummary()
    {
        db().write([](Connection& writer) { writer.execute("DELETE FROM activitySummaryFill"); });
    }

    // The summary counts exactly the captures grouped, nothing more or less,
    // and each group's id range holds its captures.
    void expectSummaryMatchesCaptures()
    {
        const auto count = [&](const QString& sql) { return scalar(sql.toUtf8().constData()).value_or(-1); };
        const QString grouped = u"SELECT CAST(strftime('%s', capturedAt) AS INTEGER) / 900, displayID, source = 'clipboard', bundleID, "
                                u"appName, COUNT(*) FROM capture GROUP BY 1, 2, 3, 4, 5"_s;
        const QString counted = u"SELECT slot, displayID, clipboard, bundleID, appName, moments FROM activitySummary"_s;
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM ("_s + grouped + u" EXCEPT "_s + counted + u")"_s), 0);
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM ("_s + counted + u" EXCEPT "_s + grouped + u")"_s), 0);
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM capture c JOIN activitySummary s ON s.slot = CAST(strftime('%s', c.capturedAt) AS "
                        u"INTEGER) / 900 AND s.displayID = c.displayID AND s.clipboard = (c.source = 'clipboard') AND s.bundleID = "
                        u"c.bundleID AND s.appName = c.appName WHERE c.id < s.minID OR c.id > s.maxID"_s),
                  0);
    }

    QList<std::int64_t> found(const QString& question, const QDateTime& from, const QDateTime& to)
    {
        QList<std::int64_t> ids;
        for (const SearchHit& hit : db().captures().searchCapturesRanked(question, from, to, 500))
            ids.append(hit.id);
        return ids;
    }
};

TEST_F(ActivitySummaryTest, OverviewsFromTheSummaryEqualThoseFromRawRows)
{
    expectSummaryMatchesCaptures();
    for (const Period& period : kPeriods) {
        for (const char* zone : kZones) {
            SCOPED_TRACE(std::string(period.name) + " in " + zone);
            const QString fromSummary = overviews(period, zone);
            countRawRows();
            const QString fromRows = overviews(period, zone);
            countFromSummary();
            EXPECT_EQ(fromSummary.toStdString(), fromRows.toStdString());
        }
    }
}

TEST_F(ActivitySummaryTest, DeletionsRetentionAndChangedRowsKeepItExact)
{
    RetentionStore retention(db());
    retention.purgeOlderThan(utc(3, 29, 6, 0, 0, 1));
    retention.deleteRange(utc(3, 30, 1, 10), utc(3, 30, 1, 40));
    retention.purgeApp(utc(3, 30, 12, 0), u"org.kde.kate"_s);
    retention.deleteCapture(*scalar("SELECT MAX(id) FROM capture"));
    db().write([](Connection& writer) {
        writer.execute("UPDATE capture SET appName = 'Renamed', capturedAt = '2025-03-31 08:00:00.000' WHERE id % 97 = 0");
    });
    expectSummaryMatchesCaptures();
    for (const Period& period : kPeriods) {
        SCOPED_TRACE(period.name);
        const QString fromSummary = overviews(period, kZones[0]);
        countRawRows();
        EXPECT_EQ(fromSummary.toStdString(), overviews(period, kZones[0]).toStdString());
        countFromSummary();
    }

    retention.deleteEverything();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM activitySummary"), 0);
}

TEST_F(ActivitySummaryTest, AStoreOfAnEarlierBuildIsCountedInTheBackgroundWhileCaptureGoesOn)
{
    // As the migration leaves a store that already had captures: nothing
    // counted and every existing row pending.
    db().write([](Connection& writer) {
        writer.execute("DELETE FROM activitySummary");
        writer.execute("INSERT INTO activitySummaryFill SELECT 0, MAX(id) FROM capture");
    });
    const std::int64_t pending = *scalar("SELECT COUNT(*) FROM capture");
    ASSERT_GT(pending, 500);
    EXPECT_EQ(db().read([](Connection& reader) { return activitysummary::remaining(reader); }), pending);
    const QString expected = overviews(kPeriods[0], kZones[0]);

    // Captures come and go between the counting steps, on both sides of it.
    std::int64_t left = 0;
    int steps = 0;
    do {
        insert(captureAt(utc(3, 31, 20, steps), u"new"_s));
        RetentionStore(db()).deleteCapture(*scalar("SELECT MIN(id) + 400 FROM capture"));
        RetentionStore(db()).deleteCapture(*scalar("SELECT MAX(id) FROM capture"));
        left = db().write([](Connection& writer) { return activitysummary::fillSome(writer, 300); });
        ++steps;
    } while (left > 0);
    EXPECT_GE(steps, 3);
    EXPECT_TRUE(db().read([](Connection& reader) { return activitysummary::complete(reader); }));
    expectSummaryMatchesCaptures();
    EXPECT_NE(overviews(kPeriods[0], kZones[0]), expected);
    countRawRows();
    const QString fromRows = overviews(kPeriods[0], kZones[0]);
    countFromSummary();
    EXPECT_EQ(overviews(kPeriods[0], kZones[0]).toStdString(), fromRows.toStdString());
}

TEST_F(ActivitySummaryTest, RankedSearchKeepsToItsPeriodWhenIdsDoNotFollowTime)
{
    // Stored late with an early time (a clock set back, an import): its id
    // lies inside the range of the last day's captures.
    const std::int64_t early = insert(captureAt(utc(3, 29, 5, 0), u"quokka early"_s));
    const std::int64_t late = insert(captureAt(utc(3, 31, 23, 0), u"quokka late"_s));
    for (const bool summary : {true, false}) {
        SCOPED_TRACE(summary ? "from the summary" : "from raw rows");
        if (!summary)
            countRawRows();
        EXPECT_EQ(found(u"quokka"_s, utc(3, 31, 0, 0), utc(4, 1, 0, 0)), QList<std::int64_t>{late});
        EXPECT_EQ(found(u"quokka"_s, utc(3, 29, 0, 0), utc(3, 29, 12, 0)), QList<std::int64_t>{early});
        EXPECT_EQ(found(u"quokka"_s, utc(3, 29, 5, 0), utc(3, 29, 5, 0)), QList<std::int64_t>{early});
        const QList<std::int64_t> newest = found(QString(), utc(3, 31, 0, 0), utc(4, 1, 0, 0));
        EXPECT_EQ(newest.value(0), late);
        EXPECT_FALSE(newest.contains(early));
        EXPECT_EQ(newest.size(), *scalar("SELECT COUNT(*) FROM capture WHERE capturedAt >= '2025-03-31' AND capturedAt <= '2025-04-01'"));
    }
    countFromSummary();
    // Without a stray id, the last day's range holds only its own captures.
    RetentionStore(db()).deleteCapture(early);
    EXPECT_EQ(found(u"quokka"_s, utc(3, 31, 0, 0), utc(4, 1, 0, 0)), QList<std::int64_t>{late});
    EXPECT_EQ(found(u"quokka"_s, utc(3, 29, 0, 0), utc(3, 31, 22, 59)), QList<std::int64_t>{});
}

} // namespace
