// The meetings window's texts: clocks, meeting lengths, day captions and
// groups in a half-hour time zone around a fixed now, speaker runs and items.
#include "ui/meetings/MeetingsText.h"
#include "common/DayTitle.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavrik::meetingsview {
namespace {

TEST(MeetingsTextTest, PlaybackClock)
{
    struct Case {
        double seconds;
        const char* playback; // rounded
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0, "0:00"},
        {59.5, "1:00"},
        {59.9, "1:00"},
        {60, "1:00"},
        {1800.6, "30:01"},
        {3599.4, "59:59"},
        {3600, "1:00:00"},
        {3661, "1:01:01"},
        {3725.5, "1:02:06"},
        {90000, "25:00:00"},
        {-0.5, "0:00"},
        {-30, "0:00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {inf, "0:00"},
        {-inf, "0:00"},
        {1e300, "0:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(playbackClockText(c.seconds), QString::fromLatin1(c.playback));
    }
}

TEST(MeetingsTextTest, MeetingLengthInWholeMinutes)
{
    const QDateTime start(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);
    struct Case {
        qint64 seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 min"},           {59, "0 min"},           {59 * 60 + 59, "59 min"}, {60 * 60, "1 h 0 min"},
        {65 * 60, "1 h 5 min"}, {75 * 60, "1 h 15 min"}, {125 * 60, "2 h 5 min"},  {-150, "-2 min"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        MeetingRecord meeting;
        meeting.startedAt = start;
        meeting.endedAt = start.addSecs(c.seconds);
        EXPECT_EQ(meetingLengthText(meeting, QDateTime()), QString::fromLatin1(c.text));
    }
    // A running meeting counts up to now.
    MeetingRecord running;
    running.startedAt = start;
    EXPECT_EQ(meetingLengthText(running, start.addSecs(47 * 60 + 30)), QStringLiteral("47 min"));
}

class DayTest : public ::testing::Test {
protected:
    // UTC+05:30: local midnight is 18:30 UTC the day before.
    Calendar m_calendar{QTimeZone(5 * 3600 + 1800)};
    QLocale m_locale{QLocale::English, QLocale::UnitedStates};
    // Wednesday 4 March 2026, 00:10 local.
    QDateTime m_now{QDate(2026, 3, 3), QTime(18, 40), Qt::UTC};

    QDateTime localTime(int y, int mo, int d, int h, int mi) const
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), m_calendar.timeZone).toUTC();
    }
};

TEST_F(DayTest, Labels)
{
    struct Case {
        QDateTime at;
        const char* label;
    };
    const Case cases[] = {
        {localTime(2026, 3, 4, 0, 0), "Today"},
        {localTime(2026, 3, 3, 23, 59), "Yesterday"},
        // 18:29 UTC on 3 March is still the local 3rd: 23:59.
        {QDateTime(QDate(2026, 3, 3), QTime(18, 29), Qt::UTC), "Yesterday"},
        {localTime(2026, 3, 3, 0, 0), "Yesterday"},
        {localTime(2026, 3, 2, 23, 0), "Monday, March 2"},
        {localTime(2026, 1, 1, 8, 0), "Thursday, January 1"},
        {localTime(2025, 3, 4, 12, 0), "March 4, 2025"}, // years back, the year places it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(dayTitle(m_calendar.startOfDay(c.at), m_calendar, m_now, m_locale), QString::fromLatin1(c.label));
    }
}

TEST_F(DayTest, GroupsFollowListOrderByLocalStartDay)
{
    auto meeting = [](std::int64_t id, const QDateTime& start) {
        MeetingRecord m;
        m.id = id;
        m.startedAt = start;
        m.endedAt = start.addSecs(3600);
        return m;
    };
    // 1 was opened by id and put first although it is the oldest; 3 crosses
    // midnight and belongs to the day it started.
    const QList<MeetingRecord> meetings{
        meeting(1, localTime(2026, 2, 20, 10, 0)), meeting(2, localTime(2026, 3, 4, 0, 5)),  meeting(3, localTime(2026, 3, 3, 23, 30)),
        meeting(4, localTime(2026, 3, 3, 9, 0)),   meeting(5, localTime(2026, 2, 20, 9, 0)),
    };
    const QList<DayGroup> groups = dayGroups(meetings, m_calendar);
    ASSERT_EQ(groups.size(), 4);
    QList<QList<std::int64_t>> ids;
    for (const DayGroup& group : groups) {
        QList<std::int64_t> inGroup;
        for (const MeetingRecord& m : group.meetings)
            inGroup << *m.id;
        ids << inGroup;
    }
    EXPECT_EQ(ids, (QList<QList<std::int64_t>>{{1}, {2}, {3, 4}, {5}}));
    EXPECT_EQ(groups[1].day, localTime(2026, 3, 4, 0, 0));
    EXPECT_EQ(groups[2].day, localTime(2026, 3, 3, 0, 0));
    EXPECT_EQ(groups[0].day, groups[3].day) << "the same day twice when not adjacent";
    EXPECT_TRUE(dayGroups({}, m_calendar).isEmpty());
}

TEST(MeetingsTextTest, RunsAndItems)
{
    auto line = [](const char* speaker) {
        TranscriptSegment s;
        s.speaker = QString::fromLatin1(speaker);
        return s;
    };
    EXPECT_EQ(makeRuns({line("you"), line("you"), line("others-2"), line("you")}), (QList<bool>{true, false, true, true}));
    EXPECT_EQ(makeRuns({line("others"), line("Others"), line("others")}), (QList<bool>{true, true, true})) << "exact comparison";
    EXPECT_TRUE(makeRuns({}).isEmpty());

    EXPECT_EQ(listItems(QStringLiteral("A\n\nB")), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(listItems(QStringLiteral("  spaced \n- dash")), (QStringList{QStringLiteral("  spaced "), QStringLiteral("- dash")}));
    EXPECT_TRUE(listItems(QStringLiteral("\n\n")).isEmpty());
    EXPECT_TRUE(listItems(std::nullopt).isEmpty());
}

TEST(MeetingsTextTest, Sentences)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(languageName(QStringLiteral("de"), english), QStringLiteral("German"));
    EXPECT_EQ(languageName(QStringLiteral("xx"), english), QStringLiteral("xx")) << "unnamed codes stay as they are";
    EXPECT_EQ(translationNotice(QStringLiteral("tr"), QStringLiteral("Built-in model"), english),
              QStringLiteral("Machine translation into Turkish by Built-in model. Check names, numbers and dates against the original."));
    EXPECT_EQ(templateName(std::nullopt), QStringLiteral("General"));
    EXPECT_EQ(templateName(QStringLiteral("nonsense")), QStringLiteral("General"));
    EXPECT_EQ(templateName(QStringLiteral("sales")), QStringLiteral("Sales call"));

    MeetingRecord untitled;
    untitled.startedAt = QDateTime(QDate(2026, 3, 4), QTime(9, 41), Qt::LocalTime).toUTC();
    untitled.endedAt = untitled.startedAt.addSecs(45 * 60);
    EXPECT_EQ(displayTitle(untitled), QStringLiteral("Meeting"));
    EXPECT_EQ(rowSubtitle(untitled, QDateTime(), english),
              english.toString(QTime(9, 41), QLocale::ShortFormat) + QStringLiteral(" \u00B7 45 min"));
    EXPECT_TRUE(reminderNote(untitled, english).startsWith(QStringLiteral("From Tavrik \u00B7 Meeting \u00B7 3/4/26")));
    EXPECT_TRUE(pageSubtitle(untitled, QDateTime(), QStringLiteral("Extractive summary"), english)
                    .endsWith(QStringLiteral(" \u00B7 45 min \u00B7 Extractive summary")));

    EXPECT_EQ(remindersMessage({true, 2, std::nullopt}), QStringLiteral("2 reminders added to your task list"));
    EXPECT_EQ(remindersMessage({true, 1, std::nullopt}), QStringLiteral("1 reminder added to your task list"));
    EXPECT_EQ(remindersMessage({false, 0, QStringLiteral("No Reminders list is available.")}),
              QStringLiteral("No Reminders list is available."));
    EXPECT_EQ(remindersMessage({false, 0, std::nullopt}), QStringLiteral("The reminders could not be added to your task list."));
}

} // namespace
} // namespace tavrik::meetingsview
