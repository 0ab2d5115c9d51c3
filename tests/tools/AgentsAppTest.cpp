// Agents as a person and an AI client run them: the real `tavrik` program
// over a store seeded as an earlier run would leave it, agents started with
// curl and through a real tavrik-mcp, a scripted Ollama server as the model,
// a loopback webhook receiver connected through the keyring, and an approved
// "#!/bin/sh" plugin in the data folder.
#include "agents/Plugins.h"
#include "api/LocalAPIConfig.h"
#include "common/Clock.h"
#include "connectors/ConnectorClient.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/WorkflowStore.h"
#include "models/OllamaClient.h"
#include "platform/secrets/SecretStoreLibsecret.h"
#include "support/AppProcess.h"
#include "support/CurlJSON.h"
#include "support/HttpsTestServer.h"
#include "tools/AppCompanions.h"

#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace tavrik {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using test::rpc;
using test::toolCall;
using test::waitUntil;

const std::string kAnswer = "You reviewed the 2027 budget; travel is over by 12%.";
const QByteArray kSecret = "hook-secret";

// Holds the model's answers while `held`, so a run can be caught in progress.
struct ModelGate {
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
    int waiting = 0;

    void wait()
    {
        std::unique_lock lock(mutex);
        ++waiting;
        released.wait_for(lock, 60s, [this] { return !held; });
        --waiting;
    }
    void hold(bool on)
    {
        {
            std::lock_guard lock(mutex);
            held = on;
        }
        released.notify_all();
    }
    int waitingNow()
    {
        std::lock_guard lock(mutex);
        return waiting;
    }
};

class AgentsAppTest : public test::RealAppTest {
protected:
    void SetUp() override
    {
        test::RealAppTest::SetUp();
        if (IsSkipped())
            return;
        m_curl = QStandardPaths::findExecutable(u"curl"_s);
        if (m_curl.isEmpty())
            GTEST_SKIP() << "curl is not installed";
        m_ollama = test::HttpsTestServer::start(
            [gate = &m_gate](const test::HttpsTestServer::Request& request) -> test::HttpsTestServer::Response {
                if (request.path == "/api/tags")
                    return {200, {}, R"({"models":[{"name":"scripted:latest"}]})", {}};
                if (request.path == "/api/chat") {
                    gate->wait();
                    const json body{{"message", {{"role", "assistant"}, {"content", kAnswer}}}, {"done", true}};
                    return {200, {}, QByteArray::fromStdString(body.dump()), {}};
                }
                return {404, {}, R"({"error":"not found"})", {}};
            },
            {.tls = false, .port = OllamaClient::kPort});
        m_hooks = test::HttpsTestServer::start(
            [](const test::HttpsTestServer::Request&) {
                return test::HttpsTestServer::Response{200, {}, "ok", {}};
            },
            {.tls = false});
        if (!m_ollama || !m_hooks)
            GTEST_SKIP() << test::HttpsTestServer::skipReason().toStdString();
    }

    void TearDown() override { m_gate.hold(false); }

    WorkflowRecord agent(const QString& name) const
    {
        WorkflowRecord record;
        record.name = name;
        record.prompt = u"Summarize what I worked on."_s;
        record.schedule = WorkflowRecord::Schedule::daily;
        record.hour = 23;
        record.lookbackHours = 24;
        record.notify = false;
        record.createdAt = QDateTime::currentDateTimeUtc().addDays(-1);
        return record;
    }

    // Two memories of the last hour and three agents: one that only writes,
    // one that sends to the webhook, one that hands its output to a plugin.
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

        m_briefing = *database->workflows().saveWorkflow(agent(u"Morning briefing"_s)).id;
        WorkflowRecord hook = agent(u"To the team"_s);
        hook.sendTo = u"webhook"_s;
        m_webhookAgent = *database->workflows().saveWorkflow(hook).id;
        WorkflowRecord handed = agent(u"File it"_s);
        handed.sendTo = u"plugin:echo"_s;
        m_pluginAgent = *database->workflows().saveWorkflow(handed).id;
    }

    // The webhook's settings in the private keyring, as the connect sheet saves them.
    void connectWebhook()
    {
        SecretStoreLibsecret secrets;
        ConnectorClient client({&secrets, &Clock::system(), u"test"_s, {}});
        client.save({{u"url"_s, m_hooks->url(u"/hook"_s).toString()}, {u"secret"_s, QString::fromLatin1(kSecret)}}, ConnectorKind::webhook);
    }

    // A plugin that echoes the agent's name and output, approved as the
    // plugins card would approve it.
    void installPlugin()
    {
        const QString folder = QDir(dataRoot()).filePath(u"plugins/echo"_s);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile manifest(folder + u"/plugin.md"_s);
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        manifest.write("---\nname: Echo\nrun: run.sh\ntimeout: 10\n---\nSays what it was given.\n");
        manifest.close();
        QFile program(folder + u"/run.sh"_s);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\ncat > given.json\necho filed\n");
        program.close();
        const Plugin plugin = Plugins::load(folder);
        PluginApprovals approvals(m_folder.filePath(u"config/Tavrik/Tavrik.ini"_s));
        Plugins::approve(plugin, approvals);
    }

    std::pair<int, json> call(const QString& method, const QString& path, const QByteArray& body = {})
    {
        const std::optional<LocalAPIConfig> config = LocalAPIConfig::readTrusted(dataRoot());
        if (!config)
            return {0, json::value_t::discarded};
        const QString token = QString::fromLatin1(reinterpret_cast<const char*>(config->token.data()), qsizetype(config->token.size()));
        return test::curlJSON(m_curl, method, u"http://127.0.0.1:%1%2"_s.arg(config->port).arg(path), token, body);
    }

    std::pair<int, json> runAgent(std::int64_t id) { return call(u"POST"_s, u"/v1/workflows/%1/run"_s.arg(id), "{}"); }

    QString m_curl;
    ModelGate m_gate;
    std::unique_ptr<test::HttpsTestServer> m_ollama;
    std::unique_ptr<test::HttpsTestServer> m_hooks;
    std::int64_t m_briefing = 0;
    std::int64_t m_webhookAgent = 0;
    std::int64_t m_pluginAgent = 0;
};

TEST_F(AgentsAppTest, AgentsRunFromCurlAndTheMcpServerAndDeliver)
{
    seedStore();
    connectWebhook();
    writeSettings(
        "isRecordingEnabled=false\ndidCompleteOnboarding=true\nlocalAPIEnabled=true\nmodelBackend=ollama\nollamaModel=scripted\n");
    installPlugin();
    test::AppProcess app(m_environment);
    ASSERT_TRUE(app.start(QStringLiteral(TAVRIK_APP_PATH)));
    ASSERT_TRUE(waitUntil([&] { return LocalAPIConfig::readTrusted(dataRoot()).has_value(); }, 60s)) << app.log().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] {
            const json health = call(u"GET"_s, u"/v1/health"_s).second;
            return health.is_object() && health.value("onDeviceModel", false);
        },
        30s))
        << app.log().toStdString();

    // While one run waits for the model, a second of the same agent is refused.
    m_gate.hold(true);
    auto first = std::async(std::launch::async, [&] { return runAgent(m_briefing); });
    ASSERT_TRUE(waitUntil([&] { return m_gate.waitingNow() == 1; }, 30s)) << app.log().toStdString();
    auto [status, body] = runAgent(m_briefing);
    EXPECT_EQ(status, 409) << body.dump();
    EXPECT_EQ(body, json({{"error", "This workflow is already running."}}));
    m_gate.hold(false);
    std::tie(status, body) = first.get();
    ASSERT_EQ(status, 200) << body.dump() << app.log().toStdString();
    EXPECT_EQ(body.at("output"), kAnswer) << body.dump();

    // The stored run is what the list of workflows shows as the latest.
    std::tie(status, body) = call(u"GET"_s, u"/v1/workflows"_s);
    ASSERT_EQ(status, 200) << body.dump();
    const auto briefing = std::find_if(body.begin(), body.end(), [&](const json& each) { return each.at("id") == m_briefing; });
    ASSERT_NE(briefing, body.end()) << body.dump();
    EXPECT_NE(briefing->dump().find(kAnswer), std::string::npos) << briefing->dump();

    for (const QString& path : {u"/v1/workflows/%1/run"_s.arg(m_pluginAgent + 100), u"/v1/workflows/briefing/run"_s}) {
        SCOPED_TRACE(path.toStdString());
        std::tie(status, body) = call(u"POST"_s, path, "{}");
        EXPECT_EQ(status, 404) << body.dump();
    }

    // The webhook receives the run's output, signed with the stored secret.
    std::tie(status, body) = runAgent(m_webhookAgent);
    ASSERT_EQ(status, 200) << body.dump() << app.log().toStdString();
    const QList<test::HttpsTestServer::Request> hooks = m_hooks->requests();
    ASSERT_EQ(hooks.size(), 1);
    const json sent = json::parse(hooks[0].body.toStdString());
    EXPECT_EQ(sent.at("text"), kAnswer);
    EXPECT_EQ(sent.at("title").get<std::string>().rfind("To the team \xC2\xB7 ", 0), 0u) << sent.dump();
    EXPECT_EQ(hooks[0].headers.value("x-tavrik-signature"),
              "sha256=" + QMessageAuthenticationCode::hash(hooks[0].body, kSecret, QCryptographicHash::Sha256).toHex());

    // The approved plugin gets the output on its standard input, and its
    // answer is the step the run records.
    std::tie(status, body) = runAgent(m_pluginAgent);
    ASSERT_EQ(status, 200) << body.dump() << app.log().toStdString();
    QFile given(QDir(dataRoot()).filePath(u"plugins/echo/given.json"_s));
    ASSERT_TRUE(given.open(QIODevice::ReadOnly));
    const json input = json::parse(given.readAll().toStdString());
    EXPECT_EQ(input.at("agent"), "File it");
    EXPECT_EQ(input.at("output"), kAnswer);
    EXPECT_EQ(input.at("trigger"), "On schedule");
    const std::unique_ptr<Database> database = test::openAppStore(dataRoot());
    const QList<WorkflowRun> runs = database->workflows().workflowRuns(m_pluginAgent, 1);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].status, u"done"_s);
    const std::vector<AgentStep> steps = runs[0].decodedSteps();
    ASSERT_FALSE(steps.empty());
    const auto ran = std::find_if(steps.begin(), steps.end(), [](const AgentStep& step) { return step.name == u"Ran Echo"_s; });
    ASSERT_NE(ran, steps.end()) << runs[0].steps.toStdString();
    EXPECT_EQ(ran->detail, u"filed"_s);

    // An AI client runs an agent through the MCP server and reads its output.
    const std::vector<json> replies =
        test::mcpReplies(TAVRIK_MCP_PATH, LocalAPIConfig::path(dataRoot()).toStdString(), m_folder.path().toStdString(),
                         {rpc(1, "initialize", {{"protocolVersion", "2025-06-18"}}), toolCall(2, "run_workflow", {{"id", m_briefing}})});
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_FALSE(replies[1].at("result").at("isError").get<bool>()) << replies[1].dump();
    EXPECT_EQ(test::toolContent(replies[1]).at("output"), kAnswer) << replies[1].dump();

    EXPECT_TRUE(app.terminate());
}

} // namespace
} // namespace tavrik
