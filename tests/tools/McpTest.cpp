// tavrik-mcp driven over its standard input as a real child process, against a
// fake local API.

#include "tools/ChildProcess.h"
#include "tools/FakeApiServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace tavrik::test {
namespace {

using json = nlohmann::json;

constexpr const char* kApiOff =
    "Tavrik's local API is off. Connecting an AI tool in Tavrik → Settings → Connect → AI tools turns it on, as does "
    "\"Local API\" in Settings → Connect → Command line. Then try again.";
constexpr const char* kBadId = "The id must be a whole number, such as an id from the search results.";

const std::vector<std::string> kBuiltinNames = {
    "search_memory",    "recent_memories", "get_memory",      "get_frame",      "list_apps",      "list_meetings",  "get_meeting",
    "daily_digests",    "user_profile",    "ask_tavrik",      "query_sql",      "list_skills",    "get_skill",      "run_workflow",
    "workflow_outputs", "open_loops",      "project_context", "similar_errors", "screen_changes", "find_on_screen", "screen_errors",
    "read_screen",      "see_screen",      "list_windows",    "wait_for_text",  "memory_stats"};

json call(int id, const std::string& name, json arguments = json::object())
{
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", name}, {"arguments", arguments}}}};
}

// The text content of a tool result, parsed back into JSON.
json resultJson(const json& reply)
{
    const json& content = reply.at("result").at("content");
    return json::parse(content.back().at("text").get<std::string>());
}

class McpTest : public ::testing::Test {
protected:
    void SetUp() override { m_config = m_dir.write("api.json", m_api.configJson()); }

    // Sends the lines, closes the input and returns the reply lines.
    std::vector<json> sessionLines(const std::vector<std::string>& lines, const std::string& config = {})
    {
        std::string input;
        for (const std::string& line : lines)
            input += line + "\n";
        const RunResult r =
            runProgram(TAVRIK_MCP_PATH, {}, {"TAVRIK_API_CONFIG=" + (config.empty() ? m_config : config)}, m_dir.path(), input);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "") << "the server never writes to standard error";
        std::vector<json> replies;
        std::size_t start = 0;
        for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
            replies.push_back(json::parse(r.out.substr(start, end - start)));
        EXPECT_EQ(start, r.out.size()) << "every reply ends with a line feed";
        return replies;
    }

    std::vector<json> session(const std::vector<json>& messages)
    {
        std::vector<std::string> lines;
        for (const json& m : messages)
            lines.push_back(m.dump());
        return sessionLines(lines);
    }

    json one(const json& message)
    {
        const auto replies = session(std::vector<json>{message});
        EXPECT_EQ(replies.size(), 1u);
        return replies.empty() ? json() : replies[0];
    }

    FakeApiServer m_api;
    TempDir m_dir;
    std::string m_config;
};

TEST_F(McpTest, MethodsAndEnvelopes)
{
    const auto replies = sessionLines({
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})",
        R"({"jsonrpc":"2.0","id":"two","method":"initialize"})",
        R"({"jsonrpc":"2.0","id":3,"method":"notifications/initialized"})",
        "",
        "plain words",
        R"([{"jsonrpc":"2.0","id":4,"method":"ping"}])",
        R"({"jsonrpc":"2.0","method":"ping"})",
        R"({"jsonrpc":"2.0","method":"no/such"})",
        R"({"jsonrpc":"2.0","id":"7","method":"no/such"})"
        "\r",
        R"({"jsonrpc":"2.0","id":8,"method":"tools/call"})",
    });
    ASSERT_EQ(replies.size(), 5u);
    EXPECT_EQ(replies[0].at("id"), 1);
    EXPECT_EQ(replies[0].at("result").at("protocolVersion"), "2024-11-05");
    EXPECT_EQ(replies[0].at("result").at("serverInfo"), (json{{"name", "tavrik"}, {"version", "0.1.0"}}));
    EXPECT_EQ(replies[0].at("result").at("capabilities"), (json{{"tools", json::object()}}));
    EXPECT_EQ(replies[1].at("id"), "two");
    EXPECT_EQ(replies[1].at("result").at("protocolVersion"), "2025-06-18");
    EXPECT_EQ(replies[2], (json{{"jsonrpc", "2.0"}, {"id", nullptr}, {"result", json::object()}}));
    EXPECT_EQ(replies[3], (json{{"jsonrpc", "2.0"}, {"id", "7"}, {"error", {{"code", -32601}, {"message", "Method not found: no/such"}}}}));
    EXPECT_EQ(replies[4].at("error"), (json{{"code", -32602}, {"message", "Unknown tool "}}));
}

TEST_F(McpTest, TooDeepALineIsAParseErrorAndTheNextIsStillAnswered)
{
    const std::string deep = R"({"jsonrpc":"2.0","method":"ping","id":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
    // Brackets inside strings do not count; 512 levels are fine.
    const std::string bracketsInText =
        R"({"jsonrpc":"2.0","id":"[[[[","method":"ping","params":{"a":")" + std::string(1000, '[') + R"("}})";
    const std::string deepest =
        R"({"jsonrpc":"2.0","id":3,"method":"ping","params":{"a":)" + std::string(510, '[') + std::string(510, ']') + "}}";
    const auto replies = sessionLines({
        deep,
        R"({"jsonrpc":"2.0","id":9007199254740993,"method":"ping"})",
        R"({"jsonrpc":"2.0","id":-9007199254740993,"method":"ping"})",
        bracketsInText,
        deepest,
    });
    ASSERT_EQ(replies.size(), 5u);
    EXPECT_EQ(replies[0].at("id"), nullptr);
    EXPECT_EQ(replies[0].at("error").at("code"), -32700);
    // Ids come back in their exact integer form.
    EXPECT_EQ(replies[1].at("id").get<std::uint64_t>(), 9007199254740993u);
    EXPECT_EQ(replies[2].at("id").get<std::int64_t>(), -9007199254740993);
    EXPECT_EQ(replies[3].at("id"), "[[[[");
    EXPECT_EQ(replies[4].at("result"), json::object());
}

TEST_F(McpTest, ToolsListHasTheBuiltinToolsThenTheUsersCustomTools)
{
    m_api.route("/v1/tools", {200, R"([{"id": 9, "name": "standup", "description": "Daily notes"},
                                       {"id": 3, "name": "nodesc"}, {"name": "noid"}])"});
    m_api.route("/v1/tools/9/run", {200, R"({"tool": "standup", "output": "done", "memories": []})"});
    const auto replies =
        session({json{{"jsonrpc", "2.0"}, {"id", 0}, {"method", "tools/call"}, {"params", {{"name", "standup"}}}},
                 json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}}, call(2, "standup", {{"input", "what/now & then"}})});
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].at("error").at("message"), "Unknown tool standup") << "custom tools are known after a list";

    const json& tools = replies[1].at("result").at("tools");
    ASSERT_EQ(tools.size(), 28u);
    for (std::size_t i = 0; i < kBuiltinNames.size(); ++i)
        EXPECT_EQ(tools[i].at("name"), kBuiltinNames[i]);
    EXPECT_EQ(tools[0].at("inputSchema").at("required"), json::array({"query"}));
    EXPECT_EQ(tools[4].at("inputSchema"), (json{{"type", "object"}, {"properties", json::object()}, {"required", json::array()}}));
    EXPECT_EQ(tools[15].at("inputSchema").at("properties").at("kind").at("enum"), json::array({"promise", "decision", "request"}));
    const json& seeScreen = tools[22].at("inputSchema").at("properties");
    for (const char* key : {"app", "title", "display", "x", "y", "width", "height", "maxWidth"})
        EXPECT_TRUE(seeScreen.contains(key)) << key;
    EXPECT_EQ(tools[26].at("description"), "Daily notes (custom Tavrik tool)");
    EXPECT_EQ(tools[27].at("description"), " (custom Tavrik tool)");
    EXPECT_EQ(tools[27].at("inputSchema").at("required"), json::array({"input"}));

    EXPECT_EQ(resultJson(replies[2]).at("output"), "done");
    const auto runs = m_api.requestsTo("/v1/tools/9/run");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].method, "POST");
    EXPECT_EQ(json::parse(runs[0].body), (json{{"input", "what/now & then"}}));
}

TEST_F(McpTest, WithTheApiOffToolsAreListedAndCallsAnswerAnError)
{
    std::vector<std::string> lines = {json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}}.dump(),
                                      call(2, "search_memory", {{"query", "x"}}).dump(), call(3, "get_frame", {{"id", 1}}).dump()};
    const auto replies = sessionLines(lines, m_dir.path() + "/missing.json");
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].at("result").at("tools").size(), 26u);
    for (int i : {1, 2}) {
        EXPECT_EQ(replies[i].at("result").at("isError"), true);
        EXPECT_EQ(resultJson(replies[i]), (json{{"error", kApiOff}}));
    }
}

TEST_F(McpTest, SearchMemorySendsItsQueryAndShowsTheReplyAsSortedJson)
{
    const json memories = json::parse(R"([{"id": 5, "url": "https://a.example/b", "app": "Safari"}])");
    m_api.route("/v1/search", {200, memories.dump(), "application/json", {}, /*chunked*/ true});
    const json reply = one(call(1, "search_memory", {{"query", "two words"}, {"limit", 5}}));
    EXPECT_EQ(reply.at("result").at("isError"), false);
    const std::string text = reply.at("result").at("content").at(0).at("text");
    EXPECT_EQ(text, memories.dump(2));
    EXPECT_NE(text.find("https://a.example/b"), std::string::npos) << "slashes stay unescaped";
    const auto sent = m_api.requestsTo("/v1/search");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].headers.at("authorization"), std::string("Bearer ") + FakeApiServer::kToken);
    EXPECT_EQ(sent[0].query, (std::map<std::string, std::string>{{"q", "two words"}, {"limit", "5"}}));
    EXPECT_NE(sent[0].target.find("two%20words"), std::string::npos);
}

TEST_F(McpTest, ArgumentsArePercentEncodedSoTheyCannotAddQueryItems)
{
    m_api.route("/v1/search", {200, "[]"});
    m_api.route("/v1/context/project", {200, "{}"});
    m_api.route("/v1/screen/find", {200, "{}"});
    m_api.route("/v1/recent", {200, "[]"});
    m_api.route("/v1/digests", {200, "[]"});
    struct Case {
        json message;
        std::string path;
        std::map<std::string, std::string> query;
    } cases[] = {
        {call(1, "search_memory", {{"query", "a/b&limit=9#frag"}, {"app", "x&y=z"}, {"from", "2026-09-24T09:00:00+03:00"}}),
         "/v1/search",
         {{"q", "a/b&limit=9#frag"}, {"app", "x&y=z"}, {"from", "2026-09-24T09:00:00+03:00"}}},
        {call(2, "project_context", {{"path", "/home/u/my repo?days=90"}, {"days", "3"}}),
         "/v1/context/project",
         {{"path", "/home/u/my repo?days=90"}, {"days", "3"}}},
        {call(3, "find_on_screen", {{"text", "50%&more"}, {"display", 0}, {"app", ""}}),
         "/v1/screen/find",
         {{"text", "50%&more"}, {"display", "0"}}},
        // Whole floats go as integers; one too large for any integer goes as JSON writes it.
        {call(4, "daily_digests", {{"limit", 7.0}}), "/v1/digests", {{"limit", "7"}}},
        {call(5, "recent_memories", {{"limit", 1e300}}), "/v1/recent", {{"limit", "1e+300"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const json reply = one(c.message);
        EXPECT_EQ(reply.at("result").at("isError"), false);
        const auto sent = m_api.requestsTo(c.path);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].query, c.query);
        const std::string rawQuery = sent[0].target.substr(sent[0].target.find('?') + 1);
        EXPECT_EQ(std::count(rawQuery.begin(), rawQuery.end(), '&'), static_cast<long>(c.query.size()) - 1) << rawQuery;
        EXPECT_EQ(rawQuery.find_first_of("/?#+ "), std::string::npos) << rawQuery;
    }
}

TEST_F(McpTest, RecordIdsMustBeDecimalIntegers)
{
    m_api.route("/v1/memories/42", {200, R"({"id": 42, "text": "hello"})"});
    m_api.route("/v1/workflows/3/run", {200, R"({"output": "ok"})"});
    struct Case {
        std::string tool;
        json id; // null: left out
        std::string path; // empty: refused without a request
    } cases[] = {
        {"get_memory", 42, "/v1/memories/42"},
        {"get_memory", "42", "/v1/memories/42"},
        {"get_memory", nullptr, "/v1/memories/0"},
        {"run_workflow", 3, "/v1/workflows/3/run"},
        {"get_memory", "1/../../v1/sql", ""},
        {"get_memory", "4?x=1", ""},
        {"get_meeting", "abc", ""},
        {"get_skill", 2.5, ""},
        {"get_memory", "", ""},
        {"get_memory", true, ""},
        {"run_workflow", "7/../9", ""},
        {"get_frame", "..", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool + " " + c.id.dump());
        const std::size_t before = m_api.requests().size();
        json args = json::object();
        if (!c.id.is_null())
            args["id"] = c.id;
        const json reply = one(call(1, c.tool, args));
        const auto sent = m_api.requests();
        if (c.path.empty()) {
            EXPECT_EQ(reply.at("result").at("isError"), true);
            EXPECT_EQ(resultJson(reply), (json{{"error", kBadId}}));
            EXPECT_EQ(sent.size(), before);
        } else {
            ASSERT_EQ(sent.size(), before + 1);
            EXPECT_EQ(sent.back().target, c.path);
        }
    }
    EXPECT_EQ(m_api.requestsTo("/v1/workflows/3/run").at(0).method, "POST");
}

TEST_F(McpTest, PicturesBecomeImageContent)
{
    const std::string jpeg("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\xff\xd9", 14);
    m_api.route("/v1/frames/7", {200, jpeg, "image/jpeg"});
    m_api.route("/v1/frames/8", {404, R"({"error": "No picture for this memory."})"});
    m_api.route("/v1/screen/shot", {200, R"({"picture": "QUJD", "pictureWidth": 1024, "app": "a/b"})"});
    const auto replies = session(
        {call(1, "get_frame", {{"id", 7}}), call(2, "get_frame", {{"id", "8"}}), call(3, "see_screen", {{"maxWidth", 5000}, {"x", 1.5}})});
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].at("result"),
              (json{{"content", json::array({{{"type", "image"}, {"data", "/9j/4AAQSkZJRgAB/9k="}, {"mimeType", "image/jpeg"}}})},
                    {"isError", false}}));
    EXPECT_EQ(resultJson(replies[1]), (json{{"error", "No picture for that moment."}}));
    EXPECT_EQ(replies[2].at("result").at("content"),
              json::array({{{"type", "image"}, {"data", "QUJD"}, {"mimeType", "image/jpeg"}},
                           {{"type", "text"}, {"text", R"({"app":"a/b","pictureWidth":1024})"}}}));
    EXPECT_EQ(m_api.requestsTo("/v1/screen/shot").at(0).query, (std::map<std::string, std::string>{{"maxWidth", "5000"}, {"x", "1.5"}}));
}

TEST_F(McpTest, BodiesAndTwoStepTools)
{
    std::string errorLog;
    for (int i = 0; i < 5000; ++i)
        errorLog += "e\xcc\x81"; // e and a combining acute accent: one character, three bytes
    m_api.route("/v1/screen/wait", {200, R"({"found": true})"});
    m_api.route("/v1/sql", {200, R"({"columns": [], "rows": [], "truncated": false})"});
    m_api.route("/v1/stats", {500, R"({"error": "Storage is not open."})"});
    m_api.route("/v1/errors", {200, "[]"});
    const auto replies =
        session({call(1, "wait_for_text", {{"text", "Build succeeded"}, {"timeout", 30}, {"display", 0}}),
                 call(2, "query_sql", {{"sql", "SELECT 1"}, {"limit", 50}}), call(3, "query_sql", {{"sql", "SELECT 1"}, {"limit", "50"}}),
                 call(4, "memory_stats"), call(6, "similar_errors", {{"error", errorLog}})});
    ASSERT_EQ(replies.size(), 5u);
    // The log is cut at 4000 user-perceived characters, never inside one.
    EXPECT_EQ(m_api.requestsTo("/v1/errors").at(0).query.at("q"), errorLog.substr(0, 4000 * 3));
    EXPECT_EQ(json::parse(m_api.requestsTo("/v1/screen/wait").at(0).body),
              (json{{"text", "Build succeeded"}, {"timeout", "30"}, {"display", "0"}}));
    const auto sql = m_api.requestsTo("/v1/sql");
    EXPECT_EQ(json::parse(sql.at(0).body), (json{{"sql", "SELECT 1"}, {"limit", 50}}));
    EXPECT_EQ(json::parse(sql.at(1).body), (json{{"sql", "SELECT 1"}}));
    EXPECT_EQ(resultJson(replies[3]), (json{{"error", "Storage is not open."}}));
    EXPECT_TRUE(m_api.requestsTo("/v1/health").empty()) << "no health request after a failed stats request";

    m_api.route("/v1/stats", {200, R"({"memories": 3})"});
    m_api.route("/v1/health", {200, R"({"ok": true})"});
    EXPECT_EQ(resultJson(one(call(5, "memory_stats"))), (json{{"stats", {{"memories", 3}}}, {"health", {{"ok", true}}}}));
}

} // namespace
} // namespace tavrik::test
