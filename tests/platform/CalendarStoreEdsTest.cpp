// Reads a real Evolution Data Server: its source registry and calendar factory
// run on the private session bus of tests/support/with-session, under temporary
// XDG folders that hold the test's calendar sources and iCalendar files. The
// user's own calendars are never touched.
#include "platform/calendar/CalendarModule.h"
#include "platform/calendar/CalendarStoreEds.h"

#include "support/EdsSession.h"

#include <QDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>

using namespace tavrik;
using Status = CalendarAttendee::Status;
using tavrik::test::insidePrivateSession;
using tavrik::test::SharedEdsServices;
using tavrik::test::writeFile;

namespace {

QByteArray calendarFile(const QByteArray& events)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tavrik tests//EN\r\n" + events + "END:VCALENDAR\r\n";
}

QByteArray localCalendarSource(const QString& name, bool enabled, const QString& icsPath, const QString& email)
{
    QByteArray text = "[Data Source]\nDisplayName=" + name.toUtf8() + "\nEnabled=" + (enabled ? "true" : "false")
        + "\nParent=local-stub\n\n[Calendar]\nBackendName=local\n\n[Local Backend]\nCustomFile=" + QUrl::fromLocalFile(icsPath).toEncoded()
        + "\n";
    if (!email.isEmpty())
        text += "EmailAddress=" + email.toUtf8() + "\n";
    return text;
}

// The test's calendars, a disabled one and a mail identity.
bool writeSources()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString sources = config + QStringLiteral("/evolution/sources/");
    const QString work = data + QStringLiteral("/work.ics");
    const QString archive = data + QStringLiteral("/archive.ics");
    return writeFile(work,
                     calendarFile(
                         // A meeting with the calendar's own address among its attendees.
                         "BEGIN:VEVENT\r\nUID:planning@test\r\nDTSTAMP:20291201T000000Z\r\n"
                         "DTSTART:20300101T100000Z\r\nDTEND:20300101T110000Z\r\nSUMMARY:Planning\r\n"
                         "ORGANIZER;CN=Ann Lee:mailto:ann@example.com\r\n"
                         "ATTENDEE;CN=Ann Lee;PARTSTAT=ACCEPTED:mailto:ann@example.com\r\n"
                         "ATTENDEE;CN=Me;PARTSTAT=TENTATIVE:mailto:me@example.com\r\n"
                         "ATTENDEE:mailto:bo@example.com\r\nEND:VEVENT\r\n"
                         // Daily in Berlin time, one day left out.
                         "BEGIN:VEVENT\r\nUID:standup@test\r\nDTSTAMP:20291201T000000Z\r\n"
                         "DTSTART;TZID=Europe/Berlin:20291230T093000\r\nDTEND;TZID=Europe/Berlin:20291230T094500\r\n"
                         "RRULE:FREQ=DAILY;COUNT=10\r\nEXDATE;TZID=Europe/Berlin:20300102T093000\r\n"
                         "SUMMARY:Standup\r\nEND:VEVENT\r\n"
                         // Declined under a mail identity's address, written in other case.
                         "BEGIN:VEVENT\r\nUID:budget@test\r\nDTSTAMP:20291201T000000Z\r\n"
                         "DTSTART:20300102T150000Z\r\nDTEND:20300102T160000Z\r\nSUMMARY:Budget\r\n"
                         "ATTENDEE;CN=Ann Lee:mailto:ann@example.com\r\n"
                         "ATTENDEE;PARTSTAT=DECLINED:MAILTO:Me.Work@Example.ORG\r\nEND:VEVENT\r\n"
                         "BEGIN:VEVENT\r\nUID:offsite@test\r\nDTSTAMP:20291201T000000Z\r\n"
                         "DTSTART;VALUE=DATE:20300102\r\nDTEND;VALUE=DATE:20300103\r\nSUMMARY:Offsite\r\nEND:VEVENT\r\n"
                         // Before the range.
                         "BEGIN:VEVENT\r\nUID:old@test\r\nDTSTAMP:20291201T000000Z\r\n"
                         "DTSTART:20291220T100000Z\r\nDTEND:20291220T110000Z\r\nSUMMARY:Old\r\nEND:VEVENT\r\n"))
        && writeFile(archive,
                     calendarFile("BEGIN:VEVENT\r\nUID:hidden@test\r\nDTSTAMP:20291201T000000Z\r\n"
                                  "DTSTART:20300101T120000Z\r\nDTEND:20300101T130000Z\r\nSUMMARY:Hidden\r\nEND:VEVENT\r\n"))
        && writeFile(sources + QStringLiteral("tavrik-test-work.source"),
                     localCalendarSource(QStringLiteral("Work"), true, work, QStringLiteral("me@example.com")))
        && writeFile(sources + QStringLiteral("tavrik-test-archive.source"),
                     localCalendarSource(QStringLiteral("Archive"), false, archive, QString()))
        && writeFile(sources + QStringLiteral("tavrik-test-identity.source"),
                     "[Data Source]\nDisplayName=Me at work\nEnabled=true\n\n[Mail Identity]\nAddress=me.work@example.org\nName=Me\n");
}

const char* const kNotInside = tavrik::test::kNotInsideSession;

QDateTime utc(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

class CalendarStoreEdsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!insidePrivateSession())
            GTEST_SKIP() << kNotInside;
        const QString& problem = SharedEdsServices::start(writeSources);
        if (!problem.isEmpty())
            GTEST_SKIP() << problem.toStdString();
    }
};

} // namespace

// Declared first so it runs before the service is started.
TEST(CalendarStoreEdsWithoutService, ReportsUnavailable)
{
    if (!insidePrivateSession())
        GTEST_SKIP() << kNotInside;
    if (SharedEdsServices::started())
        GTEST_SKIP() << "the calendar service already runs in this session (tests ran out of order)";
    CalendarStoreEds store;
    EXPECT_FALSE(store.isAvailable());
    EXPECT_FALSE(store.events(utc(2030, 1, 1, 0, 0), utc(2030, 1, 4, 0, 0)).has_value());
}

TEST_F(CalendarStoreEdsTest, ReadsOccurrencesOfEnabledCalendarsWithTheUsersPart)
{
    CalendarStoreEds store;
    EXPECT_TRUE(store.isAvailable());

    const std::optional<std::vector<CalendarEvent>> read = store.events(utc(2030, 1, 1, 0, 0), utc(2030, 1, 4, 0, 0));
    ASSERT_TRUE(read.has_value());
    std::vector<CalendarEvent> events = *read;
    std::sort(events.begin(), events.end(), [](const CalendarEvent& a, const CalendarEvent& b) { return a.start < b.start; });

    QStringList titles;
    for (const CalendarEvent& event : events)
        titles.append(event.title);
    // No "Hidden" (its calendar is disabled), no "Old" (before the range), and the Standup of 2 January was left out.
    ASSERT_EQ(titles.join(u',').toStdString(), "Standup,Planning,Offsite,Budget,Standup");

    const CalendarEvent& firstStandup = events[0];
    const CalendarEvent& lastStandup = events[4];
    EXPECT_FALSE(firstStandup.allDay);
    EXPECT_EQ(firstStandup.start, utc(2030, 1, 1, 8, 30)) << "09:30 in Berlin in winter";
    EXPECT_EQ(firstStandup.end, utc(2030, 1, 1, 8, 45));
    EXPECT_EQ(lastStandup.start, utc(2030, 1, 3, 8, 30));
    EXPECT_EQ(firstStandup.identifier, lastStandup.identifier);
    EXPECT_EQ(firstStandup.identifier, QStringLiteral("tavrik-test-work/standup@test"));

    const CalendarEvent& planning = events[1];
    EXPECT_EQ(planning.start, utc(2030, 1, 1, 10, 0));
    EXPECT_EQ(planning.end, utc(2030, 1, 1, 11, 0));
    EXPECT_EQ(planning.calendarTitle, QStringLiteral("Work"));
    const std::vector<CalendarAttendee> planningAttendees{
        {QStringLiteral("Ann Lee"), QStringLiteral("mailto:ann@example.com"), Status::accepted, false},
        {QStringLiteral("Me"), QStringLiteral("mailto:me@example.com"), Status::tentative, true},
        {QString(), QStringLiteral("mailto:bo@example.com"), Status::pending, false},
    };
    EXPECT_EQ(planning.attendees, planningAttendees);

    const CalendarEvent& offsite = events[2];
    EXPECT_TRUE(offsite.allDay);
    EXPECT_EQ(offsite.start.secsTo(offsite.end), 24 * 3600);
    EXPECT_LE(std::abs(offsite.start.secsTo(utc(2030, 1, 2, 0, 0))), 14 * 3600) << "midnight of 2 January in the system's zone";

    const CalendarEvent& budget = events[3];
    ASSERT_EQ(budget.attendees.size(), 2u);
    EXPECT_FALSE(budget.attendees[0].isCurrentUser);
    EXPECT_TRUE(budget.attendees[1].isCurrentUser) << "a mail identity's address, in any case, is the user's";
    EXPECT_EQ(budget.attendees[1].status, Status::declined);
}

// The program reaches the service through the calendar module, loaded from the
// build tree on the first call.
TEST_F(CalendarStoreEdsTest, TheProgramsModuleReadsTheSameOccurrences)
{
    CalendarStoreModule store;
    EXPECT_TRUE(store.isAvailable());
    const std::optional<std::vector<CalendarEvent>> read = store.events(utc(2030, 1, 1, 0, 0), utc(2030, 1, 4, 0, 0));
    ASSERT_TRUE(read.has_value());
    QStringList titles;
    for (const CalendarEvent& event : *read)
        titles.append(event.title);
    titles.sort();
    EXPECT_EQ(titles.join(u',').toStdString(), "Budget,Offsite,Planning,Standup,Standup");
}
