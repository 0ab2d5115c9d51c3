// The first-hour welcome over a real store: when it exists, what it says,
// and the one notification.
#include "insights/FirstHour.h"

#include "common/Clock.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace tavrik {
namespace {

const QDateTime kOldest = QDateTime(QDate(2025, 3, 10), QTime(9, 0), QTimeZone::utc());
const Calendar kCalendar{QTimeZone::utc()};

class FirstHourTest : public ::testing::Test {
protected:
    void SetUp() override { m_db = std::make_unique<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey()); }

    void store(qint64 second, const QString& app, const std::optional<QString>& url = {}, const QString& appID = {})
    {
        CaptureRecord record;
        record.capturedAt = kOldest.addSecs(second);
        record.bundleID = appID.isEmpty() ? app.toLower() : appID;
        record.appName = app;
        record.url = url;
        record.text = QStringLiteral("text");
        m_db->captures().insertCapture({record});
    }

    // Captures 30 s apart (the last one shorter) that credit exactly `total`
    // seconds, from `start` on.
    void seedCredit(double total, const QString& app = QStringLiteral("Editor"), qint64 start = 0)
    {
        const qint64 span = qint64(total) - 90;
        qint64 at = 0;
        for (; at <= span; at += 30)
            store(start + at, app);
        if (at - 30 < span)
            store(start + span, app);
    }

    std::optional<FirstHour> build(qint64 age) { return FirstHour::build(*m_db, kOldest.addSecs(age), kCalendar); }

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
};

TEST_F(FirstHourTest, AgeAndCreditDecideWhetherThereIsAReport)
{
    EXPECT_FALSE(build(3600)) << "an empty store";
    seedCredit(600);
    EXPECT_FALSE(build(3599)) << "59 min 59 s old";
    ASSERT_TRUE(build(3600));
    EXPECT_EQ(build(3600)->minutes, 10);
    EXPECT_TRUE(build(259'199));
    EXPECT_FALSE(build(259'200)) << "72 hours old";
}

TEST_F(FirstHourTest, MinutesAreTheCreditOfTheFirstSeventyFiveMinutes)
{
    const struct {
        double credit;
        std::optional<int> minutes;
    } table[] = {{599, std::nullopt}, {600, 10}, {1799, 29}};
    for (const auto& row : table) {
        m_db = std::make_unique<Database>(m_dir.filePath(QStringLiteral("t%1.sqlite").arg(row.credit)), testing::randomKey());
        seedCredit(row.credit);
        store(4501, QStringLiteral("Later")); // past the window: earns nothing here
        const std::optional<FirstHour> hour = build(7200);
        EXPECT_EQ(hour ? std::optional<int>(hour->minutes) : std::nullopt, row.minutes) << row.credit;
    }
}

TEST_F(FirstHourTest, AppsAndSites)
{
    // Five apps, the most time first; the fifth is left out.
    seedCredit(900, QStringLiteral("Editor"), 0);
    seedCredit(600, QStringLiteral("Terminal"), 1000);
    seedCredit(450, QStringLiteral("Files"), 2000);
    seedCredit(300, QStringLiteral("Notes"), 3000);
    seedCredit(180, QStringLiteral("Music"), 4000);
    store(500, QStringLiteral("Firefox"), QStringLiteral("https://www.example.com/a"), QStringLiteral("firefox"));
    store(501, QStringLiteral("Firefox"), QStringLiteral("example.com/b"), QStringLiteral("firefox"));
    store(502, QStringLiteral("Firefox"), QStringLiteral("http://localhost:8080/x"), QStringLiteral("firefox"));
    store(503, QStringLiteral("Firefox"), QStringLiteral("https://docs.qt.io/"), QStringLiteral("firefox"));

    const std::optional<FirstHour> hour = build(7200);
    ASSERT_TRUE(hour);
    EXPECT_EQ(hour->apps, (QStringList{"Editor", "Terminal", "Files", "Notes"}));
    EXPECT_EQ(hour->sites, (QStringList{"example.com", "docs.qt.io"}));
    EXPECT_EQ(hour->questions,
              (QStringList{"What was I reading on example.com?", "What was I doing in Editor?", "Summarize my first hour with Tavrik"}));
}

TEST_F(FirstHourTest, QuestionsAndSentence)
{
    const QStringList fixed{"Summarize my first hour with Tavrik", "Which links did I open?"};
    const struct {
        QStringList apps;
        QStringList ids;
        QStringList sites;
        QStringList questions;
    } table[] = {
        {{"Firefox", "Chromium"}, {"firefox", "chromium"}, {}, fixed},
        {{"Firefox", "Editor"}, {"firefox", "code"}, {"a.com"}, {"What was I reading on a.com?", "What was I doing in Editor?", fixed[0]}},
        {{"Firefox"}, {"firefox"}, {"a.com"}, QStringList{"What was I reading on a.com?"} + fixed},
        {{"Editor"}, {"code"}, {}, QStringList{"What was I doing in Editor?"} + fixed},
    };
    for (const auto& row : table)
        EXPECT_EQ(FirstHour::suggestedQuestions(row.apps, row.ids, row.sites), row.questions) << row.apps.join(u',').toStdString();

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(FirstHour::summary(42, {"A", "B"}, {}, english),
              u"Tavrik remembered 42 minutes of your screen in A and B. Everything stays on this computer.");
    EXPECT_EQ(FirstHour::summary(42, {}, {}, english), u"Tavrik remembered 42 minutes of your screen. Everything stays on this computer.");
    EXPECT_EQ(FirstHour::summary(5, {"A", "B", "C"}, {"a.com"}, english),
              u"Tavrik remembered 5 minutes of your screen in A, B, and C. You read pages on a.com. Everything stays on this computer.");
}

TEST_F(FirstHourTest, NotifiesOnceAndChecksAtMostEveryFiveMinutes)
{
    ManualClock clock(kOldest.addSecs(1800));
    bool notified = false;
    int flagReads = 0;
    QStringList posts;
    FirstHour::Check check(clock, {[&] { return ++flagReads, notified; }, [&] { notified = true; },
                                   [&](const QString& title, const QString& body) { posts.append(title + u'|' + body); },
                                   [] { return kCalendar; }});
    seedCredit(1260);

    check.notifyIfDue(*m_db); // 30 min old: nothing yet
    clock.advance(std::chrono::seconds(299));
    check.notifyIfDue(*m_db); // within five minutes: not even considered
    EXPECT_EQ(flagReads, 1);
    clock.advance(std::chrono::seconds(1));
    check.notifyIfDue(*m_db);
    EXPECT_EQ(flagReads, 2);
    EXPECT_TRUE(posts.isEmpty());

    clock.advance(std::chrono::seconds(1500)); // 60 min old
    check.notifyIfDue(*m_db);
    EXPECT_EQ(posts, QStringList{"Your first hour with Tavrik|21 minutes remembered. Open Tavrik to see them and ask your first question."});
    EXPECT_TRUE(notified);

    clock.advance(std::chrono::seconds(600));
    check.notifyIfDue(*m_db);
    EXPECT_EQ(posts.size(), 1);
}

} // namespace
} // namespace tavrik
