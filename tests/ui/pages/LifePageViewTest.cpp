// The Life page offscreen over the real Life model and a real keyed store in
// Berlin time: what each tab shows, an hour cell opening Rewind at its middle,
// the tab bar, the rules editor's buttons and Ctrl+S, the open-loops tab built
// anew each time, and the day report row and day dots on their own. With
// TAVRIK_WRITE_REFERENCE=1 it also writes their pictures, light and dark, to
// tests/ui/reference/life/.
#include "ui/pages/LifeModel.h"
#include "ui/pages/LifePageModel.h"

#include "database/HistoryStore.h"
#include "database/LibraryStore.h"
#include "platform/calendar/CalendarStoreFake.h"
#include "support/QuickClick.h"
#include "ui/meetings/MeetingsUiSupport.h"
#include "ui/pages/LifeStore.h"

#include <QSettings>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <deque>

Q_IMPORT_QML_PLUGIN(Tavrik_PagesPlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::LifeStore;

const Calendar kCalendar{LifeStore::kBerlin, Qt::Monday};
const QDate kToday(2026, 4, 14); // a Tuesday
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

QDateTime local(QDate date, int hour, int minute = 0)
{
    return LifeStore::local(date, hour, minute);
}

class LifePageViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        LifeStore::useBerlinTime();
        QLocale::setDefault(kEnglish);
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
        m_page.reset();
        m_life.reset();
    }

    // Two weeks of a working life: captures most days (late on the day before
    // today), recorded time, three day reports, meetings with named voices,
    // and half hours written up about two projects and two organisations.
    void seed()
    {
        for (int back = 0; back < 14; ++back) {
            const QDate day = kToday.addDays(-back);
            if (back == 5 || back == 6 || back == 12)
                continue; // a weekend and a day off
            const int start = 8 + back % 3;
            m_store.captures(local(day, start), 6 + back * 3, u"Editor"_s);
            m_store.captures(local(day, start + 2, 15), 10 + back % 4 * 5, u"Browser"_s);
            if (back != 0)
                m_store.captures(local(day, 14), 24, u"Mail"_s);
            m_store.segment(local(day, start), local(day, start + 4));
        }
        m_store.captures(local(kToday.addDays(-1), 23, 10), 4, u"Terminal"_s);

        digest(kToday.addDays(-1), u"Shipped the importer"_s,
               u"Finished the importer and its tests, then reviewed the storage change with Dana. The afternoon went to the release "
               "notes, a long thread about retention settings and a first pass over the onboarding copy for the next build."_s,
               u"Importer merged\n\nRelease notes drafted\n  Retention thread answered\n"_s);
        digest(kToday.addDays(-2), QString(), u"Mostly mail and a design review."_s, QString());
        digest(kToday.addDays(-4), u"Planning week"_s, u"Sketched the quarter's plan."_s, u"Plan shared"_s);

        const std::int64_t review =
            m_store.meeting(local(kToday.addDays(-1), 10), u"Design review"_s, {{u"S1"_s, u"Dana Scully"_s}, {u"S2"_s, u"Fox Mulder"_s}});
        m_store.db->meetings().saveMeetingSummary(review, u"Design review"_s, u"Agreed on the storage layout."_s, QString(),
                                                  u"Send the deck\n \nBook the room"_s, QString());
        m_store.meeting(local(kToday.addDays(-3), 15), QString(), {{u"S1"_s, u"Walter Skinner"_s}});
        m_store.meeting(local(kToday.addDays(-8), 9, 30), u"Weekly sync"_s, {{u"S1"_s, u"Dana Scully"_s}});

        block(local(kToday.addDays(-1), 9), u"Atlas"_s, u"Importer"_s, u"Acme\nGlobex"_s);
        block(local(kToday.addDays(-2), 14), u"Atlas"_s, u"Review"_s, u"Acme"_s);
        block(local(kToday.addDays(-7), 11), u"Beacon"_s, QString(), QString());
    }

    void digest(QDate day, const QString& headline, const QString& summary, const QString& highlights)
    {
        DigestRecord record;
        record.day = kCalendar.startOfDay(day);
        record.headline = headline;
        record.summary = summary;
        record.highlights = highlights;
        record.generatedAt = m_clock.now();
        m_store.db->history().saveDigest(record);
    }

    void block(const QDateTime& start, const QString& project, const QString& title, const QString& organizations)
    {
        ActivityBlockRecord record;
        record.start = start;
        record.end = start.addSecs(1800);
        record.title = title;
        record.summary = u"Worked through the open review comments."_s;
        record.project = project;
        record.organizations = organizations;
        record.generatedAt = m_clock.now();
        m_store.db->library().insertBlock(record);
    }

    void show(bool calendarConnected = false, QSize size = {900, 700})
    {
        m_settings.setValue(QLatin1String(UpcomingMeetings::kConnectedKey), calendarConnected);
        m_upcoming = std::make_unique<UpcomingMeetings>(m_calendar, m_settings, m_clock, [](std::function<void()> job) { job(); });

        LifeModel::Services life;
        life.database = [this] { return m_store.db; };
        life.clock = &m_clock;
        life.calendar = kCalendar;
        life.background = [](std::function<void()> job) { job(); };
        life.saveRules = [this](const QString& text) {
            m_savedRules << text;
            return text.trimmed();
        };
        m_life = std::make_unique<LifeModel>(std::move(life));

        LifePageModel::Services page;
        page.database = [this] { return m_store.db; };
        page.clock = &m_clock;
        page.calendar = kCalendar;
        page.locale = kEnglish;
        page.background = [](std::function<void()> job) { job(); };
        page.firstHourDismissed = [] { return true; };
        page.recordingActive = [this] { return m_recording; };
        page.turnRecordingOn = [this] { m_recording = true; };
        page.upcoming = m_upcoming.get();
        page.showRewindAt = [this](const QDateTime& at) { m_rewind << at; };
        page.askInChat = [this](const QString& question) { m_asked << question; };
        page.openMeeting = [this](std::int64_t id) { m_opened << id; };
        page.showLibrary = [] {};
        page.makeOpenLoops = [this] {
            ++m_openLoopsMade;
            return new QObject;
        };
        page.life = m_life.get();
        m_page = std::make_unique<LifePageModel>(std::move(page));

        m_view = test::createView(
            m_engine, "import Tavrik.Pages\nLifePage {}",
            {{u"model"_s, QVariant::fromValue<QObject*>(m_life.get())}, {u"page"_s, QVariant::fromValue<QObject*>(m_page.get())}});
        ASSERT_TRUE(m_view);
        m_window.resize(size);
        m_window.setColor(DS::instance()->background());
        m_view->setParentItem(m_window.contentItem());
        m_view->setSize(size);
        m_window.show();
        ASSERT_TRUE(test::waitFor([&] { return m_life->loaded(); }));
        test::settle();
    }

    void openTab(const QString& name)
    {
        for (QQuickItem* item : all("tabItem")) {
            if (item->property("text").toString() == LifeModel::tabTitle(*LifeModel::tabNamed(name))) {
                click(item);
                return;
            }
        }
        ADD_FAILURE() << "no tab " << name.toStdString();
    }

    // The whole page, as tall as its content.
    void picture(const char* state)
    {
        QQuickItem* scroll = find("lifeScroll");
        ASSERT_TRUE(scroll);
        const int height = std::min(2400, int(std::ceil(scroll->property("contentHeight").toDouble())));
        m_window.resize(m_window.width(), height);
        m_view->setHeight(height);
        test::settle();
        test::writeReference(m_window, "life", state);
    }

    QQuickItem* find(const char* name) const { return test::findVisible(m_window.contentItem(), name); }
    QList<QQuickItem*> all(const char* name) const { return test::findAllVisible(m_window.contentItem(), name); }
    static QString text(QQuickItem* item) { return item ? item->property("text").toString() : u"<missing>"_s; }
    QStringList texts(const char* name) const
    {
        QStringList found;
        for (QQuickItem* item : all(name))
            found << text(item);
        return found;
    }
    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::pressAndRelease(m_window, *item);
        test::settle();
    }

    LifeStore m_store;
    ManualClock m_clock{local(kToday, 16)};
    QTemporaryDir m_settingsDir;
    QSettings m_settings{m_settingsDir.filePath(u"settings.ini"_s), QSettings::IniFormat};
    std::shared_ptr<CalendarStoreFake> m_calendar = std::make_shared<CalendarStoreFake>();
    std::unique_ptr<UpcomingMeetings> m_upcoming;
    std::unique_ptr<LifeModel> m_life;
    std::unique_ptr<LifePageModel> m_page;
    QList<QDateTime> m_rewind;
    QStringList m_asked;
    QList<std::int64_t> m_opened;
    QStringList m_savedRules;
    int m_openLoopsMade = 0;
    bool m_recording = false;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(LifePageViewTest, AnEmptyMemorySaysSo)
{
    show();
    EXPECT_EQ(text(find("latestHeadline")), u"Nothing kept yet. Your days show up here once Tavrik has been recording for a while."_s);
    EXPECT_EQ(text(find("latestFacts")), u"0 moments \u00B7 0m captured"_s);
    EXPECT_FALSE(find("writeDayButton")) << "nothing to write about";
    EXPECT_FALSE(find("comingUp"));
    EXPECT_FALSE(find("dayReportsHeader"));
    EXPECT_EQ(all("hourRow").size(), 14);
    for (QQuickItem* cells : all("hourCells"))
        EXPECT_EQ(cells->property("peak").toInt(), 1);
    EXPECT_EQ(texts("hourRowTotal"), QStringList(14, QString()));
    EXPECT_FALSE(find("writeTodayButton")->isEnabled());
    EXPECT_FALSE(find("rewriteYesterdayButton")->isEnabled());
    EXPECT_EQ(texts("tabTitle"),
              (QStringList{u"Days"_s, u"Meetings"_s, u"Open loops"_s, u"People"_s, u"Projects"_s, u"Organizations"_s, u"Rules"_s}));
    EXPECT_EQ(texts("tabFigure"), (QStringList{u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s})) << "no People or Rules figure";
    ASSERT_TRUE(find("turnRecordingOnButton")) << "the headline's way on";
    picture("page-empty");
    click(find("turnRecordingOnButton"));
    EXPECT_TRUE(m_recording);
    EXPECT_FALSE(find("turnRecordingOnButton")) << "recording is on";

    openTab(u"projects"_s);
    EXPECT_EQ(find("topicsEmpty")->property("title").toString(), u"No projects yet"_s);
    ASSERT_TRUE(find("openLibraryButton"));
    openTab(u"meetings"_s);
    ASSERT_TRUE(find("calendarCard"));
    EXPECT_EQ(text(find("calendarButton")), u"Connect calendar"_s);
    EXPECT_TRUE(find("meetingsEmpty")) << "the card and the empty state together";
}

TEST_F(LifePageViewTest, DaysTabShowsTheWindowAndOpensAnHour)
{
    seed();
    show();
    EXPECT_TRUE(text(find("latestHeadline")).startsWith(u"Shipped the importer. Finished the importer and its tests"_s));
    EXPECT_TRUE(text(find("latestFacts")).contains(u" moments \u00B7 4h 00m captured \u00B7 "_s))
        << text(find("latestFacts")).toStdString();
    EXPECT_FALSE(find("writeDayButton")) << "a report exists";
    EXPECT_FALSE(find("turnRecordingOnButton")) << "only an empty memory asks for recording";
    EXPECT_EQ(texts("totalValue").at(0), u"11"_s);
    EXPECT_EQ(texts("totalValue").at(3), u"3"_s);
    EXPECT_EQ(texts("hourRowDay").front(), u"Tue, Apr 14"_s) << "today on top";
    EXPECT_EQ(all("digestRow").size(), 3);
    EXPECT_EQ(texts("digestTitle").at(1), u"Day report"_s);
    EXPECT_TRUE(find("writeTodayButton")->isEnabled());
    picture("days");

    // Yesterday's row: hour 23 has four captures.
    QQuickItem* cells = all("hourCells").at(1);
    const qreal cell = (cells->width() - 23 * 2) / 24;
    const QPointF at = cells->mapToScene(QPointF(23 * (cell + 2) + cell / 2, 8));
    QTest::mouseClick(&m_window, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    const QPointF empty = cells->mapToScene(QPointF(2 * (cell + 2) + cell / 2, 8));
    QTest::mouseClick(&m_window, Qt::LeftButton, Qt::NoModifier, empty.toPoint());
    ASSERT_EQ(m_rewind.size(), 1) << "an empty hour opens nothing";
    EXPECT_EQ(m_rewind.front().toTimeZone(LifeStore::kBerlin), local(kToday.addDays(-1), 23, 30));

    click(find("openInRewindButton"));
    ASSERT_EQ(m_rewind.size(), 2);
    EXPECT_EQ(m_rewind.back().toTimeZone(LifeStore::kBerlin), local(kToday.addDays(-1), 12)) << "midday of the latest day";
}

TEST_F(LifePageViewTest, OtherTabs)
{
    seed();
    show();
    openTab(u"meetings"_s);
    EXPECT_EQ(m_life->tabName(), u"meetings"_s);
    EXPECT_EQ(texts("meetingRow").size(), 3);
    ASSERT_TRUE(find("calendarCard"));
    picture("meetings");
    click(all("meetingRow").at(0));
    EXPECT_EQ(m_opened.size(), 1);

    openTab(u"people"_s);
    ASSERT_TRUE(test::waitFor([&] { return m_life->peopleGathered(); }));
    test::settle();
    ASSERT_FALSE(all("personRow").isEmpty());
    picture("people");
    click(all("personRow").at(0));
    ASSERT_EQ(m_asked.size(), 1);
    EXPECT_TRUE(m_asked.front().startsWith(u"What do I know about "_s));

    openTab(u"projects"_s);
    EXPECT_EQ(all("topicRow").size(), 2);
    EXPECT_EQ(text(all("topicBlocks").at(0)), u"2"_s);
    picture("projects");
    openTab(u"organizations"_s);
    EXPECT_EQ(all("topicRow").size(), 2);
    picture("organizations");

    openTab(u"openLoops"_s);
    openTab(u"days"_s);
    openTab(u"openLoops"_s);
    EXPECT_EQ(m_openLoopsMade, 2) << "a new open-loops model each time the tab is built";
}

TEST_F(LifePageViewTest, RulesTabEditsTheDraftAndSavesOnCtrlS)
{
    show();
    openTab(u"rules"_s);
    EXPECT_FALSE(find("rulesRevertButton"));
    EXPECT_FALSE(find("rulesLimitNote"));
    click(find("rulesTemplateButton"));
    EXPECT_EQ(m_life->rulesDraft(), m_page->rulesTemplate());
    EXPECT_FALSE(find("rulesTemplateButton"));
    ASSERT_TRUE(find("rulesSaveButton"));
    picture("rules");

    m_window.requestActivate();
    QTest::keyClick(&m_window, Qt::Key_S, Qt::ControlModifier);
    test::settle();
    EXPECT_EQ(m_savedRules, QStringList{m_page->rulesTemplate()});
    EXPECT_FALSE(find("rulesSaveButton")) << "saved: nothing left to save";
    QTest::keyClick(&m_window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(m_savedRules.size(), 1) << "Ctrl+S without a change does nothing";

    m_life->setRulesDraft(u"\U0001F1F9\U0001F1F7"_s.repeated(1999) + u"ab"_s);
    test::settle();
    EXPECT_TRUE(find("rulesLimitNote"));
}

TEST_F(LifePageViewTest, ComingUpStripWhileTheCalendarAnswers)
{
    CalendarEvent standup;
    standup.identifier = u"work/standup"_s;
    standup.title = u"Standup"_s;
    standup.start = m_clock.now().addSecs(-300).toUTC();
    standup.end = standup.start.addSecs(900);
    standup.calendarTitle = u"Work"_s;
    CalendarEvent review = standup;
    review.identifier = u"work/review"_s;
    review.title = u"Quarterly planning with the whole product group"_s;
    review.start = local(kToday.addDays(1), 9).toUTC();
    review.end = review.start.addSecs(3600);
    for (const char* name : {"Ana", "Bo", "Cy", "Di", "Ed"})
        review.attendees.push_back({QLatin1String(name), u"mailto:x@example.com"_s, CalendarAttendee::Status::accepted, false});
    m_calendar->setEvents({standup, review});
    show(true);
    ASSERT_TRUE(test::waitFor([&] { return all("eventCard").size() == 2; }));
    EXPECT_EQ(texts("eventPeople"), (QStringList{u"Work"_s, u"Ana, Bo, Cy +2"_s}));
    EXPECT_TRUE(texts("eventWhen").at(0).startsWith(u"Now \u00B7 "_s));
    picture("page-coming-up");
    click(all("prepareButton").at(1));
    ASSERT_EQ(m_asked.size(), 1);
    openTab(u"meetings"_s);
    EXPECT_FALSE(find("calendarCard")) << "connected: no card";
}

// The day report row and the day dots on their own, over fixed values.
class LifeRowsViewTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
    }

    void show(const char* document, const QVariantMap& properties, QSize size)
    {
        m_view = test::createView(m_engine, document, properties);
        ASSERT_TRUE(m_view);
        m_window.resize(size);
        m_window.setColor(DS::instance()->background());
        m_view->setParentItem(m_window.contentItem());
        m_view->setPosition({16, 16});
        m_view->setWidth(size.width() - 32);
        m_window.show();
        test::settle();
    }

    QQuickItem* find(const char* name) const { return test::findVisible(m_window.contentItem(), name); }
    QList<QQuickItem*> all(const char* name) const { return test::findAllVisible(m_window.contentItem(), name); }

    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(LifeRowsViewTest, DigestRowOpensAndClosesInPlace)
{
    const QVariantMap digest{
        {u"day"_s, u"Mon, Apr 13"_s},
        {u"title"_s, u"Shipped the importer"_s},
        {u"summary"_s,
         u"Finished the importer and its tests, then reviewed the storage change with Dana. The afternoon went to the "
         "release notes, a long thread about retention settings and a first pass over the onboarding copy for the next "
         "build, which took longer than planned because the copy had to match the new screens."_s},
        {u"highlights"_s, QStringList{u"Importer merged"_s, u"  Retention thread answered"_s}},
    };
    show("import Tavrik.Pages\nDigestRow {}", {{u"digest"_s, digest}}, {640, 260});
    QQuickItem* summary = find("digestSummary");
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->property("lineCount").toInt(), 2);
    EXPECT_TRUE(summary->property("truncated").toBool());
    EXPECT_FALSE(find("digestHighlights"));
    EXPECT_EQ(find("digestChevron")->property("symbol").toString(), u"chevron.down"_s);
    test::writeReference(m_window, "life", "digest-row");

    // A click in the gap between the text and the chevron counts as well.
    QQuickItem* line = find("digestLine");
    const QPointF gap = line->mapToScene(QPointF(line->width() - 24, 6));
    QTest::mouseClick(&m_window, Qt::LeftButton, Qt::NoModifier, gap.toPoint());
    test::settle();
    EXPECT_GT(summary->property("lineCount").toInt(), 2);
    ASSERT_TRUE(find("digestHighlights"));
    QStringList bullets;
    for (QQuickItem* item : all("digestHighlight"))
        bullets << item->property("text").toString();
    EXPECT_EQ(bullets, (QStringList{u"\u2022 Importer merged"_s, u"\u2022   Retention thread answered"_s}));
    EXPECT_EQ(find("digestHighlights")->mapToItem(line, QPointF()).x(), 92 + 16) << "under the headline";
    EXPECT_EQ(find("digestChevron")->property("symbol").toString(), u"chevron.up"_s);
    test::writeReference(m_window, "life", "digest-row-open");

    test::pressAndRelease(m_window, *line);
    test::settle();
    EXPECT_EQ(summary->property("lineCount").toInt(), 2);
    EXPECT_FALSE(find("digestHighlights"));

    // Without highlights, opening only releases the summary.
    show(
        "import Tavrik.Pages\nDigestRow {}",
        {{u"digest"_s,
          QVariantMap{
              {u"day"_s, u"Sun, Apr 12"_s}, {u"title"_s, u"Day report"_s}, {u"summary"_s, u"Short."_s}, {u"highlights"_s, QStringList()}}}},
        {640, 120});
    test::pressAndRelease(m_window, *find("digestLine"));
    test::settle();
    EXPECT_FALSE(find("digestHighlights"));
}

TEST_F(LifeRowsViewTest, DayDotsOneADayThenTheAge)
{
    QVariantList days(14, false);
    days[13] = true;
    days[4] = true;
    show("import Tavrik.Pages\nDayDots {}", {{u"days"_s, days}, {u"age"_s, u"5m"_s}}, {200, 40});
    const QList<QQuickItem*> dots = all("dayDot");
    ASSERT_EQ(dots.size(), 14);
    int accent = 0;
    for (QQuickItem* dot : dots)
        accent += dot->property("color").value<QColor>() == DS::instance()->accent();
    EXPECT_EQ(accent, 2);
    EXPECT_EQ(dots.back()->property("color").value<QColor>(), DS::instance()->accent()) << "today at the right";
    EXPECT_EQ(dots.front()->property("color").value<QColor>(), DS::instance()->borderStrong());
    QQuickItem* age = find("dayDotsAge");
    EXPECT_GE(age->width(), 28) << "a short age keeps the strip's width";
    EXPECT_EQ(age->property("text").toString(), u"5m"_s);
    test::writeReference(m_window, "life", "day-dots");

    show("import Tavrik.Pages\nDayDots {}", {{u"days"_s, QVariantList()}, {u"age"_s, u"3d"_s}}, {200, 40});
    EXPECT_TRUE(all("dayDot").isEmpty());
    EXPECT_TRUE(find("dayDotsAge"));
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
