// The user's custom tools and skills as AI clients reach them: the real
// `tavrik` program over a store seeded as an earlier run would leave it, its
// local API asked with curl and through a real tavrik-mcp, and a scripted
// Ollama server as the chosen model.
#include "api/LocalAPIConfig.h"
#include "database/CaptureStore.h"
#include "database/SkillStore.h"
#include "models/OllamaClient.h"
#include "skills/CustomTools.h"
#include "skills/Skills.h"
#include "support/AppProcess.h"
#include "support/CurlJSON.h"
#include "support/ScriptedOllama.h"
#include "tools/AppCompanions.h"

#include <QStandardPaths>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

namespace tavrik {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using test::rpc;
using test::toolCall;
using test::waitUntil;

const std::string kAnswer = "You reviewed the 2027 budget; travel is over by 12% [1].";

class CustomToolsAppTest : public test::RealAppTest {
protected:
    void SetUp() override
    {
        test::RealAppTest::SetUp();
        if (IsSkipped())
            return;
        m_curl = QStandardPaths::findExecutable(u"curl"_s);
        if (m_curl.isEmpty())
            GTEST_SKIP() << "curl is not installed";
        m_ollama = test::startScriptedOllama(kAnswer, OllamaClient::kPort);
        if (!m_ollama)
            GTEST_SKIP() << test::HttpsTestServer::skipReason().toStdString();
    }

    // Two memories of the last hour, two tools made from one template an hour
    // apart, and one skill.
    void seedStore()
    {
        const std::unique_ptr<Database> database = test::openAppStore(dataRoot());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QList<CaptureRecord> records;
        for (const auto& [title, text] : {std::pair{"Budget 2027.ods", "budget review: travel line over by 12%"},
                                          std::pair{"Roadmap", "launch plan for the offline search"}}) {
            CaptureRecord record;
            record.capturedAt = now.addSecs(-60 * (20 + records.size() * 10));
            record.bundleID = u"org.gnome.TextEditor"_s;
            record.appName = u"Text Editor"_s;
            record.windowTitle = QString::fromUtf8(title);
            record.text = QString::fromUtf8(text);
            record.source = TextSource::accessibility;
            records << record;
        }
        database->captures().insertCapture(records);

        CustomToolRecord statusUpdate = customtools::presets().at(1);
        statusUpdate.createdAt = now.addSecs(-7200);
        m_firstTool = *database->skills().saveCustomTool(statusUpdate).id;
        statusUpdate.createdAt = now.addSecs(-3600);
        m_secondTool = *database->skills().saveCustomTool(statusUpdate).id;

        SkillRecord skill;
        skill.name = u"File the monthly expense report"_s;
        skill.description = u"Collects receipts and files them in the expenses sheet."_s;
        skill.body = u"## When to use\nAt the start of a month.\n\n## Steps\n1. Open the expenses sheet.\n"_s;
        skill.apps = u"Files, LibreOffice Calc"_s;
        skill.sourceStart = now.addDays(-1);
        skill.sourceEnd = now.addDays(-1).addSecs(1800);
        skill.createdAt = skill.updatedAt = now.addSecs(-600);
        m_skill = database->skills().saveSkill(skill);
    }

    std::pair<int, json> call(const QString& method, const QString& path, const QByteArray& body = {})
    {
        const std::optional<LocalAPIConfig> config = LocalAPIConfig::readTrusted(dataRoot());
        if (!config)
            return {0, json::value_t::discarded};
        const QString token = QString::fromLatin1(reinterpret_cast<const char*>(config->token.data()), qsizetype(config->token.size()));
        return test::curlJSON(m_curl, method, u"http://127.0.0.1:%1%2"_s.arg(config->port).arg(path), token, body);
    }

    std::vector<json> mcp(const std::vector<json>& messages)
    {
        return test::mcpReplies(TAVRIK_MCP_PATH, LocalAPIConfig::path(dataRoot()).toStdString(), m_folder.path().toStdString(), messages);
    }

    // The messages of every chat the scripted model was asked for a status
    // update (the program may ask it other things meanwhile).
    QStringList statusUpdatesAsked() const
    {
        QStringList asked;
        for (const test::HttpsTestServer::Request& request : m_ollama->requests()) {
            const json body = json::parse(request.body.toStdString(), nullptr, false);
            if (request.path == "/api/chat" && body.is_object() && body.contains("messages")) {
                const QString messages = QString::fromStdString(body.at("messages").dump());
                if (messages.contains(u"Write a status update for:"_s))
                    asked << messages;
            }
        }
        return asked;
    }

    QString m_curl;
    std::unique_ptr<test::HttpsTestServer> m_ollama;
    std::int64_t m_firstTool = 0;
    std::int64_t m_secondTool = 0;
    SkillRecord m_skill;
};

TEST_F(CustomToolsAppTest, ToolsAndSkillsAnswerOverTheLocalAPIAndTheMcpServer)
{
    seedStore();
    writeSettings(
        "isRecordingEnabled=false\ndidCompleteOnboarding=true\nlocalAPIEnabled=true\nmodelBackend=ollama\nollamaModel=scripted\n");
    test::AppProcess app(m_environment);
    ASSERT_TRUE(app.start(QStringLiteral(TAVRIK_APP_PATH)));
    ASSERT_TRUE(waitUntil([&] { return LocalAPIConfig::readTrusted(dataRoot()).has_value(); }, 60s)) << app.log().toStdString();
    // The program asks the server for its models once the choice is read.
    ASSERT_TRUE(waitUntil(
        [&] {
            const json health = call(u"GET"_s, u"/v1/health"_s).second;
            return health.is_object() && health.value("onDeviceModel", false);
        },
        30s))
        << app.log().toStdString();

    // Both tools of the one template are listed, oldest first, each under a
    // name of its own.
    const std::string firstName = "custom_status_update";
    const std::string secondName = firstName + "_" + std::to_string(m_secondTool);
    auto [status, body] = call(u"GET"_s, u"/v1/tools"_s);
    ASSERT_EQ(status, 200) << body.dump();
    ASSERT_EQ(body.size(), 2u) << body.dump();
    EXPECT_EQ(body[0].at("id"), m_firstTool);
    EXPECT_EQ(body[0].at("name"), firstName);
    EXPECT_EQ(body[1].at("id"), m_secondTool);
    EXPECT_EQ(body[1].at("name"), secondName);
    EXPECT_EQ(body[1].at("title"), "Status update");
    EXPECT_EQ(body[1].at("lookbackHours"), 168);

    // A run puts the input into the tool's prompt and the memories it found
    // into the model's question, and answers with the model's text.
    std::tie(status, body) = call(u"POST"_s, u"/v1/tools/%1/run"_s.arg(m_secondTool), R"({"input": "budget"})");
    ASSERT_EQ(status, 200) << body.dump() << app.log().toStdString();
    EXPECT_EQ(body.at("tool"), secondName);
    EXPECT_EQ(body.at("output"), kAnswer);
    ASSERT_FALSE(body.at("memories").empty()) << body.dump();
    EXPECT_EQ(body.at("memories").at(0).at("title"), "Budget 2027.ods");
    const QStringList asked = statusUpdatesAsked();
    ASSERT_EQ(asked.size(), 1) << asked.join(u'\n').toStdString();
    EXPECT_TRUE(asked[0].contains(u"Write a status update for: budget."_s)) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains(u"travel line over by 12%"_s)) << asked[0].toStdString();

    std::tie(status, body) = call(u"GET"_s, u"/v1/skills"_s);
    ASSERT_EQ(status, 200) << body.dump();
    ASSERT_EQ(body.size(), 1u) << body.dump();
    EXPECT_EQ(body[0].at("id"), *m_skill.id);
    EXPECT_EQ(body[0].at("slug"), "file-the-monthly-expense-report");
    EXPECT_FALSE(body[0].contains("markdown"));
    std::tie(status, body) = call(u"GET"_s, u"/v1/skills/%1"_s.arg(*m_skill.id));
    ASSERT_EQ(status, 200) << body.dump();
    const std::string markdown = body.at("markdown");
    EXPECT_EQ(markdown.rfind("---\nname: file-the-monthly-expense-report\n", 0), 0u) << markdown;
    EXPECT_NE(markdown.find(m_skill.body.toStdString()), std::string::npos) << markdown;

    const struct {
        const char* method;
        QString path;
        const char* error;
    } missing[] = {
        {"POST", u"/v1/tools/%1/run"_s.arg(m_secondTool + 100), "No such tool."},
        {"POST", u"/v1/tools/status/run"_s, "No such tool."},
        {"GET", u"/v1/skills/%1"_s.arg(*m_skill.id + 100), "No such skill."},
        {"GET", u"/v1/skills/file-the-monthly-expense-report"_s, "No such skill."},
    };
    for (const auto& each : missing) {
        SCOPED_TRACE(each.path.toStdString());
        std::tie(status, body) = call(QString::fromLatin1(each.method), each.path);
        EXPECT_EQ(status, 404);
        EXPECT_EQ(body, json({{"error", each.error}}));
    }

    // The MCP server offers each tool once beside its own, and calls both.
    const std::vector<json> replies =
        mcp({rpc(1, "initialize", {{"protocolVersion", "2025-06-18"}}), rpc(2, "tools/list"),
             toolCall(3, firstName, {{"input", "launch plan"}}), toolCall(4, secondName, {{"input", "budget"}}),
             toolCall(5, "list_skills", json::object()), toolCall(6, "get_skill", {{"id", *m_skill.id}})});
    ASSERT_EQ(replies.size(), 6u);
    std::map<std::string, int> offered;
    for (const json& tool : replies[1].at("result").at("tools"))
        ++offered[tool.at("name").get<std::string>()];
    EXPECT_EQ(offered[firstName], 1);
    EXPECT_EQ(offered[secondName], 1);
    EXPECT_EQ(offered.count(firstName + "_" + std::to_string(m_firstTool)), 0u);
    for (const auto& [reply, name] : {std::pair{replies[2], firstName}, std::pair{replies[3], secondName}}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(reply.at("result").at("isError").get<bool>()) << reply.dump();
        const json ran = test::toolContent(reply);
        EXPECT_EQ(ran.at("tool"), name);
        EXPECT_EQ(ran.at("output"), kAnswer);
    }
    EXPECT_EQ(statusUpdatesAsked().size(), 3);
    const json listed = test::toolContent(replies[4]);
    ASSERT_EQ(listed.size(), 1u) << listed.dump();
    EXPECT_EQ(listed[0].at("name"), m_skill.name.toStdString());
    EXPECT_EQ(test::toolContent(replies[5]).at("markdown"), markdown);

    EXPECT_TRUE(app.terminate());
}

} // namespace
} // namespace tavrik
