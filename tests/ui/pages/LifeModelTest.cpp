// The Life page's model over a real keyed store in Berlin time (its window
// holds the change to summer time): what a load shows, which day the latest
// figures describe, that only the newest load applies whatever order results
// land in, today's figure keeping up with the status line, unsaved rules,
// the one-at-a-time guards and quiet reloads.
#include "ui/pages/LifeModel.h"

#include "database/HistoryStore.h"
#include "database/LibraryStore.h"
#include "insights/Commitments.h"
#include "support/HeldWork.h"
#include "ui/pages/LifeStore.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <stdexcept>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::LifeStore;

const Calendar kCalendar{LifeStore::kBerlin, Qt::Monday};
const QDate kToday(2026, 4, 5);
const QDate kFirstDay = kToday.addDays(-13); // 23 March; clocks change on the 29th

QDateTime local(QDate date, int hour, int minute = 0)
{
    return LifeStore::local(date, hour, minute);
}

QDateTime dayStart(QDate date)
{
    return kCalendar.startOfDay(date);
}

void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// Background jobs kept until the test runs them one by one, so it decides
// when each load reads and in which order results land.
class Jobs {
public:
    std::function<void(std::function<void()>)> runner()
    {
        return [this](std::function<void()> job) { m_jobs.push_back(std::move(job)); };
    }
    std::size_t size() const { return m_jobs.size(); }
    void runNext()
    {
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        job();
    }
    void runLast()
    {
        auto job = std::move(m_jobs.back());
        m_jobs.pop_back();
        job();
    }
    void runAll()
    {
        settle();
        while (!m_jobs.empty()) {
            runNext();
            settle();
        }
    }

private:
    std::deque<std::function<void()>> m_jobs;
};

class LifeModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LifeStore::useBerlinTime(); }

    LifeModel::Services services(std::function<void(std::function<void()>)> background = [](std::function<void()> job) { job(); })
    {
        LifeModel::Services services;
        services.database = [this] { return m_store->db; };
        services.clock = &m_clock;
        services.calendar = kCalendar;
        services.background = std::move(background);
        return services;
    }

    void digest(QDate day, const QString& headline)
    {
        DigestRecord record;
        record.day = dayStart(day);
        record.headline = headline;
        record.summary = u"A day."_s;
        record.generatedAt = m_clock.now();
        m_store->db->history().saveDigest(record);
    }

    void block(const QDateTime& start, const QString& project)
    {
        ActivityBlockRecord record;
        record.start = start;
        record.end = start.addSecs(1800);
        record.title = project + u" work"_s;
        record.project = project;
        record.generatedAt = m_clock.now();
        m_store->db->library().insertBlock(record);
    }

    void fresh() { m_store.emplace(); }

    std::optional<LifeStore> m_store{std::in_place};
    ManualClock m_clock{local(kToday, 10)};
};

TEST_F(LifeModelTest, ALoadShowsTheFourteenDaysAndReloadsQuietly)
{
    const QDate april3 = kToday.addDays(-2), april4 = kToday.addDays(-1), march29(2026, 3, 29);
    m_store->captures(local(QDate(2026, 3, 22), 20), 2); // before the window
    m_store->captures(local(march29, 9), 5); // the 23-hour day
    m_store->captures(local(april3, 11), 4, u"Mail"_s);
    m_store->captures(local(april4, 14), 3, u"Browser"_s);
    m_store->captures(local(april4, 15), 2, u"Editor"_s);
    m_store->segment(local(QDate(2026, 3, 22), 23), local(kFirstDay, 0, 10)); // 600 s inside
    m_store->segment(local(april3, 11), local(april3, 11, 10));
    m_store->segment(local(april4, 14), local(april4, 14, 30));
    m_store->segment(local(april4, 14), local(april4, 14, 30), 1); // not the main display

    const std::int64_t review = m_store->meeting(local(QDate(2026, 4, 2), 10), u"Design review"_s, {{u"S1"_s, u"Dana Scully"_s}});
    m_store->meeting(local(april4, 9), u"around YOU 09:00"_s);
    m_store->meeting(local(april4, 16), u"Planning"_s);
    m_store->meeting(local(QDate(2026, 3, 22), 23, 50), u"Night shift"_s); // ends inside the window
    m_store->db->write([&](Connection& writer) {
        Commitments::record(writer, review, u"Design review"_s, local(QDate(2026, 4, 2), 10), {u"Ship it"_s},
                            {u"Send the deck"_s, u"Book the room"_s}, {});
    });
    m_store->db->write([](Connection& writer) {
        const auto open = CommitmentRecord::query(writer, CommitmentRecord::Kind::promise, true, QString(), 10);
        CommitmentRecord::markDone(writer, true, *open.front().id);
    });

    digest(april3, u"Quiet Friday"_s); // older than the newest capture day
    block(local(april4, 14), u"Atlas"_s);
    block(local(kToday, 10, 30), u"atlas"_s); // a half hour ahead still counts
    block(local(kToday, 12), u"Later"_s);
    m_store->db->history().saveUserRules(u"Be brief."_s);

    LifeModel model(services());
    model.load();
    settle();

    EXPECT_TRUE(model.loaded());
    EXPECT_EQ(model.openPromises(), 1);
    ASSERT_EQ(model.captureDays().size(), 14);
    EXPECT_EQ(model.captureDays().front().day, dayStart(kFirstDay));
    EXPECT_EQ(model.captureDays()[6].hours[9], 5);
    EXPECT_EQ(model.totals(), (LifeTotals{3, 14, 2})); // neither the ambient record nor the night shift
    EXPECT_DOUBLE_EQ(model.captureSeconds(), 3000);
    EXPECT_DOUBLE_EQ(model.averageCaptureSeconds(), 1000);
    QStringList titles;
    for (const MeetingRecord& meeting : model.meetings())
        titles.append(meeting.title);
    EXPECT_EQ(titles, (QStringList{u"Planning"_s, u"Design review"_s, u"Night shift"_s}));
    EXPECT_EQ(model.blockCount(), 2);
    ASSERT_EQ(model.projects().size(), 1);
    EXPECT_EQ(model.projects()[0].name, u"atlas"_s);
    EXPECT_EQ(model.projects()[0].blocks, 2);
    EXPECT_EQ(model.rulesSaved(), u"Be brief."_s);
    EXPECT_EQ(model.rulesDraft(), u"Be brief."_s);

    // The report's day, not the newest day with captures.
    EXPECT_EQ(model.latestDay(), dayStart(april3));
    EXPECT_EQ(model.latestMoments(), 4);
    EXPECT_DOUBLE_EQ(model.latestSeconds(), 600);
    EXPECT_EQ(model.latestApps(), (QList<AppUsage>{{u"mail"_s, u"Mail"_s, 4}}));

    const QVariantMap meeting = model.meetingList().front().toMap();
    EXPECT_EQ(meeting.value(u"title"_s).toString(), u"Planning"_s);
    EXPECT_EQ(model.digestList().front().toMap().value(u"lead"_s).toString(), u"Quiet Friday"_s);

    int notices = 0;
    for (auto signal :
         {&LifeModel::openPromisesChanged, &LifeModel::captureDaysChanged, &LifeModel::totalsChanged, &LifeModel::captureSecondsChanged,
          &LifeModel::digestsChanged, &LifeModel::meetingsChanged, &LifeModel::latestChanged, &LifeModel::projectsChanged,
          &LifeModel::organizationsChanged, &LifeModel::blockCountChanged, &LifeModel::rulesChanged, &LifeModel::loadedChanged})
        QObject::connect(&model, signal, &model, [&notices] { ++notices; });
    model.load();
    settle();
    EXPECT_EQ(notices, 0) << "nothing changed, so nothing re-renders";

    // People come from the last load's meetings.
    model.loadPeople();
    settle();
    ASSERT_TRUE(model.people().has_value());
    ASSERT_EQ(model.people()->size(), 1);
    EXPECT_EQ(model.people()->front().detail, u"In Design review"_s);
}

TEST_F(LifeModelTest, TheLatestDay)
{
    struct Case {
        const char* name;
        std::function<void()> fill;
        QDateTime day;
        int moments;
    };
    const QDate old(2026, 3, 10);
    const Case cases[] = {
        {"nothing at all: today, nothing counted", [] {}, dayStart(kToday), 0},
        {"no report: the newest day with captures",
         [&] {
             m_store->captures(local(kToday.addDays(-3), 9), 2);
             m_store->captures(local(kToday.addDays(-4), 9), 6);
         },
         dayStart(kToday.addDays(-3)), 2},
        {"a report before the window: its top four apps",
         [&] {
             digest(old, u"Long ago"_s);
             const QStringList apps{u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s};
             for (int i = 0; i < apps.size(); ++i)
                 m_store->captures(local(old, 8 + i), 5 - i, apps[i]);
         },
         dayStart(old), 5 + 4 + 3 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        c.fill();
        LifeModel model(services());
        EXPECT_EQ(model.latestDay(), dayStart(kToday));
        model.load();
        settle();
        EXPECT_EQ(model.latestDay(), c.day);
        EXPECT_EQ(model.latestMoments(), c.moments);
        EXPECT_DOUBLE_EQ(model.averageCaptureSeconds(), 0) << "no segments; with no tracked day it must not divide";
    }
}

// The page stays on screen while the recording goes on: today's figure keeps
// up with the status line's count beside it, a past day's keeps its own.
TEST_F(LifeModelTest, TodaysRecordedTimeFollowsTheStatusLine)
{
    m_store->db->segments().insertSegment(local(kToday, 9), 1920, 1080, 0); // still recording
    LifeModel model(services());
    model.load();
    settle();
    ASSERT_EQ(model.latestDay(), dayStart(kToday));
    EXPECT_DOUBLE_EQ(model.latestSeconds(), 3600);

    int notices = 0;
    QObject::connect(&model, &LifeModel::latestChanged, &model, [&notices] { ++notices; });
    m_clock.advance(std::chrono::minutes(3));
    model.setCapturedToday(3780);
    EXPECT_DOUBLE_EQ(model.latestSeconds(), 3780);
    EXPECT_EQ(notices, 1);

    // Once midnight has passed the figure is yesterday's again.
    m_clock.setNow(local(kToday.addDays(1), 0, 5));
    model.setCapturedToday(300);
    EXPECT_DOUBLE_EQ(model.latestSeconds(), 3600);
    EXPECT_EQ(notices, 1);

    fresh();
    digest(kToday.addDays(-1), u"Yesterday"_s);
    m_store->segment(local(kToday.addDays(-1), 9), local(kToday.addDays(-1), 9, 10));
    m_clock.setNow(local(kToday, 10));
    LifeModel past(services());
    past.load();
    settle();
    past.setCapturedToday(3780);
    EXPECT_EQ(past.latestDay(), dayStart(kToday.addDays(-1)));
    EXPECT_DOUBLE_EQ(past.latestSeconds(), 600);
}

// Moments kept while the page stays open show up beside the live recorded
// time, not only when the page is shown again.
TEST_F(LifeModelTest, TodaysMomentsFollowTheRecordingWhileThePageStaysOpen)
{
    m_store->db->segments().insertSegment(local(kToday, 9), 1920, 1080, 0); // still recording
    LifeModel model(services());
    model.load();
    settle();
    ASSERT_EQ(model.latestDay(), dayStart(kToday));
    EXPECT_EQ(model.latestMoments(), 0);

    m_store->captures(local(kToday, 9), 16);
    m_clock.advance(std::chrono::minutes(3));
    model.setCapturedToday(3780);
    settle();
    EXPECT_EQ(model.latestMoments(), 16);
    EXPECT_EQ(model.totalMoments(), 16);
}

TEST_F(LifeModelTest, OnlyTheNewestStartedLoadApplies)
{
    // Either order of landing: the older load's result never shows.
    const QDate april4 = kToday.addDays(-1);
    for (bool olderLandsFirst : {true, false}) {
        SCOPED_TRACE(olderLandsFirst ? "older lands first" : "older lands last");
        fresh();
        Jobs jobs;
        LifeModel model(services(jobs.runner()));
        model.load(); // older
        model.load(); // newer
        ASSERT_EQ(jobs.size(), 2u);
        if (olderLandsFirst) {
            jobs.runNext(); // reads before the report exists
            digest(april4, u"New report"_s);
            jobs.runNext();
        } else {
            digest(april4, u"New report"_s);
            jobs.runLast(); // the newer one lands first ...
            settle();
            digest(april4, u"Stale"_s);
            jobs.runNext(); // ... and a late older one must not replace it
        }
        jobs.runAll();
        ASSERT_EQ(model.digests().size(), 1);
        EXPECT_EQ(model.digests()[0].headline, u"New report"_s);
        EXPECT_EQ(model.latestDay(), dayStart(april4));
    }
}

TEST_F(LifeModelTest, UnsavedRulesSurviveALoad)
{
    m_store->db->history().saveUserRules(u"Caf\u00e9 rules."_s);
    LifeModel model(services());
    model.load();
    settle();
    ASSERT_EQ(model.rulesSaved(), u"Caf\u00e9 rules."_s);

    model.setRulesDraft(u"Caf\u00e9 rules. And more."_s);
    EXPECT_TRUE(model.rulesEdited());
    m_store->db->history().saveUserRules(u"Changed elsewhere."_s);
    model.load();
    settle();
    EXPECT_EQ(model.rulesDraft(), u"Caf\u00e9 rules. And more."_s);
    EXPECT_EQ(model.rulesSaved(), u"Caf\u00e9 rules."_s);

    // The same text with a combining accent is no edit, so the stored text comes in.
    model.setRulesDraft(u"Cafe\u0301 rules."_s);
    EXPECT_FALSE(model.rulesEdited());
    model.load();
    settle();
    EXPECT_EQ(model.rulesDraft(), u"Changed elsewhere."_s);
    EXPECT_EQ(model.rulesSaved(), u"Changed elsewhere."_s);
}

QStringList g_messages;

void keepMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg)
        g_messages.append(QString::fromUtf8(context.category) + u' ' + message);
}

TEST_F(LifeModelTest, AFailedSaveKeepsTheDraftAndIsLogged)
{
    bool fail = true;
    LifeModel::Services withSave = services();
    withSave.saveRules = [&fail](const QString& text) {
        if (fail)
            throw std::runtime_error("disk full");
        return text.trimmed();
    };
    LifeModel model(std::move(withSave));
    model.setRulesDraft(u"  Keep it short.\n"_s);

    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    model.saveRules();
    qInstallMessageHandler(previous);
    EXPECT_EQ(model.rulesDraft(), u"  Keep it short.\n"_s);
    EXPECT_EQ(model.rulesSaved(), QString());
    ASSERT_EQ(g_messages.size(), 1);
    EXPECT_TRUE(g_messages[0].startsWith(u"com.tavrik.Tavrik.app Rules could not be saved"_s)) << g_messages[0].toStdString();

    fail = false;
    model.saveRules();
    EXPECT_EQ(model.rulesDraft(), u"Keep it short."_s);
    EXPECT_EQ(model.rulesSaved(), u"Keep it short."_s);
    EXPECT_FALSE(model.rulesEdited());
}

TEST_F(LifeModelTest, OneReportAndOnePeopleGatheringAtATime)
{
    test::HeldWork held;
    int written = 0;
    LifeModel::Services withDigests = services(held.runner());
    withDigests.generateDigest = [&](const QDateTime& day) {
        ++written;
        digest(kCalendar.dateOf(day), u"Written"_s);
        return std::optional<DigestRecord>();
    };
    LifeModel model(std::move(withDigests));

    model.writeDigest(local(kToday, 8));
    model.writeDigest(local(kToday, 8));
    model.loadPeople();
    model.loadPeople();
    EXPECT_TRUE(model.writingDigest());
    EXPECT_TRUE(model.loadingPeople());
    EXPECT_EQ(held.size(), 2u);
    held.run();

    EXPECT_EQ(written, 1);
    EXPECT_FALSE(model.writingDigest());
    EXPECT_FALSE(model.loadingPeople());
    EXPECT_TRUE(model.peopleGathered());
    ASSERT_EQ(model.digests().size(), 1) << "the write reloads by itself";
    EXPECT_EQ(model.digests()[0].headline, u"Written"_s);

    // Without a digest scheduler there is nothing to write.
    LifeModel plain(services(held.runner()));
    plain.writeDigest(local(kToday, 8));
    EXPECT_FALSE(plain.writingDigest());
    EXPECT_TRUE(held.empty());
}

TEST_F(LifeModelTest, NoStoreNoLoad)
{
    LifeModel::Services closed = services();
    closed.database = [] { return std::shared_ptr<Database>(); };
    LifeModel model(std::move(closed));
    model.load();
    model.loadPeople();
    settle();
    EXPECT_FALSE(model.loaded());
    EXPECT_FALSE(model.loadingPeople());
    EXPECT_FALSE(model.peopleGathered());
}

TEST(LifeModelTabsTest, NamesAndTitles)
{
    const std::pair<LifeModel::Tab, QString> titles[] = {
        {LifeModel::Tab::days, u"Days"_s},
        {LifeModel::Tab::meetings, u"Meetings"_s},
        {LifeModel::Tab::openLoops, u"Open loops"_s},
        {LifeModel::Tab::people, u"People"_s},
        {LifeModel::Tab::projects, u"Projects"_s},
        {LifeModel::Tab::organizations, u"Organizations"_s},
        {LifeModel::Tab::rules, u"Rules"_s},
    };
    for (const auto& [tab, title] : titles) {
        EXPECT_EQ(LifeModel::tabTitle(tab), title);
        EXPECT_EQ(LifeModel::tabNamed(LifeModel::tabName(tab)), tab);
    }

    ManualClock clock;
    LifeModel::Services services;
    services.clock = &clock;
    LifeModel model(std::move(services));
    int changes = 0;
    QObject::connect(&model, &LifeModel::tabChanged, &model, [&changes] { ++changes; });
    model.setTabName(u"openLoops"_s);
    model.setTabName(u"OpenLoops"_s); // no such tab
    model.setTabName(u"openLoops"_s);
    EXPECT_EQ(model.tab(), LifeModel::Tab::openLoops);
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace tavrik
