// The Life page's rules as plain functions: the hours grid's scale and
// colours, the instants its clicks and buttons ask for (in a zone with clock
// changes), the ages of the day dots, and the texts the rows show.
#include "ui/pages/LifeDays.h"

#include "common/DateText.h"
#include "database/ActivityStats.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

const QTimeZone kBerlin("Europe/Berlin");
const Calendar kCalendar{kBerlin, Qt::Monday};
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

CaptureDay dayWith(std::initializer_list<std::pair<int, int>> counts)
{
    CaptureDay day;
    for (const auto& [hour, count] : counts)
        day.hours[hour] = count;
    return day;
}

TEST(LifeDaysTest, HourPeakAndOpacity)
{
    EXPECT_EQ(hourPeak({}), 1) << "no day";
    EXPECT_EQ(hourPeak({dayWith({}), dayWith({})}), 1) << "all zero";
    EXPECT_EQ(hourPeak({dayWith({{3, 1}})}), 1) << "the busiest hour has one capture";
    EXPECT_EQ(hourPeak({dayWith({{3, 12}}), dayWith({{22, 40}, {23, 7}})}), 40);

    const struct {
        int count;
        int peak;
        double opacity;
    } cases[] = {
        {0, 40, 0},
        {10, 40, 0.55},
        {25, 40, 1},
        {24, 40, 0.25 + 0.75 * 0.96},
        {40, 40, 1},
        {1, 1, 1}, // a peak below 2 shows every used hour fully
        {1, 1000, 0.25 + 0.75 * 0.0016},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " of " << c.peak);
        EXPECT_NEAR(hourOpacity(c.count, c.peak), c.opacity, 1e-9);
    }
}

TEST(LifeDaysTest, HourTooltip)
{
    EXPECT_EQ(hourTooltip(9, 42), u"09:00 \u00B7 42 moments"_s);
    EXPECT_EQ(hourTooltip(23, 1), u"23:00 \u00B7 1 moment"_s);
    EXPECT_EQ(hourTooltip(5, 0), QString());
}

TEST(LifeDaysTest, AnHourOpensAtItsMiddleByTheLocalClock)
{
    // Spring forward (23 hours) and fall back (25 hours) in Berlin, and a plain day.
    for (const QDate date : {QDate(2026, 3, 29), QDate(2026, 10, 25), QDate(2026, 6, 1)}) {
        SCOPED_TRACE(date.toString(Qt::ISODate).toStdString());
        const QDateTime start = kCalendar.startOfDay(date);
        const QDateTime late = hourMiddle(start, 23, kCalendar).toTimeZone(kBerlin);
        EXPECT_EQ(late.date(), date);
        EXPECT_EQ(late.time(), QTime(23, 30));
        EXPECT_EQ(hourMiddle(start, 0, kCalendar).toTimeZone(kBerlin).time(), QTime(0, 30));
    }
    EXPECT_FALSE(hourMiddle(QDateTime(), 5, kCalendar).isValid());
    EXPECT_EQ(dayMidday(kCalendar.startOfDay(QDate(2026, 12, 13))).toTimeZone(kBerlin),
              QDateTime(QDate(2026, 12, 13), QTime(12, 0), kBerlin));
}

TEST(LifeDaysTest, YesterdayAcrossMonthsAndClockChanges)
{
    const struct {
        QDateTime now;
        QDate yesterday;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 1), QTime(0, 10), kBerlin), QDate(2026, 2, 28)},
        {QDateTime(QDate(2028, 3, 1), QTime(23, 50), kBerlin), QDate(2028, 2, 29)},
        {QDateTime(QDate(2026, 1, 1), QTime(9, 0), kBerlin), QDate(2025, 12, 31)},
        {QDateTime(QDate(2026, 3, 30), QTime(1, 0), kBerlin), QDate(2026, 3, 29)}, // after the short day
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
        const QDateTime start = yesterdayStart(c.now, kCalendar).toTimeZone(kBerlin);
        EXPECT_EQ(start.date(), c.yesterday);
        EXPECT_EQ(start.time(), QTime(0, 0));
    }
}

// The day dots' age beside a row: whole units, cut toward zero.
TEST(LifeDaysTest, AgesOfTheDayDots)
{
    const QDateTime now(QDate(2026, 3, 6), QTime(12, 0), QTimeZone::utc());
    const struct {
        qint64 secondsAgo;
        const char* text;
    } cases[] = {
        {30, "1m"},        {90, "1m"},
        {119, "1m"},       {59 * 60, "59m"},
        {3600, "1h"},      {23 * 3600 + 59 * 60, "23h"},
        {25 * 3600, "1d"}, {13 * 86400 + 23 * 3600, "13d"},
        {-600, "1m"}, // seen after now (the clock went back)
    };
    for (const auto& c : cases)
        EXPECT_EQ(relativeTimeText(now.addSecs(-c.secondsAgo), now), QLatin1String(c.text)) << c.secondsAgo;
}

TEST(LifeDaysTest, RulesNoteCountsUserPerceivedCharacters)
{
    const QString flag = u"\U0001F1F9\U0001F1F7"_s; // two code points, four UTF-16 units, one character
    const QString limit = u"a"_s.repeated(kRulesModelLimit);
    EXPECT_FALSE(rulesOverLimit(limit));
    EXPECT_TRUE(rulesOverLimit(limit + u"b"_s));
    EXPECT_FALSE(rulesOverLimit(u"a"_s.repeated(kRulesModelLimit - 1) + flag)) << "2,000 characters, 2,003 units";
    EXPECT_TRUE(rulesOverLimit(limit + flag));
    EXPECT_FALSE(rulesOverLimit(flag.repeated(kRulesModelLimit))) << "2,000 flags";
    EXPECT_FALSE(rulesOverLimit(QString()));
}

TEST(LifeDaysTest, PageTexts)
{
    EXPECT_EQ(shortDayText(kCalendar.startOfDay(QDate(2026, 12, 13)), kCalendar, kEnglish), u"Sun, Dec 13"_s);
    EXPECT_EQ(longDayText(kCalendar.startOfDay(QDate(2026, 12, 13)), kCalendar, kEnglish), u"Sunday, December 13"_s);
    EXPECT_EQ(dayTotalText(0, kEnglish), QString());
    EXPECT_EQ(dayTotalText(12345, kEnglish), u"12,345"_s);

    EXPECT_EQ(latestHeadline(u"Shipped the importer."_s, false, 0), u"Shipped the importer."_s);
    EXPECT_EQ(latestHeadline(std::nullopt, false, 0), u"No day report yet."_s) << "before the first load";
    EXPECT_EQ(latestHeadline(std::nullopt, true, 0),
              u"Nothing kept yet. Your days show up here once Tavrik has been recording for a while."_s);
    EXPECT_EQ(latestHeadline(std::nullopt, true, 3), u"No day report yet."_s);
    EXPECT_EQ(latestFactsText(1204, 7500, {u"Firefox"_s, u"Files"_s}, kEnglish),
              u"1,204 moments \u00B7 2h 05m captured \u00B7 Firefox \u00B7 Files"_s);
    EXPECT_EQ(latestFactsText(0, 0, {}, kEnglish), u"0 moments \u00B7 0m captured"_s);

    EXPECT_EQ(highlightLines(u"First\n\n  spaced inside  \n"_s), (QStringList{u"First"_s, u"  spaced inside  "_s}));
    EXPECT_EQ(highlightLines(u"\n"_s), QStringList());
    EXPECT_EQ(highlightLines(u"   "_s), QStringList{u"   "_s}) << "a line of spaces is not empty";

    EXPECT_EQ(attendeesText({u"Ana"_s, u"Bo"_s, u"Cy"_s, u"Di"_s, u"Ed"_s}, u"Work"_s), u"Ana, Bo, Cy +2"_s);
    EXPECT_EQ(attendeesText({u"Ana"_s, u"Bo"_s, u"Cy"_s}, u"Work"_s), u"Ana, Bo, Cy"_s);
    EXPECT_EQ(attendeesText({}, u"Work"_s), u"Work"_s);

    const QDateTime start(QDate(2026, 3, 5), QTime(10, 0), kBerlin);
    const QString ten = kEnglish.toString(QTime(10, 0), QLocale::ShortFormat); // "10:00 AM", its space as the locale has it
    EXPECT_EQ(meetingTimeText(start, start.addSecs(45 * 60), kCalendar, kEnglish),
              u"Mar 5 \u00B7 "_s + ten + u'\u2013' + kEnglish.toString(QTime(10, 45), QLocale::ShortFormat));
    EXPECT_EQ(meetingTimeText(start, std::nullopt, kCalendar, kEnglish), u"Mar 5 \u00B7 "_s + ten);
    const QDateTime lateStart(QDate(2026, 3, 5), QTime(23, 30), kBerlin);
    EXPECT_FALSE(meetingTimeText(lateStart, lateStart.addSecs(3600), kCalendar, kEnglish).contains(u"Mar 6"_s))
        << "an end after midnight shows its time only";

    EXPECT_EQ(personQuestion(u"ana lima"_s), u"What do I know about ana lima? What did they say or send, and when?"_s);
    EXPECT_EQ(topicQuestion(u"Atlas"_s), u"What happened with Atlas recently? What was decided and what is still open?"_s);
    EXPECT_EQ(topicSubtitle(u"Planning"_s, u"Sketched the API."_s), u"Planning \u00B7 Sketched the API."_s);
    EXPECT_EQ(topicSubtitle(QString(), u"Sketched the API."_s), u"Sketched the API."_s);
    EXPECT_EQ(topicSubtitle(QString(), QString()), QString());
}

TEST(LifeDaysTest, EmptyTopicTabs)
{
    const struct {
        const char* kind;
        int blocks;
        const char* title;
        const char* message;
    } cases[] = {
        {"project", 0, "No projects yet",
         "Projects come from Library: once your half hours are written up, the projects they were about gather here."},
        {"project", 3, "No projects yet", "No projects came up in the last 14 days."},
        {"organization", 0, "No organizations yet",
         "Organizations come from Library: once your half hours are written up, the organizations they were about gather here."},
        {"organization", 1, "No organizations yet", "No organizations came up in the last 14 days."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(topicsEmptyTitle(QLatin1String(c.kind)), QLatin1String(c.title));
        EXPECT_EQ(topicsEmptyMessage(QLatin1String(c.kind), c.blocks), QLatin1String(c.message));
    }
}

} // namespace
} // namespace tavrik
