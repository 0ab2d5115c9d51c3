// The hourly insights run over a real encrypted store on the injectable
// clock: when yesterday's digest is written and announced, the once-a-day
// reminder of promises past due, the governor's veto, and the announcement
// reaching a notification server on a private session bus.
#include "insights/DigestScheduler.h"

#include "app/AppSettings.h"
#include "app/Notifier.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/HistoryStore.h"
#include "database/MeetingStore.h"
#include "database/RecordIO.h"
#include "database/RetentionStore.h"
#include "insights/Commitments.h"
#include "models/LocalModel.h"
#include "platform/PrivateBus.h"
#include "platform/notify/NotificationCenterDBus.h"
#include "support/FakeNotificationServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using Notification = DigestScheduler::Notification;

const QTimeZone kIstanbul("Europe/Istanbul");

// 2025-03-11 in Istanbul; yesterday is the 10th.
QDateTime today(int hour, int minute = 0)
{
    return QDateTime(QDate(2025, 3, 11), QTime(hour, minute), kIstanbul);
}

QDateTime yesterdayStart()
{
    return QDateTime(QDate(2025, 3, 10), QTime(0, 0), kIstanbul);
}

class DigestSchedulerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The block writer counts half hours on the process's clock.
        ::setenv("TZ", "Europe/Istanbul", 1);
        ::tzset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
        LocalModel::Backends backends;
        backends.cloudConfigured = [](ModelBackend) { return true; };
        backends.cloudComplete = [this](ModelBackend, const QString&, const QString&, const QString& user, bool) {
            if (user.startsWith(u"Day: ")) {
                ++m_digestsAsked;
                m_lastDigestPrompt = user;
            }
            return m_reply;
        };
        backends.background = [](std::function<void()>) {};
        m_model.setBackends(backends);
        LocalModel::Choice choice;
        choice.backend = ModelBackend::openai;
        m_model.setChoice(choice);
    }

    std::unique_ptr<DigestScheduler> makeScheduler(std::function<void(const Notification&)> post = {})
    {
        DigestScheduler::Services services(m_model, m_clock);
        services.calendar = [] { return Calendar{kIstanbul, Qt::Monday}; };
        services.texts = {[](const QString&) { return QStringLiteral("English"); }, [] { return QString(); }};
        services.allowsHeavyWork = [this] { return m_heavyWorkAllowed; };
        services.scheduleTrigger = [this](const QDateTime&) { ++m_agentRuns; };
        services.startFilePass = [this] { ++m_filePasses; };
        services.post = post ? std::move(post) : [this](const Notification& n) { m_posted.append(n); };
        services.remindedOn = [this] { return m_remindedOn; };
        services.setRemindedOn = [this](const QDateTime& day) { m_remindedOn = day; };
        services.locale = QLocale::c();
        return std::make_unique<DigestScheduler>(m_db, std::move(services));
    }

    std::int64_t captureOn(const QDateTime& at, const QString& text)
    {
        CaptureRecord record;
        record.capturedAt = at;
        record.bundleID = QStringLiteral("com.slack.Slack");
        record.appName = QStringLiteral("Slack");
        record.windowTitle = QStringLiteral("Tickets");
        record.text = text;
        return m_db->captures().insertCapture({record}).front();
    }

    void captureYesterday()
    {
        CaptureRecord record;
        record.capturedAt = yesterdayStart().addSecs(10 * 3600);
        record.bundleID = QStringLiteral("org.mozilla.firefox");
        record.appName = QStringLiteral("Firefox");
        record.windowTitle = QStringLiteral("Quarterly budget");
        record.text = QStringLiteral("Quarterly budget review for the design team");
        m_db->captures().insertCapture({record});
    }

    // Promises of one meeting, each due at the given moment (none: no date).
    void promise(const QString& text, std::optional<QDateTime> due, bool done = false)
    {
        if (!m_meeting)
            m_meeting = m_db->meetings().insertMeeting(yesterdayStart().addSecs(9 * 3600), QStringLiteral("en-US"));
        m_db->write([&](Connection& writer) {
            CommitmentRecord row;
            row.kind = CommitmentRecord::Kind::promise;
            row.text = text;
            row.dueAt = due;
            row.meetingID = *m_meeting;
            row.meetingTitle = QStringLiteral("Weekly sync");
            row.madeAt = yesterdayStart().addSecs(9 * 3600);
            row.isDone = done;
            insertRecord(writer, row);
        });
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    ManualClock m_clock{today(6, 0)};
    LocalModel m_model;
    QString m_reply = QStringLiteral(
        R"({"headline": "Budget day", "summary": "Reviewed the budget.", "highlights": ["Budget review"], "newFacts": ["Works on the quarterly budget"]})");
    int m_digestsAsked = 0;
    QString m_lastDigestPrompt;
    bool m_heavyWorkAllowed = true;
    int m_agentRuns = 0;
    int m_filePasses = 0;
    QList<Notification> m_posted;
    std::optional<QDateTime> m_remindedOn;
    std::optional<std::int64_t> m_meeting;
};

TEST_F(DigestSchedulerTest, YesterdaysDigestFromSevenOnceAndAnnouncedAfterItIsStored)
{
    captureYesterday();
    auto scheduler = makeScheduler();
    m_clock.setNow(today(6, 59));
    scheduler->run();
    EXPECT_EQ(m_digestsAsked, 0);
    EXPECT_TRUE(m_posted.isEmpty());

    m_clock.setNow(today(7, 0));
    scheduler->run();
    ASSERT_EQ(m_posted.size(), 1);
    EXPECT_EQ(m_posted[0].title, u"Yesterday's digest is ready");
    EXPECT_EQ(m_posted[0].body, u"Budget day");
    EXPECT_EQ(m_posted[0].identifier, QStringLiteral("digest-%1").arg(yesterdayStart().toSecsSinceEpoch()));
    EXPECT_FALSE(m_posted[0].category);

    const std::optional<DigestRecord> stored = m_db->history().digest(yesterdayStart(), kIstanbul);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->headline, u"Budget day");
    EXPECT_EQ(stored->highlights, u"Budget review");
    const QList<ProfileNote> notes = m_db->history().profileNotes();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].source, u"digest Mar 10, 2025") << "the stored key a deletion finds the digest's facts by";

    // A later run that day finds the digest and stays quiet; the other
    // steps run every time.
    m_clock.setNow(today(8, 0));
    scheduler->run();
    EXPECT_EQ(m_posted.size(), 1);
    EXPECT_EQ(m_digestsAsked, 1);
    EXPECT_EQ(m_agentRuns, 3);
    EXPECT_EQ(m_filePasses, 3);
}

TEST_F(DigestSchedulerTest, ActivationsComeHourlyAndWaitWhileHeavyWorkIsNotAllowed)
{
    captureYesterday();
    auto scheduler = makeScheduler();
    scheduler->start();
    m_clock.setNow(today(6, 30));
    m_heavyWorkAllowed = false; // a meeting is being recorded
    m_clock.advance(1h);
    scheduler->waitUntilIdle();
    EXPECT_EQ(m_agentRuns, 0);
    EXPECT_TRUE(m_posted.isEmpty());

    m_heavyWorkAllowed = true;
    m_clock.advance(1h); // 08:30
    scheduler->waitUntilIdle();
    EXPECT_EQ(m_agentRuns, 1);
    ASSERT_EQ(m_posted.size(), 1);
    EXPECT_EQ(m_posted[0].title, u"Yesterday's digest is ready");
}

TEST_F(DigestSchedulerTest, NoDigestWithoutCapturesOrWhileSwitchedOff)
{
    m_clock.setNow(today(10, 0));
    auto scheduler = makeScheduler();
    scheduler->run();
    EXPECT_EQ(m_digestsAsked, 0);
    EXPECT_FALSE(m_db->history().digest(yesterdayStart(), kIstanbul));

    captureYesterday();
    scheduler->setFlags({false, true});
    scheduler->run();
    EXPECT_EQ(m_digestsAsked, 0);
    EXPECT_TRUE(m_posted.isEmpty());
    EXPECT_EQ(m_agentRuns, 2) << "agents, blocks and the file pass run without the digest";
}

TEST_F(DigestSchedulerTest, WithLearningOffNoProfileNoteIsStored)
{
    captureYesterday();
    m_clock.setNow(today(7, 0));
    auto scheduler = makeScheduler();
    scheduler->setFlags({true, false});
    scheduler->run();
    EXPECT_TRUE(m_db->history().digest(yesterdayStart(), kIstanbul));
    EXPECT_TRUE(m_db->history().profileNotes().isEmpty());
}

TEST_F(DigestSchedulerTest, WithoutAModelTheDigestIsWrittenFromTheLog)
{
    captureYesterday();
    m_reply.clear(); // no answer
    m_clock.setNow(today(7, 0));
    auto scheduler = makeScheduler();
    scheduler->run();
    const std::optional<DigestRecord> stored = m_db->history().digest(yesterdayStart(), kIstanbul);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->headline.startsWith(u"Mostly ")) << stored->headline.toStdString();
    ASSERT_EQ(m_posted.size(), 1);
    EXPECT_EQ(m_posted[0].body, stored->headline);
}

TEST_F(DigestSchedulerTest, AFailedSaveIsNotAnnouncedAndBacksOff)
{
    captureYesterday();
    m_db->write([](Connection& writer) { writer.execute("DROP TABLE digest"); });
    m_clock.setNow(today(7, 0));
    auto scheduler = makeScheduler();
    scheduler->run();
    EXPECT_EQ(m_digestsAsked, 1);
    EXPECT_TRUE(m_posted.isEmpty());
    EXPECT_FALSE(scheduler->generateDigest(yesterdayStart())) << "an unsaved digest is not handed out";
    m_digestsAsked = 0;

    m_clock.setNow(today(8, 0)); // within the first back-off
    scheduler->run();
    EXPECT_EQ(m_digestsAsked, 0);

    m_clock.setNow(today(9, 1)); // past it: tried again, failing again doubles the wait
    scheduler->run();
    EXPECT_EQ(m_digestsAsked, 1);
    m_clock.setNow(today(12, 0));
    scheduler->run();
    EXPECT_EQ(m_digestsAsked, 1);
    m_clock.setNow(today(13, 2));
    scheduler->run();
    EXPECT_EQ(m_digestsAsked, 2);
}

TEST_F(DigestSchedulerTest, OnlyOneDigestIsWrittenAtATime)
{
    captureYesterday();
    auto scheduler = makeScheduler();
    std::optional<DigestRecord> inner = DigestRecord{};
    LocalModel::Backends backends = m_model.backends();
    backends.cloudComplete = [&](ModelBackend, const QString&, const QString&, const QString&, bool) {
        inner = scheduler->generateDigest(yesterdayStart()); // asked while the first one is being written
        return m_reply;
    };
    m_model.setBackends(backends);
    const std::optional<DigestRecord> outer = scheduler->generateDigest(yesterdayStart());
    EXPECT_TRUE(outer);
    EXPECT_FALSE(inner);
    EXPECT_TRUE(scheduler->generateDigest(yesterdayStart())) << "the guard is released afterwards";
}

TEST_F(DigestSchedulerTest, PastDuePromisesAreRemindedOnceADayFromNine)
{
    const QDateTime now = today(9, 0);
    promise(QStringLiteral("Send the deck"), now.addSecs(-3600));
    promise(QStringLiteral("Book the room"), now.addDays(1)); // not due yet
    promise(QStringLiteral("Think about it"), std::nullopt); // no date, never due
    promise(QStringLiteral("Call Ayşe"), now.addDays(-2), true); // done
    auto scheduler = makeScheduler();

    scheduler->remindOverduePromises(today(8, 59));
    EXPECT_TRUE(m_posted.isEmpty());
    EXPECT_FALSE(m_remindedOn);

    scheduler->remindOverduePromises(now);
    ASSERT_EQ(m_posted.size(), 1);
    EXPECT_EQ(m_posted[0].title, u"A promise is past due");
    EXPECT_EQ(m_posted[0].body, u"From your meetings. Open Tavrik → Life → Open loops to see them.");
    EXPECT_EQ(m_posted[0].identifier, QStringLiteral("overdue-%1").arg(today(0, 0).toSecsSinceEpoch()));
    EXPECT_EQ(m_posted[0].category, u"tavrik.loops");
    EXPECT_EQ(m_remindedOn, today(0, 0));

    promise(QStringLiteral("Write the notes"), now.addDays(-1));
    promise(QStringLiteral("Share the plan"), now.addDays(-1));
    scheduler->remindOverduePromises(today(15, 0));
    EXPECT_EQ(m_posted.size(), 1) << "one reminder a day";

    scheduler->remindOverduePromises(today(9, 0).addDays(1));
    ASSERT_EQ(m_posted.size(), 2);
    EXPECT_EQ(m_posted[1].title, u"3 promises are past due");
}

TEST_F(DigestSchedulerTest, NoOverduePromiseLeavesTheDayOpen)
{
    promise(QStringLiteral("Book the room"), today(18, 0));
    auto scheduler = makeScheduler();
    scheduler->remindOverduePromises(today(9, 0));
    EXPECT_TRUE(m_posted.isEmpty());
    EXPECT_FALSE(m_remindedOn) << "a later run the same day looks again";
    scheduler->remindOverduePromises(today(19, 0));
    EXPECT_EQ(m_posted.size(), 1);
}

bool waitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10'000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST_F(DigestSchedulerTest, TheDigestReachesTheDesktopsNotificationServer)
{
    PrivateBus bus;
    if (!bus.start(m_dir.path()))
        GTEST_SKIP() << "dbus-daemon did not start (Debian package dbus)";
    test::FakeNotificationServer server;
    {
        QDBusConnection serverBus = QDBusConnection::connectToBus(bus.address(), QStringLiteral("server"));
        ASSERT_TRUE(server.registerOn(serverBus));
        AppSettings settings(std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("Tavrik.ini")), QSettings::IniFormat));
        NotificationCenterDBus center(QDBusConnection::connectToBus(bus.address(), QStringLiteral("client")));
        Notifier notifier(settings, center);
        notifier.registerCategories();

        captureYesterday();
        auto scheduler = makeScheduler([&notifier](const Notification& n) { notifier.post(n.title, n.body, n.identifier, n.category); });
        scheduler->start();
        m_clock.advance(1h); // 07:00, the first activation
        scheduler->waitUntilIdle();
        ASSERT_TRUE(waitFor([&] { return !server.calls.isEmpty(); }));
        EXPECT_EQ(server.calls[0].summary, u"Yesterday's digest is ready");
        EXPECT_EQ(server.calls[0].body, u"Budget day");
        scheduler.reset();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
}

} // namespace
} // namespace tavrik

namespace tavrik {
namespace {

// "Delete last hour" or "Forget" on a day with a digest: the digest goes with
// the moments and the next run writes it from what is left.
TEST_F(DigestSchedulerTest, ADigestTakenByADeletionIsWrittenAgainFromWhatIsLeft)
{
    const QDateTime dayBefore = yesterdayStart().addDays(-1);
    captureOn(dayBefore.addSecs(10 * 3600), QStringLiteral("Quarterly budget review for the design team"));
    const std::int64_t ticket = captureOn(dayBefore.addSecs(11 * 3600), QStringLiteral("Ticket ABC-1234 blocked on the kestrel migration"));
    auto scheduler = makeScheduler();
    ASSERT_TRUE(scheduler->generateDigest(dayBefore));
    EXPECT_TRUE(m_lastDigestPrompt.contains(u"ABC-1234"));

    RetentionStore::Derived derived;
    m_db->retention().deleteCapture(ticket, &derived);
    EXPECT_EQ(derived.digests, 1);
    EXPECT_FALSE(m_db->history().digest(dayBefore, kIstanbul));

    // Before seven, so yesterday's own digest is not due and only the rewrite runs.
    m_clock.setNow(today(6, 0));
    scheduler->run();
    EXPECT_EQ(m_digestsAsked, 2);
    EXPECT_TRUE(m_db->history().digest(dayBefore, kIstanbul));
    EXPECT_FALSE(m_lastDigestPrompt.contains(u"ABC-1234"));
    EXPECT_TRUE(m_lastDigestPrompt.contains(u"Quarterly budget"));
    EXPECT_TRUE(m_db->history().digestsToRewrite(5).isEmpty());

    scheduler->run();
    EXPECT_EQ(m_digestsAsked, 2) << "written again once";
}

TEST_F(DigestSchedulerTest, ADayLeftWithoutMomentsGetsNoDigestAgain)
{
    const QDateTime dayBefore = yesterdayStart().addDays(-1);
    const std::int64_t only = captureOn(dayBefore.addSecs(11 * 3600), QStringLiteral("Ticket ABC-1234 blocked on the kestrel migration"));
    auto scheduler = makeScheduler();
    ASSERT_TRUE(scheduler->generateDigest(dayBefore));
    m_db->retention().deleteCapture(only);

    m_clock.setNow(today(6, 0));
    scheduler->run();
    EXPECT_EQ(m_digestsAsked, 1);
    EXPECT_FALSE(m_db->history().digest(dayBefore, kIstanbul));
    EXPECT_TRUE(m_db->history().digestsToRewrite(5).isEmpty());
}

} // namespace
} // namespace tavrik
