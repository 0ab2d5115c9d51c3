// Who and what came up in the Life page's fourteen days: the day index across
// clock changes, people from named voices and names read on screen (over a
// real keyed store), and projects and organisations from activity blocks.
#include "ui/pages/LifeGatherings.h"

#include "common/Calendar.h"
#include "ui/pages/LifeModel.h"
#include "ui/pages/LifeStore.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::LifeStore;

const Calendar kCalendar{LifeStore::kBerlin, Qt::Monday};
// Berlin moves to summer time on 29 March 2026; the window is 23 March to 5 April.
const QDate kFirstDay(2026, 3, 23);
const QDateTime kWindowStart = LifeStore::local(kFirstDay, 0);

QDateTime local(int dayIndex, int hour, int minute = 0)
{
    return LifeStore::local(kFirstDay.addDays(dayIndex), hour, minute);
}

std::array<bool, 14> daysOn(std::initializer_list<int> indexes)
{
    std::array<bool, 14> days{};
    for (int index : indexes)
        days[index] = true;
    return days;
}

MeetingRecord meeting(const QDateTime& start, const QString& title, const QMap<QString, QString>& speakers)
{
    MeetingRecord record;
    record.startedAt = start;
    record.title = title;
    record.speakerNames = MeetingRecord::speakerNamesText(speakers);
    return record;
}

TEST(LifeGatheringsTest, WindowStartAndDayIndexCountCalendarDaysAcrossClockChanges)
{
    struct Case {
        QDateTime now;
        QDateTime at;
        int index;
    };
    const QDate april5(2026, 4, 5), november1(2026, 11, 1);
    const Case cases[] = {
        {LifeStore::local(april5, 10), LifeStore::local(QDate(2026, 3, 22), 23, 59), -1},
        {LifeStore::local(april5, 10), LifeStore::local(QDate(2026, 3, 23), 0), 0},
        // The 23-hour day and the one after it.
        {LifeStore::local(april5, 10), LifeStore::local(QDate(2026, 3, 29), 23, 30), 6},
        {LifeStore::local(april5, 10), LifeStore::local(QDate(2026, 3, 30), 0, 30), 7},
        {LifeStore::local(april5, 10), LifeStore::local(april5, 23, 59), 13},
        {LifeStore::local(april5, 10), LifeStore::local(QDate(2026, 4, 6), 0), -1},
        // Back to winter time on 25 October: a 25-hour day inside the window.
        {LifeStore::local(november1, 0, 5), LifeStore::local(QDate(2026, 10, 25), 23, 30), 6},
        {LifeStore::local(november1, 0, 5), LifeStore::local(QDate(2026, 10, 26), 0, 0), 7},
        {LifeStore::local(november1, 0, 5), QDateTime(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.toString(Qt::ISODate).toStdString());
        ManualClock clock(c.now);
        LifeModel::Services services;
        services.clock = &clock;
        services.calendar = kCalendar;
        LifeModel model(std::move(services));
        const QDateTime start = model.windowStart();
        EXPECT_EQ(start, LifeStore::local(kCalendar.dateOf(c.now).addDays(-13), 0));
        EXPECT_EQ(lifeDayIndex(start, c.at, kCalendar), c.index);
    }
}

class LifePeopleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LifeStore::useBerlinTime(); }

    QList<LifePerson> gather(const QList<MeetingRecord>& meetings) { return gatherPeople(meetings, kWindowStart, *m_store.db, kCalendar); }

    // A name on screen counts only when two captures of a day show it.
    void seen(const QDateTime& at, const QString& app, const QString& name)
    {
        m_store.capture(at, app, u"Thread with "_s + name + u" about the release"_s);
        m_store.capture(at.addSecs(60), app, u"Reply from "_s + name + u" on the release"_s);
    }

    LifeStore m_store;
};

TEST_F(LifePeopleTest, VoicesAndScreenNamesMergeByLowerCaseKeepingTheFirstForm)
{
    const QList<MeetingRecord> meetings{
        // Newest first, as the Life model passes them.
        meeting(local(10, 15), QString(), {{u"S1"_s, u"Alice McKay"_s}, {u"S2"_s, u"Alice McKay"_s}}),
        meeting(local(10, 9), u"Standup"_s, {{u"S1"_s, u"Alice McKay"_s}, {u"S2"_s, QString()}}),
        // Began before the window: its names do not count even though it overlaps.
        meeting(kWindowStart.addSecs(-600), u"Late night"_s, {{u"S1"_s, u"Early Bird"_s}}),
    };
    seen(local(3, 11), u"Mail"_s, u"Alice Mckay"_s); // earlier: marks its day only
    seen(local(12, 9), u"Chat"_s, u"Alice Mckay"_s); // later: takes over the detail
    m_store.capture(local(12, 10), u"Chat"_s, u"Only once Bob Jones appears"_s);

    const QList<LifePerson> people = gather(meetings);
    ASSERT_EQ(people.size(), 1);
    EXPECT_EQ(people[0], (LifePerson{u"Alice McKay"_s, u"Seen in Chat"_s, local(12, 9, 1), daysOn({3, 10, 12})}));

    // Voices alone: the later of the two meetings of the day describes her.
    const QList<LifePerson> fromVoices = gatherPeople(meetings, kWindowStart, *LifeStore().db, kCalendar);
    ASSERT_EQ(fromVoices.size(), 1);
    EXPECT_EQ(fromVoices[0], (LifePerson{u"Alice McKay"_s, u"In a meeting"_s, local(10, 15), daysOn({10})}));
}

TEST_F(LifePeopleTest, OnlyADaysNewestThreeHundredCapturesAreRead)
{
    seen(local(5, 8), u"Mail"_s, u"Carol Danvers"_s); // the day's two oldest rows
    m_store.captures(local(5, 9), 298);
    seen(local(5, 20), u"Mail"_s, u"Dave Brown"_s);

    const QList<LifePerson> people = gather({});
    ASSERT_EQ(people.size(), 1);
    EXPECT_EQ(people[0].name, u"Dave Brown"_s);
}

TEST_F(LifePeopleTest, AtMostFortyOfTheMostActive)
{
    QList<MeetingRecord> meetings;
    // One person on three days, then 45 on one day each, later ones seen later.
    for (int day : {1, 2, 3})
        meetings.append(meeting(local(day, 8), u"Review"_s, {{u"S1"_s, u"Zed Top"_s}}));
    const QStringList first{u"Ann"_s, u"Ben"_s, u"Cid"_s, u"Dot"_s, u"Eve"_s, u"Fay"_s, u"Gus"_s, u"Hal"_s, u"Ivy"_s};
    const QStringList last{u"Ames"_s, u"Barr"_s, u"Cole"_s, u"Dunn"_s, u"Eads"_s};
    int minute = 0;
    for (const QString& a : first) {
        for (const QString& b : last)
            meetings.append(meeting(local(4, 9, minute++), QString(), {{u"S1"_s, a + u' ' + b}}));
    }

    const QList<LifePerson> people = gather(meetings);
    ASSERT_EQ(people.size(), 40);
    EXPECT_EQ(people[0].name, u"Zed Top"_s);
    EXPECT_EQ(people[1].name, u"Ivy Eads"_s); // the latest of the one-day people
    EXPECT_EQ(people[39].name, u"Ben Barr"_s); // the six earliest are left out
}

ActivityBlockRecord block(const QDateTime& start, const QString& title, const QString& project, const QString& organizations)
{
    ActivityBlockRecord record;
    record.start = start;
    record.end = start.addSecs(1800);
    record.title = title;
    record.summary = title + u" in detail"_s;
    record.project = project;
    record.organizations = organizations;
    return record;
}

TEST(LifeTopicsTest, NewestBlockNamesTheTopicAndEveryMentionCounts)
{
    const QList<ActivityBlockRecord> blocks{
        block(local(2, 10), u"Kickoff"_s, u"Atlas"_s, u"Acme"_s),
        block(local(9, 14), u"Contract"_s, QString(), u"ACME\n\nGlobex\nACME"_s), // one organisation on two lines
        block(local(-1, 9), u"Before the window"_s, u"Atlas"_s, QString()),
        block(local(9, 10), u"Planning"_s, u"Atlas"_s, u"Globex"_s),
        block(local(11, 16), u"Side"_s, u"atlas"_s, QString()),
    };

    const QList<LifeTopic> organizations = gatherOrganizations(blocks, kWindowStart, kCalendar);
    EXPECT_EQ(organizations,
              (QList<LifeTopic>{
                  {u"ACME"_s, u"Contract"_s, u"Contract in detail"_s, 3, local(9, 14), daysOn({2, 9})},
                  {u"Globex"_s, u"Contract"_s, u"Contract in detail"_s, 2, local(9, 14), daysOn({9})},
              }));

    // A block before the window still counts, but marks no day; an empty
    // project names nothing.
    const QList<LifeTopic> projects = gatherProjects(blocks, kWindowStart, kCalendar);
    EXPECT_EQ(projects, (QList<LifeTopic>{{u"atlas"_s, u"Side"_s, u"Side in detail"_s, 4, local(11, 16), daysOn({2, 9, 11})}}));

    EXPECT_TRUE(gatherProjects({}, kWindowStart, kCalendar).isEmpty());
    EXPECT_TRUE(gatherOrganizations({}, kWindowStart, kCalendar).isEmpty());
}

TEST(LifeTopicsTest, MoreBlocksFirstThenTheLaterOne)
{
    const QList<ActivityBlockRecord> blocks{
        block(local(1, 9), u"a"_s, u"Older"_s, QString()),     block(local(1, 10), u"b"_s, u"Older"_s, QString()),
        block(local(3, 9), u"c"_s, u"Newer"_s, QString()),     block(local(3, 10), u"d"_s, u"Newer"_s, QString()),
        block(local(13, 9), u"e"_s, u"Busiest"_s, QString()),  block(local(13, 9, 30), u"f"_s, u"Busiest"_s, QString()),
        block(local(13, 10), u"g"_s, u"Busiest"_s, QString()),
    };
    QStringList names;
    for (const LifeTopic& topic : gatherProjects(blocks, kWindowStart, kCalendar))
        names.append(topic.name);
    EXPECT_EQ(names, (QStringList{u"Busiest"_s, u"Newer"_s, u"Older"_s}));
}

} // namespace
} // namespace tavrik
