// The fact block handed to a model with a question about the user's time:
// which lines appear, their limits and order, and the durations in them.
#include "insights/ActivityFacts.h"

#include "database/DatabaseTestSupport.h"
#include "common/Calendar.h"
#include "common/Clock.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/LibraryStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace ActivityFacts;

Input period()
{
    Input input;
    input.from = QDateTime(QDate(2025, 3, 10), QTime(0, 0), Qt::UTC);
    input.to = QDateTime(QDate(2025, 3, 16), QTime(23, 0), Qt::UTC);
    return input;
}

const QString kHeader = QStringLiteral(
    "Facts for Mar 10, 2025 – Mar 16, 2025, computed from the stored moments (use these numbers; do not invent other durations or counts):");
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

TEST(ActivityFactsTest, EveryLineInItsOrderWithItsLimits)
{
    Input input = period();
    input.apps = {{"Code", 3900}, {"Firefox", 60}, {"Terminal", 59}};
    input.blocks = {
        {"Atlas redesign", {"Code", "Firefox", "Figma"}, "Header layout", 1800},
        {"Atlas", {"Code"}, "", 600},
        {"Atlas redesign", {}, "Colour tokens", 1800}, // adds to the sum and titles, not to the shares
        {"", {"Mail"}, "Inbox", 1800},
    };
    for (int i = 1; i <= 7; ++i)
        input.meetings.append({QStringLiteral("M%1").arg(i), i == 7 ? 0 : 30});
    input.decisions = {"Ship on Friday"};
    input.promises = {{"send the deck", std::nullopt, false}, {"review", QStringLiteral("Ada"), true}};

    const std::optional<QString> facts =
        render(QStringLiteral("How long did I spend on the ATLAS REDESIGN?"), input, kEnglish, QTimeZone::utc());
    ASSERT_TRUE(facts);
    EXPECT_EQ(*facts,
              kHeader
                  + QStringLiteral("\n"
                                   "- Time on screen: 1 h 06 min in all. By app: Code 1 h 05 min, Firefox 1 min.\n"
                                   "- Projects (from half-hour write-ups): Atlas redesign 1 h 00 min, Atlas 10 min.\n"
                                   "- Atlas redesign: 1 h 00 min in all; apps: Code about 10 min, Firefox about 10 min, "
                                   "Figma about 10 min.\n"
                                   "- Atlas redesign blocks: Header layout; Colour tokens.\n"
                                   "- Meetings: 7 — M1 (30 min), M2 (30 min), M3 (30 min), M4 (30 min), M5 (30 min), "
                                   "M6 (30 min), ….\n"
                                   "- Decided in meetings: Ship on Friday.\n"
                                   "- Promised in meetings: send the deck (open); Ada: review (done)."));
}

TEST(ActivityFactsTest, NothingWhenNoFactLineResults)
{
    Input input = period();
    input.apps = {{"Terminal", 59.9}}; // under a minute: no screen-time line
    EXPECT_EQ(render(QStringLiteral("what did I do?"), input, kEnglish, QTimeZone::utc()), std::nullopt);

    input.meetings = {{QStringLiteral("Stand-up"), 15}, {QStringLiteral("Running"), 0}};
    EXPECT_EQ(render(QStringLiteral("what did I do?"), input, kEnglish, QTimeZone::utc()),
              kHeader + QStringLiteral("\n- Meetings: 2 — Stand-up (15 min), Running (0 min)."));
    EXPECT_EQ(timePhrases().size(), 18);
}

// Over a real store: the period a question chooses and what is read for it.
class ActivityFactsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_unique<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
        m_calendar.timeZone = kZone;
    }

    static QDateTime day(int d, int hour, int minute = 0) { return QDateTime(QDate(2025, 3, d), QTime(hour, minute), kZone); }

    void screen(const QDateTime& start, int minutes, const char* app)
    {
        QList<CaptureRecord> records;
        for (int i = 0; i < minutes; ++i) {
            CaptureRecord record;
            record.capturedAt = start.addSecs(60 * i);
            record.bundleID = QString::fromUtf8(app).toLower();
            record.appName = QString::fromUtf8(app);
            record.text = QStringLiteral("moment %1 %2").arg(QString::fromUtf8(app)).arg(i);
            records.append(record);
        }
        m_db->captures().insertCapture(records);
    }

    std::optional<QString> facts(const QString& question, const std::optional<std::pair<QDateTime, QDateTime>>& window = std::nullopt)
    {
        return ActivityFacts::forQuestion(question, window, *m_db, m_clock, m_calendar, kEnglish);
    }

    inline static const QTimeZone kZone{"Europe/Istanbul"};
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    ManualClock m_clock{QDateTime(QDate(2025, 3, 14), QTime(18, 0), QTimeZone("Europe/Istanbul"))};
    Calendar m_calendar;
};

TEST_F(ActivityFactsStoreTest, TheQuestionChoosesThePeriodAndTheStoreFillsIt)
{
    screen(day(13, 9), 30, "Code"); // yesterday: 30 minutes of Code
    screen(day(5, 9), 20, "Firefox"); // nine days ago
    ActivityBlockRecord block;
    block.start = day(13, 9);
    block.end = day(13, 9, 30);
    block.title = QStringLiteral("Header layout");
    block.project = QStringLiteral("Atlas");
    block.apps = QStringLiteral(" Code \n\nFirefox");
    block.generatedAt = day(13, 10);
    m_db->library().insertBlock(block);
    m_db->write([](Connection& writer) {
        writer.execute("INSERT INTO meeting (startedAt, endedAt, title) VALUES (?, ?, '')", day(13, 14), day(13, 14, 25));
    });

    const std::optional<QString> yesterday = facts(QStringLiteral("what did I do yesterday on atlas?"));
    ASSERT_TRUE(yesterday);
    EXPECT_TRUE(yesterday->contains(QStringLiteral("Facts for Mar 13, 2025 – Mar 13, 2025"))) << qPrintable(*yesterday);
    EXPECT_TRUE(yesterday->contains(QStringLiteral("By app: Code 30 min."))) << "the first moment earns up to the next, the last 90 s";
    EXPECT_TRUE(yesterday->contains(QStringLiteral("- Atlas: 30 min in all; apps: Code about 15 min, Firefox about 15 min.")));
    EXPECT_TRUE(yesterday->contains(QStringLiteral("- Meetings: 1 — Meeting (25 min).")));
    EXPECT_FALSE(yesterday->contains(QStringLiteral("Firefox 20 min")));

    const std::optional<QString> fortnight = facts(QStringLiteral("What did I work on?"));
    ASSERT_TRUE(fortnight);
    EXPECT_TRUE(fortnight->contains(QStringLiteral("Firefox 20 min")));

    EXPECT_EQ(facts(QStringLiteral("how is the weather")), std::nullopt);
    const auto window = std::pair{day(5, 0), day(5, 23)};
    const std::optional<QString> given = facts(QStringLiteral("what did I do yesterday?"), window);
    ASSERT_TRUE(given);
    EXPECT_TRUE(given->contains(QStringLiteral("By app: Firefox 20 min."))) << "a given window is used unchanged";
    EXPECT_EQ(facts(QStringLiteral("how long?"), std::pair{day(1, 0), day(2, 0)}), std::nullopt) << "no screen time, no facts";
}

} // namespace
} // namespace tavrik
