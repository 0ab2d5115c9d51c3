// The home chat through the real answer engine: a question asked in the chat
// finds the stored moment in a real encrypted store, goes to a scripted
// Ollama-compatible server on the loopback interface with that moment in its
// prompt, and the server's answer lands in the turn with its sources.
#include "ui/home/HomeModel.h"

#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "models/LocalModel.h"
#include "models/OllamaClient.h"
#include "platform/language/LanguageRecognizer.h"
#include "support/ScriptedOllama.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tavrik {
namespace {

using json = nlohmann::json;
using namespace Qt::Literals::StringLiterals;

TEST(HomeChatOllamaTest, AQuestionIsAnsweredByTheServerFromTheStoredMoment)
{
    const std::string answer = "The travel line is over by 12% [1].";
    const auto server = test::startScriptedOllama(answer);
    if (!server)
        GTEST_SKIP() << test::HttpsTestServer::skipReason().toStdString();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto database = std::make_shared<Database>(dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
    ManualClock clock(QDateTime::currentDateTimeUtc());
    CaptureRecord record;
    record.capturedAt = clock.now().addSecs(-20 * 60);
    record.bundleID = u"org.gnome.TextEditor"_s;
    record.appName = u"Text Editor"_s;
    record.windowTitle = u"Budget 2027.ods"_s;
    record.text = u"quarterly budget review: travel line over by 12%"_s;
    record.source = TextSource::accessibility;
    database->captures().insertCapture({record});

    LocalModel model(test::scriptedOllamaBackends(server->port()));
    LocalModel::Choice choice;
    choice.backend = ModelBackend::ollama;
    choice.ollamaModel = u"scripted"_s;
    model.setChoice(choice);
    ASSERT_TRUE(model.isAvailable());
    LanguageRecognizerFake recognizer;

    HomeModel::Services services;
    services.database = [database] { return database; };
    services.clock = &clock;
    services.calendar = [] { return Calendar::current(); };
    services.ask = [&](const QString& question, const std::optional<HomeModel::Range>& window, const QList<SearchHit>& seeds,
                       Database& store, const QStringList& known) {
        const AskEngine::Services engine{model, recognizer, nullptr, {}, clock, Calendar::current(), QLocale(QLocale::English)};
        return AskEngine::ask(question, window, seeds, store, known, engine);
    };
    services.modelAvailable = [&model] { return model.isAvailable(); };
    services.wantsActions = [](const QString&) { return false; };
    // On this thread: nothing may outlive the test's stack.
    services.background = [](std::function<void()> work) { work(); };
    HomeModel home(std::move(services));

    home.ask(u"How far over budget is the travel line?"_s);
    QElapsedTimer waited;
    waited.start();
    while ((home.turns().isEmpty() || home.turns()[0].pending) && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(home.turns().size(), 1);
    const ChatTurn& turn = home.turns()[0];
    ASSERT_FALSE(turn.pending);
    EXPECT_EQ(turn.answer, QString::fromStdString(answer));
    ASSERT_FALSE(turn.memories.isEmpty());
    EXPECT_EQ(turn.memories[0].windowTitle, u"Budget 2027.ods"_s);

    bool prompted = false;
    for (const test::HttpsTestServer::Request& request : server->requests()) {
        if (request.path != "/api/chat" || !request.body.contains("How far over budget"))
            continue;
        const json body = json::parse(request.body.toStdString());
        EXPECT_EQ(body.at("model"), "scripted");
        EXPECT_NE(body.dump().find("travel line over by 12%"), std::string::npos);
        prompted = true;
    }
    EXPECT_TRUE(prompted);
}

} // namespace
} // namespace tavrik
