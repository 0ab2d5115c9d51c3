// Project context: the folder's terms, the moment credit, work spans and the
// pages read around them, the lists and the text, and the report over a
// real encrypted store.
#include "insights/ProjectContext.h"

#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/ErrorStore.h"
#include "database/Records.h"
#include "database/Statement.h"

#include "StoreGenerator.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tavrik {
namespace {

using Moment = ProjectContext::Moment;

const QDateTime kStart = QDateTime(QDate(2025, 12, 12), QTime(9, 0), Qt::LocalTime);

Moment moment(qint64 secondsIn, const char* bundleID, const char* title, const char* url = nullptr)
{
    Moment m;
    m.at = kStart.addSecs(secondsIn);
    m.bundleID = QString::fromLatin1(bundleID);
    m.appName = m.bundleID == u"code" ? QStringLiteral("Code") : QStringLiteral("Firefox");
    m.title = QString::fromLatin1(title);
    if (url)
        m.url = QString::fromLatin1(url);
    return m;
}

ProjectContext compute(const QList<Moment>& moments)
{
    return ProjectContext::compute(QStringLiteral("tavrik"), ProjectContext::terms(QStringLiteral("/home/a/tavrik")), kStart.addDays(-7),
                                   moments, {}, {});
}

TEST(ProjectContextTerms, FolderNamesAndTheirSeparatorVariants)
{
    const struct {
        const char* path;
        QStringList terms;
    } cases[] = {
        {"/home/a/my-app", {"my-app", "my app", "my_app"}},
        {"/home/a/my_app", {"my_app", "my app", "my-app"}},
        {"/home/a/Tavrik/", {"tavrik"}},
        {"/home/a/a-b_c", {"a-b_c", "a b_c", "a-b c", "a_b_c", "a-b-c"}},
        {"/home/a/ab", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ProjectContext::terms(QString::fromLatin1(c.path)), c.terms);
    }
}

TEST(ProjectContextCompute, AMatchedMomentEarnsTheGapToTheNextMomentUpToNinetySeconds)
{
    // Matched at 0 (next 20 s later), at 20 (next 10 min later), at 620 (last: 30 s).
    const ProjectContext context =
        compute({moment(0, "code", "main.cpp - tavrik"), moment(20, "code", "main.cpp - tavrik"), moment(620, "code", "tavrik/README.md")});
    // 20 + 90 + 30 seconds.
    EXPECT_EQ(context.minutes, 2);
    ASSERT_EQ(context.windows.size(), 2);
    EXPECT_EQ(context.windows[0], (ProjectContext::Item{QStringLiteral("main.cpp - tavrik"), QStringLiteral("Code"), 2}));
    EXPECT_EQ(context.windows[1],
              (ProjectContext::Item{QStringLiteral("tavrik/README.md"), QStringLiteral("Code"), 1})); // 30 s: at least 1
    EXPECT_EQ(context.lastWorked, kStart.addSecs(620));
}

TEST(ProjectContextCompute, PagesCountWithinFiveMinutesOfAWorkSpan)
{
    struct Case {
        const char* name;
        QList<Moment> moments;
        QStringList pages;
    };
    const Case cases[] = {
        {"5 min after the span",
         {moment(0, "code", "tavrik"), moment(300, "firefox", "Docs", "https://www.qt.io/doc"), moment(301, "code", "other")},
         {"Docs"}},
        {"6 min after the span",
         {moment(0, "code", "tavrik"), moment(360, "firefox", "Docs", "https://www.qt.io/doc"), moment(361, "code", "other")},
         {}},
        // 899 s apart: one span, so a page in the middle counts.
        {"spans 899 s apart are one",
         {moment(0, "code", "tavrik"), moment(600, "firefox", "Docs", "https://qt.io"), moment(601, "code", "other"),
          moment(899, "code", "tavrik")},
         {"Docs"}},
        // 900 s apart: two spans; the page at 600 s is 300 s before the second.
        {"spans 900 s apart are two",
         {moment(0, "code", "tavrik"), moment(599, "firefox", "Docs", "https://qt.io"), moment(601, "code", "other"),
          moment(900, "code", "tavrik")},
         {}},
        {"local pages are never listed",
         {moment(0, "code", "tavrik"), moment(10, "firefox", "Local", "http://localhost:3000/"),
          moment(20, "firefox", "Loopback", "http://127.0.0.1:8000/"), moment(30, "firefox", "No address")},
         {}},
        {"a page naming the project is a window",
         {moment(0, "code", "other"), moment(10, "firefox", "Issues", "https://github.com/x/tavrik/issues")},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList titles;
        for (const ProjectContext::Item& page : compute(c.moments).pages)
            titles << page.title;
        EXPECT_EQ(titles, c.pages);
    }
    const ProjectContext page = compute({moment(0, "code", "tavrik"), moment(10, "firefox", "", "www.qt.io/doc"), moment(20, "code", "x")});
    ASSERT_EQ(page.pages.size(), 1);
    EXPECT_EQ(page.pages[0], (ProjectContext::Item{QStringLiteral("www.qt.io"), QStringLiteral("qt.io"), 1}));
    const ProjectContext window =
        compute({moment(0, "code", "other"), moment(10, "firefox", "Issues", "https://github.com/x/tavrik/issues")});
    ASSERT_EQ(window.windows.size(), 1);
    EXPECT_EQ(window.windows[0].detail, u"Firefox");
}

TEST(ProjectContextCompute, DaysNewestFirstWithoutThoseUnderAMinute)
{
    // Day 1: 29 s; day 2: 90 s; day 3: 60 s (two moments 30 s apart, the last 30 s).
    const ProjectContext context =
        compute({moment(0, "code", "tavrik"), moment(29, "code", "x"), moment(86'400, "code", "tavrik"), moment(86'400 + 600, "code", "x"),
                 moment(2 * 86'400, "code", "tavrik"), moment(2 * 86'400 + 30, "code", "tavrik")});
    ASSERT_EQ(context.days.size(), 2);
    EXPECT_EQ(context.days[0], (ProjectContext::Day{ProjectContext::dayLabel(kStart.addDays(2)), 1}));
    EXPECT_EQ(context.days[1], (ProjectContext::Day{ProjectContext::dayLabel(kStart.addDays(1)), 2}));
    EXPECT_EQ(context.minutes, 3); // 29 + 90 + 60 = 179 s, the 29 s still counted
}

TEST(ProjectContextText, LinesAndLists)
{
    EXPECT_EQ(ProjectContext::minutesText(59), u"59 min");
    EXPECT_EQ(ProjectContext::minutesText(60), u"1 h 00 min");
    EXPECT_EQ(ProjectContext::minutesText(125), u"2 h 05 min");

    ProjectContext context;
    context.name = QStringLiteral("tavrik");
    context.since = kStart;
    EXPECT_EQ(context.text(), QStringLiteral("Tavrik saw no work on tavrik since %1.").arg(ProjectContext::dayLabel(kStart)));

    const QString longTitle = QStringLiteral("tavrik ") + QString(123, u't');
    context = compute(
        {moment(0, "code", qPrintable(longTitle)), moment(60, "firefox", "Qt docs", "https://www.qt.io/doc"), moment(70, "code", "x")});
    context.meetings = QStringList{QStringLiteral("Standup (Dec 12, 2025)")};
    context.openErrors = QStringList{QStringLiteral("TypeError: x"), QStringLiteral("error: y")};
    ASSERT_EQ(context.windows.size(), 1);
    EXPECT_EQ(context.windows[0].title, longTitle.left(120));
    const QStringList lines = context.text().split(u'\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith(
        QStringLiteral("Work on tavrik since %1: 1 min on screen over 1 day, last ").arg(ProjectContext::dayLabel(context.since))));
    EXPECT_EQ(lines[1], QStringLiteral("Windows: %1 (Code, 1 min)").arg(longTitle.left(120)));
    EXPECT_EQ(lines[2], u"Read during that work: Qt docs (qt.io)");
    EXPECT_EQ(lines[3], u"Meetings that mention it: Standup (Dec 12, 2025)");
    EXPECT_EQ(lines[4], u"Errors still open: TypeError: x | error: y");

    context.days.append({QStringLiteral("Dec 11, 2025"), 1});
    EXPECT_TRUE(context.text().section(u'\n', 0, 0).contains(u" over 2 days, last "));
}

class ProjectContextStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_unique<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
    }

    void store(qint64 secondsIn, const char* title, TextSource source = TextSource::ocr, int displayID = 0)
    {
        CaptureRecord record;
        record.capturedAt = m_now.addSecs(secondsIn);
        record.bundleID = QStringLiteral("code");
        record.appName = QStringLiteral("Code");
        record.windowTitle = QString::fromLatin1(title);
        record.source = source;
        record.displayID = displayID;
        record.text = QStringLiteral("text");
        m_db->captures().insertCapture({record});
    }

    QTemporaryDir m_dir;
    const QDateTime m_now = QDateTime(QDate(2025, 12, 12), QTime(18, 0), Qt::UTC);
    std::unique_ptr<Database> m_db;
};

TEST_F(ProjectContextStoreTest, ReadsTheMainDisplaysMomentsOfThePeriodAndTheOpenErrors)
{
    store(-2 * 86'400, "tavrik - old"); // before a one-day period
    store(-600, "tavrik - main.cpp");
    store(-590, "tavrik - copied", TextSource::clipboard); // neither credited nor a next moment
    store(-580, "tavrik - second screen", TextSource::ocr, 1);
    store(-300, "tavrik - main.cpp");
    m_db->errors().recordError(QStringLiteral("error: a"), QStringLiteral("Error: a"), QStringLiteral("code"), QStringLiteral("Code"),
                               m_now.addSecs(-100), 1);
    m_db->errors().recordError(QStringLiteral("error: old"), QStringLiteral("Error: old"), QStringLiteral("code"), QStringLiteral("Code"),
                               m_now.addSecs(-3 * 86'400), 1);

    const ProjectContext context = ProjectContext::build(QStringLiteral("/home/a/Tavrik"), 0, m_now, *m_db);
    EXPECT_EQ(context.name, u"Tavrik");
    EXPECT_EQ(context.since, m_now.addSecs(-86'400)); // days 0 looks back one day
    EXPECT_EQ(context.windows, (QList<ProjectContext::Item>{{QStringLiteral("tavrik - main.cpp"), QStringLiteral("Code"), 2}}));
    EXPECT_EQ(context.openErrors, QStringList{QStringLiteral("Error: a")});

    EXPECT_EQ(ProjectContext::build(QStringLiteral("/home/a/Tavrik"), 365, m_now, *m_db).since, m_now.addDays(-90));
    const ProjectContext tooShort = ProjectContext::build(QStringLiteral("/home/a/ab"), 7, m_now, *m_db);
    EXPECT_EQ(tooShort.minutes, 0);
    EXPECT_TRUE(tooShort.text().startsWith(u"Tavrik saw no work on ab since "));
}

// A generated store of its own for each case.
class ProjectContextGeneratedStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_unique<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
};

// The report read through the store's index matches the one computed from
// the same moments read row by row from the table, on a generated store with
// idle gaps, clipboard copies and a second display.
TEST_F(ProjectContextGeneratedStoreTest, TheIndexedReadGivesTheSameReportAsTheTableRows)
{
    Database& db = *m_db;
    bench::StoreGenerator generator(7);
    QList<CaptureRecord> records;
    // Captures two seconds apart; each block of 1,000 ends idle for 2, 8, 17 or 30 minutes.
    const std::int64_t idle[] = {60, 240, 500, 900};
    for (std::int64_t i = 0; i < 8000; ++i) {
        if (i % 1000 >= 1000 - idle[(i / 1000) % 4])
            continue;
        CaptureRecord record = generator.capture(i);
        record.displayID = i % 13 == 0 ? 1 : 0;
        records.append(record);
    }
    db.captures().insertCapture(records);
    const QDateTime now = records.last().capturedAt.addSecs(60);

    const auto fromTheTable = [&](const QString& path, int days) {
        const QDateTime since = now.addDays(-days);
        const QList<ProjectContext::Moment> moments = db.read([&](Connection& reader) {
            QList<ProjectContext::Moment> result;
            Statement statement = reader.prepare("SELECT capturedAt, bundleID, appName, windowTitle, url FROM capture NOT INDEXED "
                                                 "WHERE capturedAt >= ? AND source != 'clipboard' AND displayID = 0 ORDER BY capturedAt");
            statement.bindAll(since);
            while (statement.step())
                result.append({statement.get<QDateTime>(0), statement.get<QString>(1), statement.get<QString>(2), statement.get<QString>(3),
                               statement.get<std::optional<QString>>(4)});
            return result;
        });
        return ProjectContext::compute(ProjectContext::folderName(path), ProjectContext::terms(path), since, moments, {}, {});
    };

    const struct {
        const char* path;
        int days;
    } cases[] = {
        {"/home/user/src/Terminal", 1}, // an app name: every title of that app
        {"/home/user/src/Firefox", 1}, // a browser's own titles: its pages never count as read around the work
        {"/home/user/visual-studio", 1}, // matched by a separator variant
        {"/home/user/zzzz-none", 1}, // nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const ProjectContext indexed = ProjectContext::build(QString::fromLatin1(c.path), c.days, now, db);
        const ProjectContext expected = fromTheTable(QString::fromLatin1(c.path), c.days);
        EXPECT_EQ(indexed, expected);
        EXPECT_EQ(indexed.text(), expected.text());
        EXPECT_EQ(indexed.lastWorked, expected.lastWorked);
    }
    // The cases show something: work found, and pages read around it.
    const ProjectContext terminal = ProjectContext::build(QStringLiteral("/home/user/src/Terminal"), 1, now, db);
    EXPECT_GT(terminal.minutes, 10);
    EXPECT_FALSE(terminal.pages.isEmpty());
}

// The period read as stretches of time on several readers at once gives the
// moments of one read, in the same order with the same texts, whether a
// stretch's bound falls on a capture or between two and whatever the number.
TEST_F(ProjectContextGeneratedStoreTest, ReadingInStretchesGivesTheMomentsOfOneRead)
{
    Database& db = *m_db;
    bench::StoreGenerator generator(3);
    QList<CaptureRecord> records;
    for (std::int64_t i = 0; i < 3000; ++i) {
        CaptureRecord record = generator.capture(i);
        record.displayID = i % 11 == 0 ? 1 : 0;
        records.append(record);
    }
    db.captures().insertCapture(records);
    const QDateTime first = records.first().capturedAt;

    using Row = std::tuple<qint64, QString, QString, QString, std::optional<std::string>>;
    const auto rows = [](const ProjectContext::Timeline& timeline) {
        std::vector<Row> result;
        for (std::size_t i = 0; i < timeline.size(); ++i) {
            const ProjectContext::Timeline::Texts& t = timeline.texts[i];
            result.emplace_back(timeline.at[i], timeline.bundleIDs[t.bundleID], timeline.appNames[t.appName], timeline.titles[t.title],
                                t.url == ProjectContext::Timeline::kNoURL ? std::nullopt : std::optional(std::string(timeline.url(t.url))));
        }
        return result;
    };

    const struct {
        const char* what;
        QDateTime since;
        QDateTime now;
        int parts;
    } cases[] = {
        // Captures are two seconds apart: 4,000 s in four puts each bound on one.
        {"bounds on captures", first, first.addSecs(4'000), 4},
        {"bounds between captures", first.addSecs(-7), first.addSecs(5'001), 3},
        {"two", first.addSecs(601), first.addSecs(6'000), 2},
        {"more than the readers allow", first, first.addSecs(6'000), 9},
        {"one", first, first.addSecs(6'000), 1},
        {"a period with nothing in it", first.addSecs(7'000), first.addSecs(8'000), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProjectContext::Timeline whole = db.read([&](Connection& reader) { return ProjectContext::moments(reader, c.since); });
        const std::vector<Row> stretched = rows(ProjectContext::moments(db, c.since, c.now, c.parts));
        EXPECT_EQ(stretched.size(), whole.size());
        EXPECT_TRUE(stretched == rows(whole));
    }
}

} // namespace
} // namespace tavrik
