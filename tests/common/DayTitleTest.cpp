// Day headings: the day boundary is the calendar's, not UTC's, and the year
// is written only for a day of an earlier year, whatever the locale's order.
#include "common/DayTitle.h"

#include "common/Calendar.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

const QTimeZone kBerlin("Europe/Berlin");

QDateTime berlin(int year, int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), kBerlin);
}

TEST(DayTitleTest, NamesTheDayAsAPersonWould)
{
    const Calendar calendar{kBerlin, Qt::Monday};
    // Just after midnight, the night after the clock change.
    const QDateTime now = berlin(2026, 3, 30, 0, 10);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        QDateTime day;
        QLocale locale;
        const char* title;
    };
    const Case cases[] = {
        {now, english, "Today"},
        {berlin(2026, 3, 29, 23, 50), english, "Yesterday"},
        // 22:30 UTC on the 29th is already the 30th in Berlin.
        {QDateTime(QDate(2026, 3, 29), QTime(22, 30), Qt::UTC), english, "Today"},
        {QDateTime(QDate(2026, 3, 28), QTime(23, 30), Qt::UTC), english, "Yesterday"},
        {berlin(2026, 3, 28, 12), english, "Saturday, March 28"},
        {berlin(2026, 1, 1, 8), english, "Thursday, January 1"},
        {berlin(2025, 12, 31, 8), english, "December 31, 2025"},
        {berlin(2024, 3, 5, 9), english, "March 5, 2024"},
        {berlin(2026, 3, 5, 9), german, "Donnerstag, 5. März"},
        {berlin(2024, 3, 5, 9), german, "5. März 2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(dayTitle(c.day, calendar, now, c.locale), QString::fromUtf8(c.title));
    }
}

} // namespace
} // namespace tavrik
