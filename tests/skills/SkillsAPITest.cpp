// The custom tools' and the skills' routes asked with curl over the loopback
// interface of a running server, over a real store; the model's answer is
// scripted.
#include "skills/CustomToolRoutes.h"
#include "skills/SkillRoutes.h"

#include "api/LocalAPIServer.h"
#include "common/EventBus.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/SkillStore.h"
#include "support/CurlJSON.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

class SkillsAPITest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_curl = QStandardPaths::findExecutable(u"curl"_s);
        if (m_curl.isEmpty())
            GTEST_SKIP() << "curl is not installed";
        ASSERT_TRUE(m_dir.isValid());
        m_database = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_s), std::nullopt);
        APIRouter::Providers providers;
        providers.database = [db = m_database] { return db; };
        auto router = std::make_shared<APIRouter>(SecureBytes(reinterpret_cast<const std::uint8_t*>("t0k"), 3), providers, m_clock);
        router->addRoute(CustomToolRoutes::route([this] {
            customtools::RunServices services;
            services.clock = &m_clock;
            services.respond = [this](const QString&, const QString& user) -> std::optional<QString> {
                m_asked = user;
                return m_answer;
            };
            return services;
        }));
        router->addRoute(SkillRoutes::route());
        m_server = std::make_unique<LocalAPIServer>(router, m_dir.path(), m_bus, m_clock);
        // Away from the other server tests' ports.
        m_server->start(27670);
    }

    std::int64_t saveTool(const QString& name, int minutesAgo)
    {
        CustomToolRecord tool;
        tool.name = name;
        tool.description = u"Writes an update."_s;
        tool.prompt = u"Update for {{input}}"_s;
        tool.lookbackHours = 168;
        tool.createdAt = m_clock.now().addSecs(-60 * minutesAgo);
        return *m_database->skills().saveCustomTool(tool).id;
    }

    // Status and parsed body.
    std::pair<int, nlohmann::json> call(const QString& method, const QString& path, const QByteArray& body = {})
    {
        return test::curlJSON(m_curl, method, u"http://127.0.0.1:%1%2"_s.arg(m_server->port()).arg(path), u"t0k"_s, body);
    }

    QString m_curl;
    QTemporaryDir m_dir;
    ManualClock m_clock{QDateTime(QDate(2025, 12, 12), QTime(18, 0), Qt::UTC)};
    EventBus m_bus;
    std::shared_ptr<Database> m_database;
    std::unique_ptr<LocalAPIServer> m_server;
    std::optional<QString> m_answer = u"You shipped the report [1]."_s;
    QString m_asked;
};

TEST_F(SkillsAPITest, TwoToolsOfOneTemplateAreListedAndRunUnderTheirOwnNames)
{
    const std::int64_t older = saveTool(u"Status update"_s, 30);
    const std::int64_t newer = saveTool(u"Status update"_s, 10);
    const auto [status, tools] = call(u"GET"_s, u"/v1/tools"_s);
    ASSERT_EQ(status, 200);
    EXPECT_EQ(tools,
              nlohmann::json::parse(QStringLiteral(R"([
        {"id": %1, "name": "custom_status_update", "title": "Status update", "description": "Writes an update.", "lookbackHours": 168},
        {"id": %2, "name": "custom_status_update_%2", "title": "Status update", "description": "Writes an update.", "lookbackHours": 168}
    ])")
                                        .arg(older)
                                        .arg(newer)
                                        .toStdString()));

    CaptureRecord record;
    record.capturedAt = m_clock.now().addSecs(-3600);
    record.bundleID = u"org.mozilla.firefox"_s;
    record.appName = u"Firefox"_s;
    record.windowTitle = u"Harbour report"_s;
    record.text = u"The harbour report shipped on Friday"_s;
    m_database->captures().insertCapture({record});

    const auto [ran, run] = call(u"POST"_s, u"/v1/tools/%1/run"_s.arg(newer), R"({"input": "harbour"})");
    ASSERT_EQ(ran, 200);
    EXPECT_EQ(run["tool"], "custom_status_update_" + std::to_string(newer));
    EXPECT_EQ(run["output"], "You shipped the report [1].");
    ASSERT_EQ(run["memories"].size(), 1u);
    EXPECT_EQ(run["memories"][0]["title"], "Harbour report");
    EXPECT_TRUE(m_asked.startsWith(u"Input: harbour\n\n"_s));
}

TEST_F(SkillsAPITest, UnknownToolsAnd404AndOddBodiesRunWithNoInput)
{
    for (const QString& path : {u"/v1/tools/99/run"_s, u"/v1/tools/x/run"_s}) {
        const auto [status, body] = call(u"POST"_s, path, "{}");
        EXPECT_EQ(status, 404) << path.toStdString();
        EXPECT_EQ(body, nlohmann::json({{"error", "No such tool."}}));
    }
    const std::int64_t id = saveTool(u"?!"_s, 5);
    m_answer.reset();
    for (const QByteArray& body : {QByteArray(), QByteArray("not json"), QByteArray(R"({"input": 42})")}) {
        const auto [status, run] = call(u"POST"_s, u"/v1/tools/%1/run"_s.arg(id), body);
        ASSERT_EQ(status, 200);
        EXPECT_EQ(run["tool"], "custom_tool_" + std::to_string(id));
        EXPECT_EQ(run["output"], customtools::kModelUnavailable.toStdString());
        EXPECT_EQ(run["memories"], nlohmann::json::array());
        EXPECT_TRUE(m_asked.startsWith(u"Input: \n\n"_s)) << body.toStdString();
    }
}

TEST_F(SkillsAPITest, SkillsAreListedLatestFirstAndOneCarriesItsMarkdown)
{
    const auto save = [this](const QString& name, int minutesAgo) {
        SkillRecord skill;
        skill.name = name;
        skill.description = u"How to."_s;
        skill.body = u"Steps."_s;
        skill.apps = u"Terminal"_s;
        skill.sourceStart = m_clock.now().addSecs(-7200);
        skill.sourceEnd = m_clock.now().addSecs(-3600);
        skill.createdAt = skill.updatedAt = m_clock.now().addSecs(-60 * minutesAgo);
        return *m_database->skills().saveSkill(skill).id;
    };
    const std::int64_t older = save(u"Deploy the app"_s, 30);
    const std::int64_t newer = save(u"Review a pull request"_s, 5);

    const auto [status, list] = call(u"GET"_s, u"/v1/skills"_s);
    ASSERT_EQ(status, 200);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0],
              nlohmann::json({{"id", newer},
                              {"name", "Review a pull request"},
                              {"slug", "review-a-pull-request"},
                              {"description", "How to."},
                              {"body", "Steps."},
                              {"apps", "Terminal"},
                              {"from", "2025-12-12T16:00:00Z"},
                              {"to", "2025-12-12T17:00:00Z"},
                              {"updatedAt", "2025-12-12T17:55:00Z"}}));
    EXPECT_EQ(list[1]["id"], older);

    const auto [found, skill] = call(u"GET"_s, u"/v1/skills/%1"_s.arg(older));
    ASSERT_EQ(found, 200);
    EXPECT_EQ(skill["slug"], "deploy-the-app");
    EXPECT_EQ(skill["markdown"].get<std::string>().rfind("---\nname: deploy-the-app\ndescription: \"How to.\"\n---\n\n# Deploy the app", 0),
              0u);

    for (const QString& path : {u"/v1/skills/404"_s, u"/v1/skills/abc"_s}) {
        const auto [missing, body] = call(u"GET"_s, path);
        EXPECT_EQ(missing, 404);
        EXPECT_EQ(body, nlohmann::json({{"error", "No such skill."}}));
    }

    // A later skill of a taken name goes by the slug its export gets.
    const std::int64_t again = save(u"Deploy the app"_s, 1);
    const std::string slug = "deploy-the-app-" + std::to_string(again);
    const auto [relisted, three] = call(u"GET"_s, u"/v1/skills"_s);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0]["slug"], slug);
    EXPECT_EQ(three[2]["slug"], "deploy-the-app");
    const auto [foundAgain, later] = call(u"GET"_s, u"/v1/skills/%1"_s.arg(again));
    EXPECT_EQ(later["slug"], slug);
    EXPECT_EQ(later["markdown"].get<std::string>().rfind("---\nname: " + slug + "\n", 0), 0u);
}

} // namespace
} // namespace tavrik
