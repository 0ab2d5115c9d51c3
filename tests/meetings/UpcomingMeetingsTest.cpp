#include "meetings/UpcomingMeetings.h"

#include "common/Clock.h"
#include "platform/calendar/CalendarStoreFake.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using Access = UpcomingMeetings::Access;
using Status = CalendarAttendee::Status;

CalendarAttendee user(Status status)
{
    return {QStringLiteral("Me"), QStringLiteral("mailto:me@example.com"), status, true};
}

CalendarAttendee guest(const QString& name, const QString& address, Status status = Status::accepted)
{
    return {name, address, status, false};
}

class UpcomingMeetingsTest : public ::testing::Test {
protected:
    UpcomingMeetingsTest()
        : settings(temp.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
    {
    }

    std::unique_ptr<UpcomingMeetings> make()
    {
        auto meetings = std::make_unique<UpcomingMeetings>(store, settings, clock,
                                                           [this](std::function<void()> work) { jobs.push_back(std::move(work)); });
        QObject::connect(meetings.get(), &UpcomingMeetings::eventsChanged, [this] { ++eventsChanges; });
        return meetings;
    }

    std::unique_ptr<UpcomingMeetings> makeConnected()
    {
        settings.setValue(QLatin1String(UpcomingMeetings::kConnectedKey), true);
        auto meetings = make();
        settle();
        return meetings;
    }

    // Runs the queued background reads and delivers their results, until nothing is left.
    void settle()
    {
        for (int round = 0; round < 10; ++round) {
            while (!jobs.empty()) {
                auto job = std::move(jobs.front());
                jobs.pop_front();
                job();
            }
            QCoreApplication::processEvents();
        }
    }

    // An event relative to the clock's now.
    CalendarEvent event(const QString& title, std::chrono::minutes fromNow, std::chrono::minutes length,
                        std::vector<CalendarAttendee> attendees = {}) const
    {
        CalendarEvent e;
        e.identifier = QStringLiteral("work/") + title;
        e.title = title;
        e.start = clock.now().addSecs(std::chrono::duration_cast<std::chrono::seconds>(fromNow).count());
        e.end = e.start.addSecs(std::chrono::duration_cast<std::chrono::seconds>(length).count());
        e.calendarTitle = QStringLiteral("Work");
        e.attendees = std::move(attendees);
        return e;
    }

    static std::string titles(const QList<UpcomingMeetings::Event>& events)
    {
        QStringList result;
        for (const auto& e : events)
            result.append(e.title);
        return result.join(QStringLiteral(" | ")).toStdString();
    }

    QTemporaryDir temp;
    QSettings settings;
    ManualClock clock{QDateTime(QDate(2025, 12, 5), QTime(13, 30), Qt::UTC)};
    std::shared_ptr<CalendarStoreFake> store = std::make_shared<CalendarStoreFake>();
    std::deque<std::function<void()>> jobs;
    int eventsChanges = 0;
};

TEST_F(UpcomingMeetingsTest, AccessFollowsConsentAndTheCalendarService)
{
    struct Case {
        const char* name;
        bool connected;
        bool available;
        Access expected;
    };
    const Case cases[] = {
        {"never connected", false, true, Access::notAsked},
        {"connected, service answers", true, true, Access::granted},
        {"connected, no service", true, false, Access::denied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setValue(QLatin1String(UpcomingMeetings::kConnectedKey), c.connected);
        store->setAvailable(c.available);
        store->setEvents({event(QStringLiteral("Sync"), 30min, 30min)});
        const int readsBefore = store->reads();

        auto meetings = make(); // reads access by itself
        meetings->refresh(clock.now());
        settle();

        EXPECT_EQ(meetings->access(), c.expected);
        EXPECT_EQ(meetings->events().size(), c.expected == Access::granted ? 1 : 0);
        if (!c.connected) {
            EXPECT_EQ(store->reads(), readsBefore) << "no calendar is read before the user connects it";
        }
    }
}

// A connect that finds no calendar keeps the card with its reason and
// stores nothing, so the next start does not take the user as connected.
TEST_F(UpcomingMeetingsTest, ConnectingWhenNoCalendarAnswersIsNotRemembered)
{
    store->setAvailable(false);
    auto meetings = make();
    settle();
    bool done = false;
    meetings->requestAccess([&] { done = true; });
    settle();
    EXPECT_TRUE(done);
    EXPECT_EQ(meetings->access(), Access::denied);
    EXPECT_FALSE(settings.contains(QLatin1String(UpcomingMeetings::kConnectedKey)));
    EXPECT_EQ(make()->access(), Access::notAsked) << "a new start asks again";
}

TEST_F(UpcomingMeetingsTest, ConnectingRemembersConsentAndReadsAtOnce)
{
    store->setEvents({event(QStringLiteral("Sync"), 30min, 30min)});
    auto meetings = make();
    settle();
    ASSERT_EQ(meetings->access(), Access::notAsked);

    bool done = false;
    meetings->requestAccess([&] {
        done = true;
        EXPECT_EQ(meetings->access(), Access::granted);
        EXPECT_EQ(meetings->events().size(), 1);
    });
    settle();
    EXPECT_TRUE(done);
    EXPECT_TRUE(settings.value(QLatin1String(UpcomingMeetings::kConnectedKey)).toBool());

    // Connecting without a calendar service ends denied, and still reports back.
    store->setAvailable(false);
    done = false;
    meetings->requestAccess([&] { done = true; });
    settle();
    EXPECT_TRUE(done);
    EXPECT_EQ(meetings->access(), Access::denied);
    EXPECT_TRUE(meetings->events().isEmpty());
}

TEST_F(UpcomingMeetingsTest, LosingAccessEmptiesTheListEvenWhenAnOlderReadArrivesLater)
{
    store->setEvents({event(QStringLiteral("Sync"), 30min, 30min)});
    auto meetings = makeConnected();
    meetings->refresh(clock.now());
    settle();
    ASSERT_EQ(meetings->events().size(), 1);

    meetings->refresh(clock.now()); // its read is still queued below
    auto olderRead = std::move(jobs.back());
    jobs.pop_back();

    // As the Life page does it: access, then events, without waiting in between.
    store->setAvailable(false);
    meetings->refreshAccess();
    meetings->refresh(clock.now());
    settle();
    EXPECT_EQ(meetings->access(), Access::denied);
    EXPECT_TRUE(meetings->events().isEmpty());

    store->setAvailable(true);
    olderRead();
    settle();
    EXPECT_TRUE(meetings->events().isEmpty()) << "a read started before access was lost must not refill the list";
}

TEST_F(UpcomingMeetingsTest, ListsWhatIsStillAheadAndNotDeclined)
{
    struct Row {
        const char* title;
        int startMinutes;
        int lengthMinutes;
        bool allDay;
        std::vector<CalendarAttendee> attendees;
        bool listed;
    };
    const Row rows[] = {
        {"running, ends in 10 minutes", -50, 60, false, {}, true},
        {"ended a minute ago", -61, 60, false, {}, false},
        {"ends exactly now", -60, 60, false, {}, false},
        {"all day", -13 * 60, 24 * 60, true, {}, false},
        {"declined", 60, 30, false, {guest("Ann", "mailto:ann@example.com"), user(Status::declined)}, false},
        {"pending", 120, 30, false, {user(Status::pending)}, true},
        {"tentative", 180, 30, false, {user(Status::tentative)}, true},
        {"accepted", 240, 30, false, {user(Status::accepted)}, true},
        {"organised alone", 300, 30, false, {}, true},
        {"someone else declined", 360, 30, false, {guest("Bo", "mailto:bo@example.com", Status::declined)}, true},
        {"only the first self counts", 420, 30, false, {user(Status::accepted), user(Status::declined)}, true},
        {"in 35 hours", 35 * 60, 30, false, {}, true},
        {"in 37 hours", 37 * 60, 30, false, {}, false},
    };
    std::vector<CalendarEvent> events;
    QStringList expected;
    // The store hands events over in no particular order.
    for (auto row = std::rbegin(rows); row != std::rend(rows); ++row) {
        CalendarEvent e = event(QString::fromUtf8(row->title), std::chrono::minutes(row->startMinutes),
                                std::chrono::minutes(row->lengthMinutes), row->attendees);
        e.allDay = row->allDay;
        events.push_back(e);
    }
    for (const Row& row : rows) {
        if (row.listed)
            expected.append(QString::fromUtf8(row.title));
    }
    store->setEvents(events);
    auto meetings = makeConnected();
    meetings->refresh(clock.now());
    settle();

    EXPECT_EQ(titles(meetings->events()), expected.join(QStringLiteral(" | ")).toStdString());
    EXPECT_EQ(store->lastRange(), std::make_pair(clock.now().addSecs(-3600), clock.now().addSecs(36 * 3600)));
}

TEST_F(UpcomingMeetingsTest, KeepsTheEightEarliestAndTheStoreOrderForEqualStarts)
{
    std::vector<CalendarEvent> events;
    for (int minutes : {90, 10, 110, 30, 70, 50, 100, 20, 80, 60, 40})
        events.push_back(event(QStringLiteral("at %1").arg(minutes), std::chrono::minutes(minutes), 15min));
    events.push_back(event(QStringLiteral("also at 30"), 30min, 15min));
    store->setEvents(events);
    auto meetings = makeConnected();
    meetings->refresh(clock.now());
    settle();

    EXPECT_EQ(titles(meetings->events()), "at 10 | at 20 | at 30 | also at 30 | at 40 | at 50 | at 60 | at 70");
}

TEST_F(UpcomingMeetingsTest, BuildsEachEventAsShown)
{
    CalendarEvent named = event(QStringLiteral("Review"), 60min, 30min,
                                {
                                    guest("Ann Lee", "mailto:ann@example.com"),
                                    user(Status::accepted),
                                    guest("bo@example.com", "mailto:bo@example.com"),
                                    guest("", "MAILTO:cy@example.com"),
                                    guest("", ""),
                                    guest("Dee", ""),
                                });
    CalendarEvent untitled = event(QString(), 120min, 30min);
    untitled.identifier = QStringLiteral("home/untitled");
    untitled.start = untitled.start.addMSecs(250);
    untitled.calendarTitle.clear();
    store->setEvents({named, untitled});
    auto meetings = makeConnected();
    meetings->refresh(clock.now());
    settle();

    ASSERT_EQ(meetings->events().size(), 2);
    const UpcomingMeetings::Event& first = meetings->events()[0];
    EXPECT_EQ(first.id, QStringLiteral("work/Review1764945000.0"));
    EXPECT_EQ(first.title, QStringLiteral("Review"));
    EXPECT_EQ(first.start, named.start);
    EXPECT_EQ(first.end, named.end);
    EXPECT_EQ(first.attendees, (QStringList{"Ann Lee", "bo@example.com", "cy@example.com", "Dee"}));
    EXPECT_EQ(first.calendar, QStringLiteral("Work"));

    const UpcomingMeetings::Event& second = meetings->events()[1];
    EXPECT_EQ(second.id, QStringLiteral("home/untitled1764948600.25"));
    EXPECT_EQ(second.title, QStringLiteral("Meeting"));
    EXPECT_TRUE(second.attendees.isEmpty());
    EXPECT_TRUE(second.calendar.isEmpty());
}

TEST_F(UpcomingMeetingsTest, OccurrencesOfOneMeetingHaveTheirOwnIds)
{
    CalendarEvent today = event(QStringLiteral("Standup"), 60min, 15min);
    CalendarEvent tomorrow = today;
    tomorrow.start = today.start.addDays(1);
    tomorrow.end = today.end.addDays(1);
    store->setEvents({today, tomorrow});
    auto meetings = makeConnected();
    meetings->refresh(clock.now());
    settle();

    ASSERT_EQ(meetings->events().size(), 2);
    EXPECT_NE(meetings->events()[0].id, meetings->events()[1].id);

    // The same reading again changes nothing, so observers hear nothing.
    const int changes = eventsChanges;
    meetings->refresh(clock.now());
    settle();
    EXPECT_EQ(eventsChanges, changes);
}

TEST(UpcomingMeetingsQuestion, NamesTheMeetingItsTimeAndAtMostSixPeople)
{
    const QString tail =
        QStringLiteral(". What do I know about them and this topic, what was said or decided last time, and what is still open?");
    UpcomingMeetings::Event event;
    event.title = QStringLiteral("Roadmap");
    event.start = QDateTime(QDate(2025, 12, 5), QTime(14, 5), Qt::UTC);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QTimeZone berlin("Europe/Berlin");

    EXPECT_EQ(UpcomingMeetings::prepareQuestion(event, german, berlin),
              QStringLiteral("Prepare me for my meeting \"Roadmap\" at 15:05") + tail);

    for (int i = 1; i <= 9; ++i)
        event.attendees.append(QStringLiteral("P%1").arg(i));
    EXPECT_EQ(UpcomingMeetings::prepareQuestion(event, german, berlin),
              QStringLiteral("Prepare me for my meeting \"Roadmap\" at 15:05 with P1, P2, P3, P4, P5, P6") + tail);
}

} // namespace
} // namespace tavrik
