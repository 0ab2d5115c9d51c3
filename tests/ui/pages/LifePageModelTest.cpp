// The Life page's own model over a real keyed store and a calendar stand-in:
// the first-hour card from appearing to dismissal (also against a read still
// running), the calendar card's three states, the page shown again when its
// window comes back (and nothing of it counted as shown while hidden), the
// rows made from the Life model's lists, and where each click leads.
#include "ui/pages/LifePageModel.h"

#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "platform/calendar/CalendarStoreFake.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

const QTimeZone kBerlin("Europe/Berlin");
const QDateTime kNow(QDate(2026, 3, 10), QTime(15, 0), kBerlin);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

class LifePageModelTest : public ::testing::Test {
protected:
    LifePageModelTest()
        : m_settings(m_dir.filePath(u"settings.ini"_s), QSettings::IniFormat)
    {
    }

    void SetUp() override
    {
        m_db = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
        m_calendar->setEvents({});
    }

    // Twenty minutes of an editor, captured 30 s apart, starting two hours ago:
    // a first hour worth a card.
    void seedFirstHour()
    {
        QList<CaptureRecord> records;
        for (int second = 0; second <= 20 * 60; second += 30) {
            CaptureRecord record;
            record.capturedAt = kNow.addSecs(-7200 + second);
            record.bundleID = u"code"_s;
            record.appName = u"Editor"_s;
            record.text = u"text"_s;
            records << record;
        }
        m_db->captures().insertCapture(records);
    }

    LifePageModel::Services services()
    {
        LifePageModel::Services s;
        s.database = [this] { return m_db; };
        s.clock = &m_clock;
        s.calendar = Calendar{kBerlin, Qt::Monday};
        s.locale = kEnglish;
        s.background = [this](std::function<void()> work) { m_jobs.push_back(std::move(work)); };
        s.firstHourDismissed = [this] { return m_dismissed; };
        s.dismissFirstHour = [this] { m_dismissed = true; };
        s.upcoming = m_upcoming.get();
        s.showRewindAt = [this](const QDateTime& at) { m_rewind << at; };
        s.askInChat = [this](const QString& question) { m_asked << question; };
        s.openMeeting = [this](std::int64_t id) { m_meetings << id; };
        s.showLibrary = [this] { ++m_library; };
        return s;
    }

    void makeUpcoming()
    {
        m_upcoming = std::make_unique<UpcomingMeetings>(m_calendar, m_settings, m_clock,
                                                        [this](std::function<void()> work) { m_jobs.push_back(std::move(work)); });
    }

    // Runs the queued background work and delivers its results.
    void settle()
    {
        for (int round = 0; round < 10; ++round) {
            while (!m_jobs.empty()) {
                auto job = std::move(m_jobs.front());
                m_jobs.pop_front();
                job();
            }
            QCoreApplication::processEvents();
        }
    }

    QTemporaryDir m_dir;
    QSettings m_settings;
    std::shared_ptr<Database> m_db;
    ManualClock m_clock{kNow};
    std::shared_ptr<CalendarStoreFake> m_calendar = std::make_shared<CalendarStoreFake>();
    std::unique_ptr<UpcomingMeetings> m_upcoming;
    std::deque<std::function<void()>> m_jobs;
    bool m_dismissed = false;
    QList<QDateTime> m_rewind;
    QStringList m_asked;
    QList<std::int64_t> m_meetings;
    int m_library = 0;
};

TEST_F(LifePageModelTest, FirstHourCardShowsUntilDismissedForGood)
{
    LifePageModel empty(services());
    empty.appear();
    settle();
    EXPECT_EQ(empty.firstHour(), nullptr) << "nothing kept yet: no card";

    seedFirstHour();
    LifePageModel page(services());
    int changes = 0;
    QObject::connect(&page, &LifePageModel::firstHourChanged, [&] { ++changes; });
    page.appear();
    EXPECT_EQ(page.firstHour(), nullptr) << "read off the main thread";
    settle();
    ASSERT_NE(page.firstHour(), nullptr);
    EXPECT_TRUE(page.firstHour()->summary().contains(u"Editor"_s));
    EXPECT_EQ(changes, 1);

    page.firstHour()->ask(page.firstHour()->questions().front());
    EXPECT_EQ(m_asked, QStringList{page.firstHour()->questions().front()}) << "a question goes to the chat";

    // Shown again while the card is up; the user hides it before that read ends.
    page.appear();
    page.firstHour()->dismiss();
    EXPECT_TRUE(m_dismissed);
    EXPECT_EQ(page.firstHour(), nullptr);
    settle();
    EXPECT_EQ(page.firstHour(), nullptr) << "a read started before the dismissal does not bring it back";

    page.appear();
    EXPECT_TRUE(m_jobs.empty()) << "dismissed: nothing is read any more";
    LifePageModel later(services());
    later.appear();
    settle();
    EXPECT_EQ(later.firstHour(), nullptr) << "nor on a page built later";
}

TEST_F(LifePageModelTest, OnlyTheNewestFirstHourReadApplies)
{
    seedFirstHour();
    LifePageModel page(services());
    page.appear();
    auto first = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_clock.setNow(kNow.addDays(5)); // past the first-hour window: the newer read finds nothing
    page.appear();
    settle();
    first();
    QCoreApplication::processEvents();
    EXPECT_EQ(page.firstHour(), nullptr) << "the older read ended last but does not apply";
}

// The empty Meetings tab points only to places this desktop has.
TEST_F(LifePageModelTest, NoMeetingsNamesTheTrayOnlyWhereThereIsOne)
{
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray);
        LifePageModel::Services withTray = services();
        withTray.trayAvailable = [tray] { return tray; };
        const LifePageModel page(std::move(withTray));
        EXPECT_EQ(page.noMeetingsMessage().contains(u"tray"_s), tray) << page.noMeetingsMessage().toStdString();
        EXPECT_TRUE(page.noMeetingsMessage().contains(u"the Meetings page"_s));
    }
}

TEST_F(LifePageModelTest, CalendarCardFollowsAccess)
{
    makeUpcoming();
    LifePageModel page(services());
    int changes = 0;
    QObject::connect(&page, &LifePageModel::calendarChanged, [&] { ++changes; });
    page.appear();
    settle();
    EXPECT_TRUE(page.calendarCardShown());
    EXPECT_EQ(page.calendarTitle(), u"Prepare for your next meetings"_s);
    EXPECT_EQ(page.calendarDetail(),
              u"Tavrik reads the title, time and attendees of upcoming events on this computer and helps you "
              "prepare. Nothing is sent anywhere."_s);
    EXPECT_EQ(page.calendarButton(), u"Connect calendar"_s);

    m_calendar->setAvailable(false);
    page.requestCalendarAccess();
    settle();
    EXPECT_TRUE(page.calendarCardShown());
    EXPECT_EQ(page.calendarTitle(), u"No calendar answers"_s);
    EXPECT_EQ(page.calendarDetail(),
              u"Tavrik reads calendars through Evolution Data Server, and no calendar of it answered, so none is "
              "connected. Add your calendar in your desktop's calendar app, then try again."_s);
    EXPECT_EQ(page.calendarButton(), u"Try again"_s);

    CalendarEvent standup;
    standup.identifier = u"work/standup"_s;
    standup.title = u"Standup"_s;
    standup.start = kNow.addSecs(-300).toUTC();
    standup.end = kNow.addSecs(900).toUTC();
    standup.calendarTitle = u"Work"_s;
    CalendarEvent review = standup;
    review.identifier = u"work/review"_s;
    review.title = u"Review"_s;
    review.start = QDateTime(QDate(2026, 3, 11), QTime(9, 0), kBerlin).toUTC();
    review.end = review.start.addSecs(1800);
    for (const char* name : {"Ana", "Bo", "Cy", "Di", "Ed"})
        review.attendees.push_back(
            {QLatin1String(name), u"mailto:"_s + QLatin1String(name) + u"@example.com"_s, CalendarAttendee::Status::accepted, false});
    m_calendar->setEvents({standup, review});
    m_calendar->setAvailable(true);
    page.requestCalendarAccess();
    settle();
    EXPECT_FALSE(page.calendarCardShown()) << "granted: the card goes";
    EXPECT_EQ(page.calendarTitle(), QString());
    EXPECT_GE(changes, 2);

    const QVariantList events = page.eventList();
    ASSERT_EQ(events.size(), 2);
    const QVariantMap now = events[0].toMap();
    EXPECT_EQ(now.value(u"when"_s).toString(), u"Now \u00B7 "_s + kEnglish.toString(QTime(14, 55), QLocale::ShortFormat));
    EXPECT_EQ(now.value(u"people"_s).toString(), u"Work"_s) << "no attendees: the calendar's name";
    const QVariantMap tomorrow = events[1].toMap();
    EXPECT_EQ(tomorrow.value(u"when"_s).toString(), u"Tomorrow \u00B7 "_s + kEnglish.toString(QTime(9, 0), QLocale::ShortFormat));
    EXPECT_EQ(tomorrow.value(u"people"_s).toString(), u"Ana, Bo, Cy +2"_s);

    page.prepare(1);
    ASSERT_EQ(m_asked.size(), 1);
    EXPECT_EQ(m_asked.front(), UpcomingMeetings::prepareQuestion(m_upcoming->events().at(1), kEnglish, kBerlin));
    page.prepare(2);
    EXPECT_EQ(m_asked.size(), 1) << "an index past the list asks nothing";
}

TEST_F(LifePageModelTest, TheWindowComingBackShowsThePageAgainAndAHiddenTabIsNotShown)
{
    m_settings.setValue(QLatin1String(UpcomingMeetings::kConnectedKey), true);
    makeUpcoming();
    const auto background = [this](std::function<void()> work) { m_jobs.push_back(std::move(work)); };
    LifeModel::Services lifeServices;
    lifeServices.database = [this] { return m_db; };
    lifeServices.clock = &m_clock;
    lifeServices.calendar = Calendar{kBerlin, Qt::Monday};
    lifeServices.background = background;
    LifeModel life(std::move(lifeServices));
    OpenLoopsModel::Services loopsServices;
    loopsServices.database = [this] { return m_db; };
    loopsServices.clock = &m_clock;
    loopsServices.background = background;
    LifePageModel::Services pageServices = services();
    pageServices.life = &life;
    pageServices.makeOpenLoops = [loopsServices] { return new OpenLoopsModel(loopsServices); };
    LifePageModel page(std::move(pageServices));

    page.appear();
    const std::unique_ptr<QObject> tab(page.makeOpenLoops());
    auto* loops = qobject_cast<OpenLoopsModel*>(tab.get());
    ASSERT_TRUE(loops);
    loops->appear(); // its view is on screen
    loops->setQuery(u"deck"_s);
    settle();
    ASSERT_TRUE(life.loaded());
    EXPECT_EQ(life.totalMoments(), 0);
    EXPECT_EQ(page.firstHour(), nullptr);
    EXPECT_TRUE(page.eventList().isEmpty());
    EXPECT_TRUE(loops->shown());

    // Hidden, the page stays built but its tab is not on screen.
    page.setWindowShown(false);
    EXPECT_FALSE(loops->shown());
    int loads = 0;
    QObject::connect(loops, &OpenLoopsModel::loaded, [&] { ++loads; });
    loops->reloadIfShown();
    settle();
    EXPECT_EQ(loads, 0) << "a commitment ticked on the phone waits for the window";
    const std::unique_ptr<QObject> laterTab(page.makeOpenLoops());
    auto* later = qobject_cast<OpenLoopsModel*>(laterTab.get());
    ASSERT_TRUE(later);
    later->appear();
    EXPECT_FALSE(later->shown()) << "a tab built while the window is hidden is not on screen either";

    // Meanwhile: an hour of work, a meeting in the calendar, the People tab chosen.
    seedFirstHour();
    CalendarEvent review;
    review.identifier = u"work/review"_s;
    review.title = u"Review"_s;
    review.start = kNow.addSecs(3600).toUTC();
    review.end = review.start.addSecs(1800);
    review.calendarTitle = u"Work"_s;
    m_calendar->setEvents({review});
    life.setTab(LifeModel::Tab::people);
    EXPECT_FALSE(life.peopleGathered());

    page.setWindowShown(true);
    settle();
    EXPECT_GT(life.totalMoments(), 0) << "the Life model loaded again";
    EXPECT_NE(page.firstHour(), nullptr) << "the first hour read again";
    ASSERT_EQ(page.eventList().size(), 1) << "Coming up read again";
    EXPECT_EQ(page.eventList().front().toMap().value(u"title"_s), u"Review"_s);
    EXPECT_TRUE(life.peopleGathered()) << "the People tab gathered again";
    EXPECT_TRUE(loops->shown());
    EXPECT_EQ(loops->query(), QString()) << "the tab starts afresh";
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(later->shown());

    page.setWindowShown(true);
    settle();
    EXPECT_EQ(loads, 1) << "already on screen: nothing runs again";
}

TEST_F(LifePageModelTest, ClicksLeadWhereTheyShould)
{
    LifePageModel page(services());
    const QDateTime day = Calendar{kBerlin}.startOfDay(QDate(2026, 3, 29)); // a 23-hour day
    page.openHour(day, 23);
    page.openDay(day);
    ASSERT_EQ(m_rewind.size(), 2);
    EXPECT_EQ(m_rewind[0].toTimeZone(kBerlin), QDateTime(QDate(2026, 3, 29), QTime(23, 30), kBerlin));
    EXPECT_EQ(m_rewind[1], day.addSecs(12 * 3600));

    page.askAboutPerson(u"Ana Lima"_s);
    page.askAboutTopic(u"Atlas"_s);
    EXPECT_EQ(m_asked,
              (QStringList{u"What do I know about Ana Lima? What did they say or send, and when?"_s,
                           u"What happened with Atlas recently? What was decided and what is still open?"_s}));
    page.openMeeting(QVariant::fromValue<qint64>(42));
    page.openMeeting(QVariant());
    EXPECT_EQ(m_meetings, QList<std::int64_t>{42}) << "a meeting without an id opens nothing";
    page.openLibrary();
    EXPECT_EQ(m_library, 1);

    EXPECT_EQ(page.todayStart(), Calendar{kBerlin}.startOfDay(QDate(2026, 3, 10)));
    EXPECT_EQ(page.yesterdayStart(), Calendar{kBerlin}.startOfDay(QDate(2026, 3, 9)));

    LifePageModel bare({});
    EXPECT_FALSE(bare.canOpenRewind() || bare.canAsk() || bare.canOpenMeeting() || bare.canOpenLibrary() || bare.hasOpenLoops());
    EXPECT_FALSE(bare.calendarCardShown()) << "no calendar: no card";
    bare.openHour(day, 3);
    bare.askAboutPerson(u"Ana"_s);
    EXPECT_EQ(bare.makeOpenLoops(), nullptr);
    bare.appear(); // no database, no calendar: nothing to do
}

TEST_F(LifePageModelTest, RowsFromTheLifeModelsLists)
{
    LifePageModel page(services());
    const Calendar calendar{kBerlin};
    QVariantList captureDays;
    for (int offset = 1; offset >= 0; --offset) {
        QVariantList hours(24, 0);
        hours[9] = 40 * offset + 2;
        hours[14] = 10;
        captureDays << QVariantMap{{u"day"_s, calendar.startOfDay(QDate(2026, 3, 10 - offset))}, {u"hours"_s, hours}};
    }
    const QVariantList rows = page.hourRows(captureDays);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap().value(u"label"_s).toString(), u"Tue, Mar 10"_s) << "today first";
    EXPECT_EQ(rows[1].toMap().value(u"label"_s).toString(), u"Mon, Mar 9"_s);
    EXPECT_EQ(rows[1].toMap().value(u"total"_s).toString(), u"52"_s);
    EXPECT_EQ(page.hourPeak(captureDays), 42);

    const QVariantList digests = page.digestRows({QVariantMap{{u"day"_s, calendar.startOfDay(QDate(2026, 3, 5))},
                                                              {u"headline"_s, QString()},
                                                              {u"summary"_s, u"Quiet."_s},
                                                              {u"highlights"_s, u"One\n\nTwo\n"_s}}});
    EXPECT_EQ(digests[0].toMap().value(u"title"_s).toString(), u"Day report"_s);
    EXPECT_EQ(digests[0].toMap().value(u"day"_s).toString(), u"Thu, Mar 5"_s);
    EXPECT_EQ(digests[0].toMap().value(u"highlights"_s).toStringList(), (QStringList{u"One"_s, u"Two"_s}));

    const QDateTime start(QDate(2026, 3, 5), QTime(10, 0), kBerlin);
    const QVariantList meetings = page.meetingRows(
        {QVariantMap{{u"id"_s, 7}, {u"title"_s, QString()}, {u"startedAt"_s, start}},
         QVariantMap{
             {u"id"_s, 8}, {u"title"_s, u"  "_s}, {u"startedAt"_s, start}, {u"endedAt"_s, start.addSecs(2700)}, {u"detail"_s, u"Ana"_s}}});
    EXPECT_EQ(meetings[0].toMap().value(u"title"_s).toString(), u"Meeting"_s);
    EXPECT_EQ(meetings[0].toMap().value(u"time"_s).toString(), u"Mar 5 \u00B7 "_s + kEnglish.toString(QTime(10, 0), QLocale::ShortFormat));
    EXPECT_EQ(meetings[1].toMap().value(u"title"_s).toString(), u"  "_s) << "a title of spaces is kept";
    EXPECT_TRUE(meetings[1].toMap().value(u"time"_s).toString().endsWith(kEnglish.toString(QTime(10, 45), QLocale::ShortFormat)));

    const QVariantList people = page.personRows({QVariantMap{{u"name"_s, u"Ana"_s},
                                                             {u"detail"_s, u"In Standup"_s},
                                                             {u"lastSeen"_s, kNow.addSecs(-90 * 60)},
                                                             {u"days"_s, QVariantList(14, false)}}});
    EXPECT_EQ(people[0].toMap().value(u"age"_s).toString(), u"1h"_s);
    EXPECT_EQ(people[0].toMap().value(u"tooltip"_s).toString(), u"Ask Tavrik about Ana"_s);
    const QVariantList topics = page.topicRows({QVariantMap{{u"name"_s, u"Atlas"_s},
                                                            {u"latest"_s, QString()},
                                                            {u"detail"_s, u"Sketched the API."_s},
                                                            {u"blocks"_s, 12},
                                                            {u"lastSeen"_s, kNow.addSecs(-30 * 3600)}}});
    EXPECT_EQ(topics[0].toMap().value(u"subtitle"_s).toString(), u"Sketched the API."_s);
    EXPECT_EQ(topics[0].toMap().value(u"blocks"_s).toString(), u"12"_s);
    EXPECT_EQ(topics[0].toMap().value(u"age"_s).toString(), u"1d"_s);

    EXPECT_EQ(page.totals(3, 12345, 7500, 2).at(1).toMap().value(u"value"_s).toString(), u"12,345"_s);
    EXPECT_EQ(page.totals(0, 0, 0, 0).at(2).toMap().value(u"value"_s).toString(), u"0m / day"_s);
    EXPECT_EQ(page.totals(3, 1, 7500, 2).at(2).toMap().value(u"value"_s).toString(), u"2h 05m / day"_s);
    EXPECT_EQ(page.headline({QVariantMap{{u"lead"_s, u"Shipped it."_s}}}, false, 0), u"Shipped it."_s);
    EXPECT_EQ(page.latestDayText(calendar.startOfDay(QDate(2026, 12, 13))), u"Latest day \u00B7 Sunday, December 13"_s);
    EXPECT_FALSE(page.rulesTemplate().isEmpty());
}

} // namespace
} // namespace tavrik
