// Period phrases of questions, search and the local API, read in fixed time
// zones: which rule wins, the bounds each gives, and days that are 23 or 25
// hours long.
#include "insights/TimeRange.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace tavrik {
namespace {

constexpr const char* kIstanbul = "Europe/Istanbul";
constexpr const char* kNewYork = "America/New_York";

QDateTime wall(const char* zone, const char* text)
{
    const QDateTime local = QDateTime::fromString(QString::fromLatin1(text), u"yyyy-MM-dd HH:mm:ss");
    return QDateTime(local.date(), local.time(), QTimeZone(zone));
}

struct Case {
    const char* text;
    const char* now;
    const char* lower; // both null: no range
    const char* upper;
    const char* zone = kIstanbul;
    Qt::DayOfWeek firstWeekday = Qt::Monday;
};

// Wednesday 16 December 2026, 15:30 in Istanbul (UTC+3 all year).
constexpr const char* kWednesday = "2026-12-16 15:30:00";

const Case kCases[] = {
    // days, and the order of the rules
    {"What did I do yesterday and today?", kWednesday, "2026-12-15 00:00:00", "2026-12-15 23:59:59"},
    {"dün ne yaptım", kWednesday, "2026-12-15 00:00:00", "2026-12-15 23:59:59"},
    {"DÜN", kWednesday, "2026-12-15 00:00:00", "2026-12-15 23:59:59"},
    {"du\u0308n (decomposed)", kWednesday, "2026-12-15 00:00:00", "2026-12-15 23:59:59"},
    {"dünya haberleri", kWednesday, "2026-12-15 00:00:00", "2026-12-15 23:59:59"},
    {"todays notes", kWednesday, "2026-12-16 00:00:00", "2026-12-16 23:59:59"},
    {"bugün ve last week", kWednesday, "2026-12-16 00:00:00", "2026-12-16 23:59:59"},
    // weeks, starting on the calendar's first weekday
    {"last weekend", kWednesday, "2026-12-07 00:00:00", "2026-12-13 23:59:59"},
    {"geçen hafta", kWednesday, "2026-12-07 00:00:00", "2026-12-13 23:59:59"},
    {"geçen hafta", kWednesday, "2026-12-06 00:00:00", "2026-12-12 23:59:59", kIstanbul, Qt::Sunday},
    {"Show me this weekend", kWednesday, "2026-12-14 00:00:00", kWednesday},
    {"bu hafta", kWednesday, "2026-12-13 00:00:00", kWednesday, kIstanbul, Qt::Sunday},
    {"this week, asked on its first day", "2026-12-14 08:00:00", "2026-12-14 00:00:00", "2026-12-14 08:00:00"},
    // mornings reach noon even when asked before it
    {"this morning", "2026-12-16 09:00:00", "2026-12-16 00:00:00", "2026-12-16 12:00:00"},
    {"bu sabah", kWednesday, "2026-12-16 00:00:00", "2026-12-16 12:00:00"},
    // the last n hours or days, in fixed lengths
    {"last 24 hours", kWednesday, "2026-12-15 15:30:00", kWednesday},
    {"last 2 gün", kWednesday, "2026-12-14 15:30:00", kWednesday},
    {"last 2 günü", kWednesday, "2026-12-14 15:30:00", kWednesday},
    {"last 3 saat", kWednesday, "2026-12-16 12:30:00", kWednesday},
    {"last 0 days", kWednesday, kWednesday, kWednesday},
    {"son 3 günde", kWednesday, "2026-12-13 15:30:00", kWednesday},
    {"SON 5 SAAT", kWednesday, "2026-12-16 10:30:00", kWednesday},
    {"last 1 day", kWednesday, nullptr, nullptr},
    {"last 1 hour", kWednesday, nullptr, nullptr},
    {"last 1 day on monday", kWednesday, "2026-12-14 00:00:00", "2026-12-14 23:59:59"},
    {"last 99999999999999999999 days", kWednesday, nullptr, nullptr},
    {"last 99999999999999999999 days since friday", kWednesday, "2026-12-11 00:00:00", "2026-12-11 23:59:59"},
    {"last \u0663 days (Arabic-Indic three)", kWednesday, nullptr, nullptr},
    // weekdays: the latest one before today, never today
    {"on Tuesday", kWednesday, "2026-12-15 00:00:00", "2026-12-15 23:59:59"},
    {"wednesday", kWednesday, "2026-12-09 00:00:00", "2026-12-09 23:59:59"},
    {"salı", kWednesday, "2026-12-15 00:00:00", "2026-12-15 23:59:59"},
    {"SALI", kWednesday, nullptr, nullptr},
    {"cumartesi günü", kWednesday, "2026-12-12 00:00:00", "2026-12-12 23:59:59"},
    {"pazartesi", kWednesday, "2026-12-14 00:00:00", "2026-12-14 23:59:59"},
    {"pazar", kWednesday, "2026-12-13 00:00:00", "2026-12-13 23:59:59"},
    {"çarşamba", kWednesday, "2026-12-09 00:00:00", "2026-12-09 23:59:59"},
    {"how many tabs do I have open", kWednesday, nullptr, nullptr},
    // New York's clocks go forward on 8 March 2026 and back on 1 November 2026
    {"yesterday", "2026-03-09 10:00:00", "2026-03-08 00:00:00", "2026-03-08 23:59:59", kNewYork},
    {"yesterday", "2026-11-02 08:00:00", "2026-11-01 00:00:00", "2026-11-01 23:59:59", kNewYork},
    {"this morning", "2026-03-08 09:00:00", "2026-03-08 00:00:00", "2026-03-08 13:00:00", kNewYork},
    {"last week", "2026-03-11 12:00:00", "2026-03-02 00:00:00", "2026-03-08 23:59:59", kNewYork},
    {"last 24 hours", "2026-03-09 10:00:00", "2026-03-08 10:00:00", "2026-03-09 10:00:00", kNewYork},
    {"sunday", "2026-03-09 10:00:00", "2026-03-08 00:00:00", "2026-03-08 23:59:59", kNewYork},
};

TEST(TimeRangeTest, PhrasesGiveTheirRanges)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.text << " at " << c.now << " in " << c.zone);
        const Calendar calendar{QTimeZone(c.zone), c.firstWeekday};
        const std::optional<TimeRange> range = parseTimeRange(QString::fromUtf8(c.text), wall(c.zone, c.now).toUTC(), calendar);
        if (!c.lower) {
            EXPECT_EQ(range, std::nullopt);
            continue;
        }
        ASSERT_TRUE(range);
        EXPECT_EQ(range->lowerBound, wall(c.zone, c.lower)) << range->lowerBound.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(range->upperBound, wall(c.zone, c.upper)) << range->upperBound.toString(Qt::ISODate).toStdString();
    }
}

TEST(TimeRangeTest, DaysAcrossClockChangesLastTheirRealLength)
{
    const Calendar newYork{QTimeZone(kNewYork), Qt::Sunday};
    const auto length = [&](const char* now) {
        const QDateTime moment = wall(kNewYork, now);
        const TimeRange day = dayRange(-1, newYork, newYork.startOfDay(moment));
        return day.lowerBound.secsTo(day.upperBound) + 1;
    };
    EXPECT_EQ(length("2026-03-09 10:00:00"), 23 * 3600);
    EXPECT_EQ(length("2026-11-02 10:00:00"), 25 * 3600);
    EXPECT_EQ(length("2026-06-02 10:00:00"), 24 * 3600);
}

TEST(TimeRangeTest, ACountBeyondAnyDateStartsAtTheEarliestInstant)
{
    const QDateTime now = wall(kIstanbul, kWednesday);
    const std::optional<TimeRange> range =
        parseTimeRange(u"last 9223372036854775807 days", now, Calendar{QTimeZone(kIstanbul), Qt::Monday});
    ASSERT_TRUE(range);
    EXPECT_TRUE(range->lowerBound.isValid());
    EXPECT_EQ(range->lowerBound.toMSecsSinceEpoch(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(range->upperBound, now);
}

} // namespace
} // namespace tavrik
