// The Life page's plain texts: the day report lead at the edges of its
// sentence length (counted in user-perceived characters), the day of a coming
// meeting in the user's time zone and locale, and a meeting row's subtitle.
#include "ui/pages/LifeText.h"

#include "database/Records.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

// A first sentence of `length` user-perceived characters, its dot included;
// each "é" is two UTF-16 units, so a unit count lands on the other side of
// both limits.
QString sentenceOf(int length)
{
    return u"e\u0301"_s.repeated(length - 1) + u'.';
}

TEST(LifeTextTest, DayReportHeadline)
{
    struct Case {
        QString headline;
        QString summary;
        QString expected;
    };
    const QString s11 = sentenceOf(11), s12 = sentenceOf(12), s180 = sentenceOf(180), s181 = sentenceOf(181);
    const Case cases[] = {
        {u"Busy day"_s, s11 + u" More."_s, u"Busy day"_s},
        {u"Busy day"_s, s12 + u" More."_s, u"Busy day. "_s + s12},
        {u"Busy day"_s, s180 + u" More."_s, u"Busy day. "_s + s180},
        {u"Busy day"_s, s181 + u" More."_s, u"Busy day"_s},
        {u" Busy day.\n"_s, s12, u"Busy day. "_s + s12},
        {u" \t"_s, u"Wrote the plan. Then lunch."_s, u"Wrote the plan."_s},
        {u""_s, u"..  Leading dots first . Then more."_s, u"Leading dots first."_s},
        {u""_s, u"  . Blanks between dots are no sentence."_s, u"Blanks between dots are no sentence."_s},
        {u""_s, u"No closing dot at all "_s, u"No closing dot at all."_s},
        {u""_s, u"..."_s, u""_s},
        {u"Quiet"_s, u"..."_s, u"Quiet"_s},
        {u""_s, u""_s, u""_s},
    };
    for (const Case& c : cases) {
        DigestRecord digest;
        digest.headline = c.headline;
        digest.summary = c.summary;
        EXPECT_EQ(dayReportHeadline(digest), c.expected) << c.headline.toStdString() << " | " << c.summary.toStdString();
    }
}

TEST(LifeTextTest, UpcomingDayTextCountsDaysInTheUsersZone)
{
    const QTimeZone berlin("Europe/Berlin");
    const Calendar calendar{berlin, Qt::Monday};
    const QDateTime now(QDate(2026, 3, 6), QTime(10, 0), berlin); // a Friday
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const std::pair<QDateTime, const char*> cases[] = {
        {now.addSecs(-1), "Now"},
        {now, "Today"},
        {QDateTime(QDate(2026, 3, 6), QTime(23, 59), berlin), "Today"},
        // 23:30 UTC is already Saturday in Berlin.
        {QDateTime(QDate(2026, 3, 6), QTime(23, 30), QTimeZone::utc()), "Tomorrow"},
        {QDateTime(QDate(2026, 3, 7), QTime(23, 59), berlin), "Tomorrow"},
        {QDateTime(QDate(2026, 3, 8), QTime(0, 0), berlin), "Sunday"},
        {QDateTime(QDate(2026, 3, 13), QTime(9, 0), berlin), "Friday"},
    };
    for (const auto& [start, text] : cases)
        EXPECT_EQ(upcomingDayText(start, now, calendar, english), QString::fromLatin1(text)) << start.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(upcomingDayText(QDateTime(QDate(2026, 3, 8), QTime(9, 0), berlin), now, calendar, QLocale(QLocale::German)), u"Sonntag"_s);
}

TEST(LifeTextTest, MeetingDetail)
{
    struct Case {
        QMap<QString, QString> names;
        std::optional<QString> actionItems;
        std::optional<QString> summary;
        QString expected;
    };
    const Case cases[] = {
        // Five distinct names (one given twice, one blank): the first four in
        // plain scalar order, capitals before small letters.
        {{{u"s1"_s, u"Eve"_s},
          {u"s2"_s, u"bob"_s},
          {u"s3"_s, u"Alice"_s},
          {u"s4"_s, u"Dan"_s},
          {u"s5"_s, u"Carol"_s},
          {u"s6"_s, u"Alice"_s},
          {u"s7"_s, u""_s}},
         u"Send the deck\n   \n\nBook a room\r\n\t"_s,
         u"Planned the launch."_s,
         u"Alice, Carol, Dan, Eve \u00B7 2 action items \u00B7 Planned the launch."_s},
        // U+FF21 is below U+1F600 as a scalar but above its surrogates in UTF-16.
        {{{u"a"_s, u"\U0001F600"_s}, {u"b"_s, u"\uFF21"_s}}, u"One thing"_s, std::nullopt, u"\uFF21, \U0001F600 \u00B7 1 action item"_s},
        {{}, u" \n\t\n"_s, u"Just the summary"_s, u"Just the summary"_s},
        {{}, std::nullopt, u""_s, u""_s},
    };
    for (const Case& c : cases) {
        MeetingRecord meeting;
        meeting.startedAt = QDateTime(QDate(2026, 3, 6), QTime(9, 0), QTimeZone::utc());
        if (!c.names.isEmpty())
            meeting.speakerNames = MeetingRecord::speakerNamesText(c.names);
        meeting.actionItems = c.actionItems;
        meeting.summary = c.summary;
        EXPECT_EQ(meetingDetail(meeting), c.expected) << c.expected.toStdString();
    }
}

} // namespace
} // namespace tavrik
