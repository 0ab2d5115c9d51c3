// The desktop's actions against a real database in a temporary folder.
#include "app/AppIntents.h"

#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/HistoryStore.h"
#include "database/MeetingStore.h"
#include "platform/language/LanguageRecognizer.h"
#include "support/ScriptedOllama.h"
#include "platform/intents/ApplicationActionsFake.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

class AppIntentsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    void openStorage() { m_database = std::make_shared<Database>(m_folder.filePath(QStringLiteral("db.sqlite")), std::nullopt); }

    void addCaptures(int count, const QString& text)
    {
        QList<CaptureRecord> records;
        for (int i = 0; i < count; ++i) {
            CaptureRecord record;
            record.capturedAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0)).addSecs(60 * i);
            record.bundleID = QStringLiteral("org.gnome.TextEditor");
            record.appName = QStringLiteral("Text Editor");
            record.windowTitle = QStringLiteral("notes.txt");
            record.text = text;
            records << record;
        }
        m_database->captures().insertCapture(records);
    }

    // The handler's answer, once it came; nothing when the action was refused.
    std::optional<QString> run(const QString& action, const QVariant& parameter = {})
    {
        ApplicationActionsFake actions;
        m_intents.attach(actions, [this](const QString& answer) { m_shown << answer; });
        if (!actions.activate({action, parameter, true}))
            return std::nullopt;
        const QDeadlineTimer deadline(10'000);
        while (!actions.answer && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(actions.answer) << "no answer to " << action.toStdString();
        return actions.answer;
    }

    QTemporaryDir m_folder;
    std::shared_ptr<Database> m_database;
    WindowManager m_windows;
    AppIntents m_intents{[this] { return m_database; }, m_windows};
    QStringList m_shown;
};

TEST_F(AppIntentsTest, ClosedStorageAnswersSoButRewindStillOpens)
{
    for (const QString& action : {AppIntents::kSearch, AppIntents::kAsk, AppIntents::kLastMeetingSummary}) {
        SCOPED_TRACE(action.toStdString());
        EXPECT_EQ(run(action, QStringLiteral("invoice")), AppIntents::kStorageNotOpen);
    }
    EXPECT_EQ(run(AppIntents::kOpenRewind), QString());
    // Rewind is the home window's section.
    EXPECT_EQ(m_windows.homeSection(), HomeSection::rewind);
}

TEST_F(AppIntentsTest, UnknownActionIsRefused)
{
    openStorage();
    EXPECT_EQ(run(QStringLiteral("delete-everything")), std::nullopt);
    EXPECT_EQ(run(QStringLiteral("Search")), std::nullopt);
}

TEST_F(AppIntentsTest, SearchClampsItsLimitAndDropsMarkers)
{
    openStorage();
    addCaptures(25, QStringLiteral("quarterly invoice overdue"));
    const struct {
        QVariant parameter;
        int blocks;
    } cases[] = {
        {QStringLiteral("invoice"), AppIntents::kDefaultLimit},
        {QVariantMap{{QStringLiteral("query"), QStringLiteral("invoice")}, {QStringLiteral("limit"), 0}}, 1},
        {QVariantMap{{QStringLiteral("query"), QStringLiteral("invoice")}, {QStringLiteral("limit"), -3}}, 1},
        {QVariantMap{{QStringLiteral("query"), QStringLiteral("invoice")}, {QStringLiteral("limit"), 50}}, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter.toString().toStdString() + " " + QString::number(c.blocks).toStdString());
        const QString answer = run(AppIntents::kSearch, c.parameter).value_or(QString());
        EXPECT_EQ(answer.split(QStringLiteral("\n\n")).size(), c.blocks);
        EXPECT_TRUE(answer.contains(QStringLiteral("invoice"))) << answer.toStdString();
        EXPECT_FALSE(answer.contains(QChar(SearchHit::kMatchStart)) || answer.contains(QChar(SearchHit::kMatchEnd)));
    }
}

TEST_F(AppIntentsTest, SearchWithoutResultsOrWords)
{
    openStorage();
    addCaptures(1, QStringLiteral("quarterly invoice"));
    for (const QString& query : {QStringLiteral("giraffe"), QStringLiteral("?!"), QString()}) {
        SCOPED_TRACE(query.toStdString());
        EXPECT_EQ(run(AppIntents::kSearch, query), AppIntents::kNothingFound);
    }
}

TEST_F(AppIntentsTest, AskWithoutModelAndLastMeetingWithoutMeetings)
{
    openStorage();
    EXPECT_EQ(run(AppIntents::kAsk, QStringLiteral("What did I read?")), AppIntents::kNoModel);
    // A launcher brings no question: the panel opens for one, nothing is said.
    EXPECT_EQ(run(AppIntents::kAsk, QStringLiteral("  ")), QString());
    EXPECT_EQ(run(AppIntents::kLastMeetingSummary), AppIntents::kNoMeetings);
}

// "Ask" goes through the search panel's engine to a scripted model server:
// the stored moment and, only while Tavrik learns about the user, the
// profile notes reach the model, and its answer is the action's answer.
TEST_F(AppIntentsTest, AskIsAnsweredByTheModelWithNotesOnlyWhileLearning)
{
    const std::string reply = "You reviewed the quarterly invoice [1].";
    const auto server = test::startScriptedOllama(reply);
    if (!server)
        GTEST_SKIP() << test::HttpsTestServer::skipReason().toStdString();
    openStorage();
    addCaptures(1, QStringLiteral("quarterly invoice for the harbour office"));
    m_database->history().addProfileNote({QStringLiteral("Works nights at the harbour office")}, QStringLiteral("test"));

    LocalModel model(test::scriptedOllamaBackends(server->port()));
    LanguageRecognizerFake recognizer;
    ManualClock clock(QDateTime(QDate(2024, 3, 2), QTime(9, 0)));
    bool learns = true;
    SearchViewModel::Services search;
    search.model = &model;
    search.ask = [&](const QString& question, const std::optional<AskEngine::Window>& window, const QList<SearchHit>& seeds,
                     Database& database, const QStringList& notes) {
        const AskEngine::Services engine{model, recognizer, nullptr, {}, clock, Calendar::current(), QLocale(QLocale::English)};
        return AskEngine::ask(question, window, seeds, database, notes, engine);
    };
    search.learnsAboutUser = [&learns] { return learns; };
    m_intents.setAsking(AppIntents::askingLikeSearch(search));

    // Chosen but not yet answering: the sentence for a missing model.
    EXPECT_EQ(run(AppIntents::kAsk, QStringLiteral("What about the invoice?")), AppIntents::kNoModel);
    LocalModel::Choice choice;
    choice.backend = ModelBackend::ollama;
    choice.ollamaModel = QStringLiteral("scripted");
    model.setChoice(choice);
    ASSERT_TRUE(model.isAvailable());

    const auto chats = [&] {
        QList<QByteArray> bodies;
        for (const test::HttpsTestServer::Request& request : server->requests()) {
            if (request.path == "/api/chat")
                bodies << request.body;
        }
        return bodies;
    };
    for (const bool learning : {true, false}) {
        SCOPED_TRACE(learning ? "learning" : "not learning");
        learns = learning;
        EXPECT_EQ(run(AppIntents::kAsk, QStringLiteral("What about the quarterly invoice?")), QString::fromStdString(reply));
        ASSERT_FALSE(chats().isEmpty());
        EXPECT_TRUE(chats().last().contains("quarterly invoice for the harbour office"));
        EXPECT_EQ(chats().last().contains("Works nights"), learning);
    }
}

TEST_F(AppIntentsTest, LastMeetingIsTheNewest)
{
    openStorage();
    const QDateTime start(QDate(2024, 3, 1), QTime(10, 0));
    m_database->meetings().insertMeeting(start, QStringLiteral("en-US"));
    m_database->meetings().insertMeeting(start.addDays(1), QStringLiteral("en-US"));
    const QString day = QLocale().toString(start.addDays(1).date(), QLocale::ShortFormat);
    const QString answer = run(AppIntents::kLastMeetingSummary).value_or(QString());
    EXPECT_TRUE(answer.startsWith(QStringLiteral("Meeting · ") + day)) << answer.toStdString();
    EXPECT_TRUE(answer.endsWith(QStringLiteral("\nNot summarized yet (open Tavrik → Meetings → Summarize)."))) << answer.toStdString();
}

TEST_F(AppIntentsTest, AnswerForACallerWithoutReplyIsShown)
{
    ApplicationActionsFake actions;
    m_intents.attach(actions, [this](const QString& answer) { m_shown << answer; });
    ASSERT_TRUE(actions.activate({AppIntents::kAsk, QStringLiteral("why?"), false}));
    ASSERT_TRUE(actions.activate({AppIntents::kOpenRewind, {}, false}));
    EXPECT_EQ(m_shown, QStringList{AppIntents::kStorageNotOpen});
}

TEST(AppIntentsFormat, SearchBlocks)
{
    const QLocale locale(QLocale::C);
    SearchHit titled;
    titled.capturedAt = QDateTime(QDate(2024, 3, 1), QTime(9, 5));
    titled.appName = QStringLiteral("Firefox");
    titled.windowTitle = QStringLiteral("Invoices");
    titled.snippet = QStringLiteral("the \uE000invoice\uE001 is due");
    SearchHit untitled = titled;
    untitled.windowTitle.clear();
    untitled.snippet = QStringLiteral("paid");
    const QString when =
        locale.toString(QDate(2024, 3, 1), QLocale::ShortFormat) + u' ' + locale.toString(QTime(9, 5), QLocale::ShortFormat);
    EXPECT_EQ(AppIntents::searchAnswer({titled, untitled}, locale),
              when + QStringLiteral(" · Firefox · Invoices\nthe invoice is due\n\n") + when + QStringLiteral(" · Firefox\npaid"));
    EXPECT_EQ(AppIntents::searchAnswer({}, locale), AppIntents::kNothingFound);
}

TEST(AppIntentsFormat, MeetingText)
{
    const QLocale locale(QLocale::C);
    MeetingRecord meeting;
    meeting.startedAt = QDateTime(QDate(2024, 3, 1), QTime(14, 30));
    const QString when =
        locale.toString(QDate(2024, 3, 1), QLocale::ShortFormat) + u' ' + locale.toString(QTime(14, 30), QLocale::ShortFormat);
    const auto with = [&](QString title, std::optional<QString> summary, std::optional<QString> decisions, std::optional<QString> items) {
        MeetingRecord m = meeting;
        m.title = std::move(title);
        m.summary = std::move(summary);
        m.decisions = std::move(decisions);
        m.actionItems = std::move(items);
        return m;
    };
    const struct {
        MeetingRecord meeting;
        QString text;
    } cases[] = {
        {with(QString(), std::nullopt, std::nullopt, std::nullopt),
         QStringLiteral("Meeting · ") + when + QStringLiteral("\nNot summarized yet (open Tavrik → Meetings → Summarize).")},
        {with(QStringLiteral("Sync"), QStringLiteral("Short."), QStringLiteral("Ship it"), QString()),
         QStringLiteral("Sync · ") + when + QStringLiteral("\nShort.\n\nDecisions:\nShip it")},
        {with(QStringLiteral("Sync"), QStringLiteral("Short."), QString(), QStringLiteral("Ana: draft")),
         QStringLiteral("Sync · ") + when + QStringLiteral("\nShort.\n\nAction items:\nAna: draft")},
        {with(QStringLiteral("Sync"), QStringLiteral("Short."), QStringLiteral("A"), QStringLiteral("B")),
         QStringLiteral("Sync · ") + when + QStringLiteral("\nShort.\n\nDecisions:\nA\n\nAction items:\nB")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(AppIntents::meetingAnswer(c.meeting, locale), c.text);
    }
    EXPECT_EQ(AppIntents::meetingAnswer(std::nullopt, locale), AppIntents::kNoMeetings);
}

} // namespace
} // namespace tavrik
