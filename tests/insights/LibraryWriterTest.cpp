// The half-hour blocks of the user's day over a real encrypted store: which
// half hours qualify, what the writer asks and stores, how it cleans a
// model's reply, and the model-free block.
#include "insights/LibraryWriter.h"

#include "database/DatabaseTestSupport.h"
#include "common/Clock.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/LibraryStore.h"
#include "models/LocalModel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace tavrik {
namespace {

const QTimeZone kIstanbul("Europe/Istanbul");

QDateTime at(int hour, int minute, int seconds = 0)
{
    return QDateTime(QDate(2025, 3, 10), QTime(hour, minute), kIstanbul).addSecs(seconds);
}

class LibraryWriterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The half hours are counted on the process's local clock.
        ::setenv("TZ", "Europe/Istanbul", 1);
        ::tzset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());

        LocalModel::Backends backends;
        backends.cloudConfigured = [](ModelBackend) { return true; };
        backends.cloudComplete = [this](ModelBackend, const QString&, const QString& system, const QString& user, bool) {
            ++m_asked;
            m_system = system;
            m_user = user;
            return m_reply;
        };
        backends.background = [](std::function<void()>) {};
        m_model.setBackends(backends);
    }

    void capture(const QDateTime& capturedAt, const char* app, const char* title = "", TextSource source = TextSource::ocr)
    {
        CaptureRecord record;
        record.capturedAt = capturedAt;
        record.bundleID = QString::fromUtf8(app).toLower();
        record.appName = QString::fromUtf8(app);
        record.windowTitle = QString::fromUtf8(title);
        record.source = source;
        record.text = QStringLiteral("Screen text %1").arg(++m_captures); // identical texts are stored once
        m_db->captures().insertCapture({record});
    }

    void choose(ModelBackend backend)
    {
        LocalModel::Choice choice;
        choice.backend = backend;
        m_model.setChoice(choice);
    }

    LibraryWriter writer()
    {
        return LibraryWriter(m_db, m_model, m_clock,
                             {[](const QString&) { return QStringLiteral("Turkish"); }, [] { return QStringLiteral(" RULES"); }});
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    ManualClock m_clock{at(12, 10)};
    LocalModel m_model;
    QString m_reply;
    int m_asked = 0;
    int m_captures = 0;
    QString m_system;
    QString m_user;
};

TEST_F(LibraryWriterTest, HalfHoursWithEightScreenMomentsQualifyButNotTheOneInProgress)
{
    for (int i = 0; i < 8; ++i)
        capture(at(9, 0, i * 10), "Xcode"); // 09:00: eight
    for (int i = 0; i < 7; ++i)
        capture(at(9, 30, i * 10), "Xcode"); // 09:30: seven, plus clipboard rows that never count
    capture(at(9, 31), "Xcode", "", TextSource::clipboard);
    for (int i = 0; i < 8; ++i)
        capture(at(11, 40, i), "Xcode"); // 11:30: over before the clock's half hour began
    for (int i = 0; i < 20; ++i)
        capture(at(12, 1, i), "Xcode"); // 12:00: in progress at 12:10

    ActivityBlockRecord written;
    written.start = at(9, 0);
    written.end = at(9, 30);
    written.title = QStringLiteral("Earlier");
    written.generatedAt = at(10, 0);
    m_db->library().insertBlock(written);

    const QList<LibraryStore::BlockWindow> windows = m_db->library().blockWindows(at(0, 0), at(23, 0), m_clock.now(), kIstanbul);
    EXPECT_EQ(windows, (QList<LibraryStore::BlockWindow>{{at(11, 30), 8, false}, {at(9, 0), 8, true}}));
}

TEST_F(LibraryWriterTest, TheModelsReplyIsCleanedAndStored)
{
    for (int i = 0; i < 30; ++i)
        capture(at(10, 0, i * 30), "Xcode", "main.c");
    for (int i = 0; i < 5; ++i)
        capture(at(10, 20, i), "Slack", "general");
    choose(ModelBackend::anthropic);
    m_reply =
        QStringLiteral(R"({"title": "**fix login form**", "summary": "Worked on the login form.\nTested it.", "project": "Atlas web app", )"
                       R"("organizations": ["Acme", "acme", "Slack", "Google", "", "Globex Corp"]})");

    const std::optional<ActivityBlockRecord> block = writer().writeBlock(at(10, 0));
    ASSERT_TRUE(block);
    EXPECT_EQ(m_asked, 1);
    EXPECT_TRUE(m_system.contains(QStringLiteral("Write in Turkish. Only state")));
    EXPECT_TRUE(m_system.contains(QStringLiteral("apps, websites and browsers are not organizations. RULES")));
    EXPECT_TRUE(m_user.startsWith(QStringLiteral("Stretch: ")));
    EXPECT_TRUE(m_user.contains(QStringLiteral("\nLog:\n")));
    EXPECT_EQ(block->title, QStringLiteral("Fix login form"));
    EXPECT_EQ(block->summary, QStringLiteral("Worked on the login form. Tested it."));
    EXPECT_EQ(block->project, QStringLiteral("Atlas web app"));
    EXPECT_EQ(block->organizations, QStringLiteral("Acme\nGlobex Corp"));
    EXPECT_EQ(block->apps, QStringLiteral("Xcode\nSlack"));
    EXPECT_EQ(block->moments, 35);
    EXPECT_EQ(m_db->library().activityBlocks(at(10, 0), at(10, 30)).size(), 1);

    // The background batch never sends the log to a cloud provider.
    writer().writeRecent(6);
    EXPECT_EQ(m_asked, 1);
}

TEST_F(LibraryWriterTest, WithoutAModelTheBlockComesFromAppsAndTitles)
{
    for (int i = 0; i < 30; ++i)
        capture(at(10, 0, i * 30), "Xcode", i < 20 ? "main.c" : "Docs");
    for (int i = 0; i < 5; ++i)
        capture(at(10, 20, i), "Safari", "Docs");
    choose(ModelBackend::apple); // no model on this system
    const std::optional<ActivityBlockRecord> block = writer().writeBlock(at(10, 0));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->title, QStringLiteral("Xcode · main.c"));
    EXPECT_EQ(block->summary, QStringLiteral("Mostly Xcode, Safari. Also: Docs"));
    EXPECT_EQ(block->moments, 35);
    EXPECT_FALSE(writer().writeBlock(at(11, 0))) << "a half hour without captures writes nothing";
}

TEST_F(LibraryWriterTest, CleaningTable)
{
    const struct {
        const char* in;
        int maximum;
        QString out;
    } table[] = {
        {"**fix login form**", 90, QStringLiteral("Fix login form")},
        {"iOS build fixes", 90, QStringLiteral("iOS build fixes")},
        {"  \"`#quoted`\"  ", 90, QStringLiteral("Quoted")},
        {"line\nbreaks", 90, QStringLiteral("Line breaks")},
        {"abcdefghij", 5, QStringLiteral("Abcd…")},
    };
    for (const auto& row : table)
        EXPECT_EQ(LibraryWriter::clean(QString::fromUtf8(row.in), row.maximum), row.out) << row.in;
    EXPECT_EQ(LibraryWriter::clean(QStringLiteral("X") + QString(119, QLatin1Char('x')), 90),
              QStringLiteral("X") + QString(88, QLatin1Char('x')) + QStringLiteral("…"));
    EXPECT_EQ(LibraryWriter::cleanProject(QStringLiteral("one two three four five six seven")), QString());
    EXPECT_EQ(LibraryWriter::cleanProject(QStringLiteral("atlas redesign")), QStringLiteral("Atlas redesign"));
    EXPECT_EQ(LibraryWriter::cleanOrganizations({"A1", "B2", "C3", "D4", "E5", "F6", "G7"}, {}), QStringLiteral("A1\nB2\nC3\nD4\nE5"));
}

} // namespace
} // namespace tavrik
