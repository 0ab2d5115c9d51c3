// The one plural rule of every count on screen, and the one form of a
// moment's date and time (hours and minutes, whatever the locale's short
// time carries).
#include "common/Calendar.h"
#include "common/CountText.h"
#include "common/DateText.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(CountTextTest, OneIsSingularEveryOtherCountPlural)
{
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 rows"}, {1, "1 row"}, {2, "2 rows"}, {11, "11 rows"}, {21, "21 rows"}, {-1, "-1 row"}, {1204, "1204 rows"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(countText(count, u"row"_s, u"rows"_s), QString::fromLatin1(text)) << count;
    EXPECT_EQ(countText(1, u"memory"_s, u"memories"_s), u"1 memory"_s);
    EXPECT_EQ(countText(1204, u"file"_s, u"files"_s, QLocale(QLocale::English, QLocale::UnitedStates)), u"1,204 files"_s);
    EXPECT_EQ(countNoun(1, u"fact about you"_s, u"facts about you"_s), u"fact about you"_s);
}

TEST(CountTextTest, AMomentReadsOneWayWithoutSeconds)
{
    const QTimeZone zone(QByteArrayLiteral("Europe/Berlin"));
    const QDateTime moment(QDate(2026, 12, 18), QTime(11, 53, 23), zone);
    const Calendar calendar{zone};
    struct Case {
        QLocale locale;
        const char* dateTime;
        const char* time;
    };
    // C's short time is "HH:mm:ss": the seconds are what the Library's half
    // hours and the search rows showed.
    for (const Case& c : {Case{QLocale::c(), "18 Dec 2026, 11:53", "11:53"},
                          Case{QLocale(QLocale::English, QLocale::UnitedStates), "Dec 18, 2026, 11:53\u202fAM", "11:53\u202fAM"},
                          Case{QLocale(QLocale::German, QLocale::Germany), "18. Dez. 2026, 11:53", "11:53"}}) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // Newer locale data puts a narrow no-break space before AM; either is the same form.
        const auto spaced = [](QString text) { return text.replace(QChar(0x202F), u' '); };
        EXPECT_EQ(spaced(abbreviatedDateTimeText(moment, c.locale, zone)), spaced(QString::fromUtf8(c.dateTime)));
        EXPECT_EQ(spaced(shortTimeText(moment, calendar, c.locale)), spaced(QString::fromUtf8(c.time)));
    }
}

} // namespace
} // namespace tavrik
