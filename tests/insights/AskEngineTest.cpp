// Answering a question from the store over a real encrypted database and a
// scripted model: which memories are numbered, what the model is given, the
// answer without memories, and the history.
#include "insights/AskEngine.h"

#include "database/DatabaseTestSupport.h"
#include "common/Clock.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/HistoryStore.h"
#include "models/LocalModel.h"
#include "platform/language/LanguageRecognizer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace tavrik {
namespace {

const QTimeZone kZone("Europe/Istanbul");
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

QDateTime day(int d, int hour, int minute = 0)
{
    return QDateTime(QDate(2025, 3, d), QTime(hour, minute), kZone);
}

class AskEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_unique<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());

        LocalModel::Backends backends;
        backends.cloudConfigured = [](ModelBackend) { return true; };
        backends.cloudComplete = [this](ModelBackend, const QString&, const QString& system, const QString& user, bool) {
            ++m_asked;
            m_system = system;
            m_user = user;
            return QStringLiteral("You reviewed the harbour budget [1].");
        };
        backends.background = [](std::function<void()>) {};
        m_model.setBackends(backends);
        LocalModel::Choice choice;
        choice.backend = ModelBackend::anthropic;
        m_model.setChoice(choice);
        m_calendar.timeZone = kZone;
    }

    void capture(const QDateTime& at, const QString& text)
    {
        CaptureRecord record;
        record.capturedAt = at;
        record.bundleID = QStringLiteral("org.gnome.terminal");
        record.appName = QStringLiteral("Terminal");
        record.text = text;
        m_db->captures().insertCapture({record});
    }

    AskEngine::Outcome ask(const QString& question, const QList<SearchHit>& fallback = {})
    {
        const AskEngine::Services services{m_model, m_recognizer, nullptr, {}, m_clock, m_calendar, kEnglish};
        return AskEngine::ask(question, std::nullopt, fallback, *m_db, {}, services);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    LocalModel m_model;
    LanguageRecognizerFake m_recognizer;
    ManualClock m_clock{day(14, 18)};
    Calendar m_calendar;
    int m_asked = 0;
    QString m_system;
    QString m_user;
};

TEST_F(AskEngineTest, MatchingMomentsAreNumberedForTheModelAndTheExchangeIsKept)
{
    capture(day(13, 9), QStringLiteral("Quarterly harbour budget review with the port authority"));
    capture(day(13, 10), QStringLiteral("Lunch menu"));

    for (int round = 0; round < 2; ++round) {
        const AskEngine::Outcome outcome = ask(QStringLiteral("When did I look at the harbour budget?"));
        ASSERT_EQ(outcome.hits.size(), 1);
        EXPECT_TRUE(outcome.grounded);
        EXPECT_EQ(outcome.answer, QStringLiteral("You reviewed the harbour budget [1]."));
        EXPECT_EQ(outcome.window, std::nullopt);
    }
    EXPECT_TRUE(m_user.startsWith(QStringLiteral("Memories:\n[1] (Terminal, Mar 13, 2025 9:00")));
    EXPECT_TRUE(m_user.contains(QStringLiteral(") Quarterly harbour budget review with the port authority")));
    EXPECT_TRUE(m_user.endsWith(QStringLiteral("\nQuestion: When did I look at the harbour budget?")));
    EXPECT_EQ(m_db->history().recentQuestions().size(), 1) << "the same question keeps one row";
}

TEST_F(AskEngineTest, APeriodWithNothingStoredAnswersWithoutAModel)
{
    const AskEngine::Outcome outcome = ask(QStringLiteral("what did I do yesterday?"));
    EXPECT_FALSE(outcome.grounded);
    EXPECT_TRUE(outcome.hits.isEmpty());
    ASSERT_TRUE(outcome.window);
    ASSERT_TRUE(outcome.answer);
    EXPECT_TRUE(outcome.answer->startsWith(QStringLiteral("I have no memories between Mar 13, 2025 12:00")));
    EXPECT_TRUE(
        outcome.answer->endsWith(QStringLiteral(" that match this. Recording may have been paused, or it happened outside what I keep.")));
    EXPECT_EQ(m_asked, 0);
    EXPECT_TRUE(m_db->history().recentQuestions().isEmpty());

    EXPECT_EQ(AskEngine::noMemoriesAnswer(std::nullopt, kEnglish, kZone),
              QStringLiteral("I have no memories that match this. Recording may have been paused, or it happened outside what I keep."));
}

TEST_F(AskEngineTest, APeriodWithoutMatchingWordsTakesItsNewestMomentsAndFacts)
{
    for (int i = 0; i < 10; ++i)
        capture(day(13, 9, i * 2), QStringLiteral("Editing chapter %1 of the novel").arg(i));
    const AskEngine::Outcome outcome = ask(QStringLiteral("what did I do yesterday?"));
    EXPECT_TRUE(outcome.grounded);
    EXPECT_EQ(outcome.hits.size(), 8) << "the newest eight of the period";
    EXPECT_TRUE(m_user.contains(QStringLiteral("The question is about the period Mar 13, 2025 12:00")));
    EXPECT_TRUE(m_user.contains(QStringLiteral("- Time on screen: ")));

    // The search panel's own results stand in when nothing is found.
    SearchHit shown;
    shown.id = 1;
    shown.appName = QStringLiteral("Terminal");
    shown.capturedAt = day(13, 9);
    EXPECT_EQ(ask(QStringLiteral("zzzz qqqq"), {shown}).hits.size(), 1);
}

} // namespace
} // namespace tavrik
