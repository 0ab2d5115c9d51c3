#include "DatabaseFixture.h"
#include "ScopedTimeZone.h"
#include "database/CaptureStore.h"
#include "database/TimelineStore.h"

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;
using Kind = ActivitySlot::Kind;

namespace {

QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

class ActivityTest : public test::DatabaseFixture {
protected:
    std::int64_t capture(const QDateTime& when, TextSource source = TextSource::accessibility,
                         const QString& bundleID = u"org.gnome.Terminal"_s)
    {
        CaptureRecord record = captureAt(when, u"t"_s, bundleID);
        record.source = source;
        return insert(record);
    }
    void captures(const QDateTime& from, int count, int everySeconds = 10)
    {
        QList<CaptureRecord> records;
        for (int i = 0; i < count; ++i)
            records.append(captureAt(from.addSecs(qint64(i) * everySeconds), u"t"_s));
        db().captures().insertCapture(records);
    }
    void segment(const QDateTime& startedAt, const std::optional<QDateTime>& endedAt, int display = 0)
    {
        db().write([&](Connection& writer) {
            writer.execute("INSERT INTO segment (startedAt, endedAt, path, width, height, displayID) "
                           "VALUES (?, ?, 'x.mov', 10, 10, ?)",
                           startedAt, endedAt, display);
        });
    }
    static QList<Kind> kinds(const QList<ActivitySlot>& strip)
    {
        QList<Kind> out;
        for (const ActivitySlot& slot : strip)
            out.append(slot.kind);
        return out;
    }
};

// Each case: a zone, "now", the captures (UTC), and where they must land.
struct LocalHourCase {
    const char* zone;
    QDateTime now;
    QList<QDateTime> captures;
    int dayIndex; // of 14
    QDate localDay; // that day's date, starting at its local midnight
    int hour;
    int expectedCount;
};

TEST_F(ActivityTest, CaptureDaysGroupByLocalDayAndHour)
{
    const LocalHourCase cases[] = {
        // +05:30: 23:30 yesterday local is 18:00 UTC.
        {"Asia/Kolkata", utc(2025, 3, 10, 12, 0), {utc(2025, 3, 9, 18, 0)}, 12, QDate(2025, 3, 9), 23, 1},
        // Half an hour later it is already today's first hour.
        {"Asia/Kolkata", utc(2025, 3, 10, 12, 0), {utc(2025, 3, 9, 18, 30)}, 13, QDate(2025, 3, 10), 0, 1},
        // The 23-hour day the clocks went forward (2025-03-09 in New York).
        {"America/New_York", utc(2025, 3, 10, 12, 0), {utc(2025, 3, 10, 3, 30)}, 12, QDate(2025, 3, 9), 23, 1},
        {"America/New_York", utc(2025, 3, 10, 12, 0), {utc(2025, 3, 9, 7, 15)}, 12, QDate(2025, 3, 9), 3, 1},
        // The night the clocks went back in Berlin: 02:30 CEST and 02:30 CET
        // are both hour 2 and add up.
        {"Europe/Berlin", utc(2024, 10, 27, 12, 0), {utc(2024, 10, 27, 0, 30), utc(2024, 10, 27, 1, 30)}, 13, QDate(2024, 10, 27), 2, 2},
    };
    for (const LocalHourCase& c : cases) {
        SCOPED_TRACE(c.zone);
        test::ScopedTimeZone zone(c.zone);
        const QTimeZone timeZone(c.zone);
        db().write([](Connection& writer) { writer.execute("DELETE FROM capture"); });
        for (const QDateTime& when : c.captures)
            capture(when);
        capture(c.captures.front(), TextSource::clipboard); // never counts

        const QList<CaptureDay> days = db().timeline().captureDays(14, c.now, timeZone);
        ASSERT_EQ(days.size(), 14);
        EXPECT_EQ(days.back().day, c.now.toTimeZone(timeZone).date().startOfDay(timeZone));
        EXPECT_EQ(days[c.dayIndex].day, c.localDay.startOfDay(timeZone));
        int total = 0;
        for (const CaptureDay& day : days) {
            for (const int n : day.hours)
                total += n;
        }
        EXPECT_EQ(total, c.expectedCount);
        EXPECT_EQ(days[c.dayIndex].hours[std::size_t(c.hour)], c.expectedCount);
    }
    EXPECT_TRUE(db().timeline().captureDays(0, utc(2025, 3, 10, 12, 0), QTimeZone::utc()).isEmpty());
}

TEST_F(ActivityTest, CaptureDaysStartAtLocalMidnightAcrossTheChange)
{
    const QTimeZone newYork("America/New_York");
    const QList<CaptureDay> days = db().timeline().captureDays(3, utc(2025, 3, 10, 12, 0), newYork);
    ASSERT_EQ(days.size(), 3);
    EXPECT_EQ(days[0].day, utc(2025, 3, 8, 5, 0)); // EST
    EXPECT_EQ(days[1].day, utc(2025, 3, 9, 5, 0)); // EST until 02:00
    EXPECT_EQ(days[2].day, utc(2025, 3, 10, 4, 0)); // EDT
}

TEST_F(ActivityTest, RecordedSpansOfDisplayZero)
{
    const QDateTime start = at(0);
    const QDateTime end = at(60);
    EXPECT_EQ(db().timeline().recordedSpans(start, end, at(30)), 0.0);
    segment(at(10), at(20), 1); // another display never counts
    EXPECT_EQ(db().timeline().recordedSpans(start, end, at(30)), 0.0);

    segment(at(-30), std::nullopt); // open since before the window: until now
    EXPECT_DOUBLE_EQ(db().timeline().recordedSpans(start, end, at(30)), 30 * 60.0);
    EXPECT_DOUBLE_EQ(db().timeline().recordedSpans(start, end, at(90)), 60 * 60.0); // now after the window end

    segment(at(5), at(6));
    segment(at(5), at(7)); // overlapping segments each count
    EXPECT_DOUBLE_EQ(db().timeline().recordedSpans(start, end, at(30)), 30 * 60.0 + 60 + 120);
}

TEST_F(ActivityTest, SlotKindsFollowTheMedianWithAFloorOfEight)
{
    const QDateTime start = at(0);
    const QDateTime end = start.addSecs(24 * 3600);
    // Slots of 900 s holding 1, 3, 12 and 9 captures; now is in the fifth slot.
    const int counts[] = {1, 3, 12, 9};
    for (int slot = 0; slot < 4; ++slot)
        captures(start.addSecs(slot * 900), counts[slot], 60);
    const QList<ActivitySlot> today = db().timeline().activitySlots(start, end, start.addSecs(4 * 900 + 10), 900);
    // Sorted 0, 1, 3, 9, 12: the middle is 3, below the floor of 8.
    EXPECT_EQ(kinds(today), (QList<Kind>{Kind::light, Kind::light, Kind::busy, Kind::busy, Kind::away}));
    EXPECT_EQ(today[2].moments, 12);
    EXPECT_EQ(today[1].start, start.addSecs(900));

    // A past day ends with the slot of its last capture.
    const QList<ActivitySlot> past = db().timeline().activitySlots(start, end, end.addDays(2), 900);
    EXPECT_EQ(past.size(), 4);
}

TEST_F(ActivityTest, SlotThresholdIsTheMedianWhenAboveEight)
{
    const QDateTime start = at(0);
    const int counts[] = {20, 30, 40, 50};
    for (int slot = 0; slot < 4; ++slot)
        captures(start.addSecs(slot * 900), counts[slot], 15);
    const QList<ActivitySlot> strip = db().timeline().activitySlots(start, start.addDays(1), start.addDays(3), 900);
    EXPECT_EQ(kinds(strip), (QList<Kind>{Kind::light, Kind::light, Kind::busy, Kind::busy}));
}

TEST_F(ActivityTest, SlotsStartAtTheFirstCaptureAndCallsWinOverCounts)
{
    const QDateTime start = at(0);
    const QDateTime end = start.addDays(1);
    EXPECT_TRUE(db().timeline().activitySlots(start, end, end, 900).isEmpty());

    const std::int64_t meeting = insertMeeting(u"m"_s, start);
    insertLine(meeting, start.addSecs(3 * 900 + 5), u"A"_s, u"a line"_s);
    EXPECT_TRUE(db().timeline().activitySlots(start, end, end, 900).isEmpty()) << "lines alone make no strip";

    capture(start.addSecs(900 + 899)); // slot 1 of the window
    capture(start.addSecs(2 * 900)); // exactly on the boundary: slot 2
    capture(start.addSecs(4 * 900 + 100));
    const QList<ActivitySlot> strip = db().timeline().activitySlots(start, end, end, 900);
    ASSERT_EQ(strip.size(), 4);
    EXPECT_EQ(strip[0].start, start.addSecs(900)); // grid begins with the first capture's slot
    EXPECT_EQ(strip[0].moments, 1);
    EXPECT_EQ(strip[1].moments, 1);
    EXPECT_EQ(strip[2].kind, Kind::call);
    EXPECT_EQ(strip[2].moments, 0);
}

TEST_F(ActivityTest, LifeTotalsCountLocalDaysAndSkipAmbientMeetings)
{
    test::ScopedTimeZone zone("Asia/Kolkata");
    // 23:50 and 00:10 in Kolkata: two local days, one UTC day.
    capture(utc(2025, 3, 9, 18, 20));
    capture(utc(2025, 3, 9, 18, 40), TextSource::clipboard);
    insertMeeting(u"Around you — café"_s, utc(2025, 3, 9, 10, 0));
    insertMeeting(u"around YOU"_s, utc(2025, 3, 9, 11, 0));
    insertMeeting(u"Standup around you"_s, utc(2025, 3, 9, 12, 0));
    insertMeeting(u"Too old"_s, utc(2025, 3, 1, 12, 0));

    const LifeTotals totals = db().timeline().lifeTotals(utc(2025, 3, 9, 0, 0));
    EXPECT_EQ(totals, (LifeTotals{2, 2, 1}));

    test::ScopedTimeZone utcZone("UTC");
    EXPECT_EQ(db().timeline().lifeTotals(utc(2025, 3, 9, 0, 0)).trackedDays, 1);
}

TEST_F(ActivityTest, TopAppsLeaveOutClipboardAndStopAtTheLimit)
{
    for (int app = 0; app < 5; ++app) {
        for (int i = 0; i <= app; ++i)
            capture(at(i), TextSource::ocr, u"app%1"_s.arg(app));
    }
    for (int i = 0; i < 10; ++i)
        capture(at(i), TextSource::clipboard, u"app0"_s);
    const QList<AppUsage> apps = db().timeline().topApps(at(0), at(60), 4);
    ASSERT_EQ(apps.size(), 4);
    EXPECT_EQ(apps[0], (AppUsage{u"app4"_s, u"app4"_s, 5}));
    EXPECT_EQ(apps[3].bundleID, u"app1"_s);
}

} // namespace
