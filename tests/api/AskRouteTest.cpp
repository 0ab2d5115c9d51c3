// "POST /v1/ask" over a real store and a scripted model: the body, the
// moments handed to the model, and the reply with its sources.
#include "api/AskRoute.h"

#include "database/CaptureStore.h"
#include "database/Database.h"
#include "models/LocalModel.h"
#include "platform/language/LanguageRecognizer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

class AskRouteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_database = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), std::nullopt);
        APIRouter::Providers providers;
        providers.database = [db = m_database] { return db; };
        m_router = std::make_unique<APIRouter>(SecureBytes(reinterpret_cast<const std::uint8_t*>("t0k"), 3), providers, m_clock);
        m_router->addRoute(AskRoute::route(m_model, m_recognizer, [] { return Calendar{QTimeZone::utc(), Qt::Monday}; }));

        LocalModel::Backends backends;
        backends.cloudConfigured = [this](ModelBackend) { return m_modelReady; };
        backends.cloudComplete = [this](ModelBackend, const QString&, const QString&, const QString& user, bool) {
            m_user = user;
            return QStringLiteral("On the ferry timetable [1].");
        };
        backends.background = [](std::function<void()>) {};
        m_model.setBackends(backends);
        LocalModel::Choice choice;
        choice.backend = ModelBackend::openai;
        m_model.setChoice(choice);

        CaptureRecord record;
        record.capturedAt = m_clock.now().addSecs(-3600);
        record.bundleID = QStringLiteral("firefox");
        record.appName = QStringLiteral("Firefox");
        record.text = QStringLiteral("Ferry timetable: the boat to the lighthouse leaves at 09:40");
        m_database->captures().insertCapture({record});
    }

    nlohmann::json ask(const QByteArray& body, int expectedStatus = 200)
    {
        const auto request = APIRequest::parse(
            "POST /v1/ask HTTP/1.1\r\nAuthorization: Bearer t0k\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        const APIResponse reply = m_router->route(*request);
        EXPECT_EQ(reply.status, expectedStatus) << reply.body.toStdString();
        return nlohmann::json::parse(reply.body.toStdString(), nullptr, false);
    }

    QTemporaryDir m_dir;
    ManualClock m_clock{QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC)};
    std::shared_ptr<Database> m_database;
    std::unique_ptr<APIRouter> m_router;
    LocalModel m_model;
    std::shared_ptr<LanguageRecognizerFake> m_recognizer = std::make_shared<LanguageRecognizerFake>();
    bool m_modelReady = true;
    QString m_user;
};

TEST_F(AskRouteTest, AnswersWithNumberedSourcesOrNullWithoutAModel)
{
    nlohmann::json reply = ask(R"({"question": "When does the ferry to the lighthouse leave?"})");
    EXPECT_EQ(reply["answer"], "On the ferry timetable [1].");
    EXPECT_EQ(reply["onDeviceModel"], true);
    ASSERT_EQ(reply["memories"].size(), 1u);
    EXPECT_TRUE(m_user.startsWith(QStringLiteral("Memories:\n[1] (Firefox, ")));
    EXPECT_TRUE(m_user.contains(QStringLiteral(") Ferry timetable: the boat to the lighthouse leaves at 09:40")));

    m_modelReady = false;
    reply = ask(R"({"question": "ferry"})");
    EXPECT_TRUE(reply["answer"].is_null());
    EXPECT_EQ(reply["onDeviceModel"], false);
    EXPECT_EQ(reply["memories"].size(), 1u) << "the moments found are listed even without an answer";
}

TEST_F(AskRouteTest, ABodyWithoutAQuestionIsRefused)
{
    for (const QByteArray& body : {QByteArray("not json"), QByteArray("[]"), QByteArray(R"({"question": 3})"), QByteArray("{}")}) {
        const nlohmann::json reply = ask(body, 400);
        EXPECT_EQ(reply["error"], AskRoute::kBadBody.toStdString()) << body.toStdString();
    }
}

} // namespace
} // namespace tavrik
