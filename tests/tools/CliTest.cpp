// The `tavrik` command run as a real child process against a fake local API.

#include "tools/ChildProcess.h"
#include "tools/FakeApiServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tavrik::test {
namespace {

using json = nlohmann::json;

constexpr const char* kApiOff = "Tavrik's local API is off. Turn on \"Local API\" in Tavrik → Settings → Connect → Command line "
                                "(or connect an AI tool), then try again.\n";

const json kMemories = json::parse(R"([
  {"id": 12, "at": "2026-09-24T09:00:00Z", "app": "Safari", "bundleID": "com.apple.Safari",
   "title": "Release notes", "url": "https://example.org/notes", "snippet": "the **cats** are\nfed",
   "note": "pinned", "related": true, "hasFrame": true, "kind": "screen"},
  {"id": 11, "at": "not a date", "app": "Terminal", "bundleID": "org.gnome.Terminal",
   "title": "", "url": "", "snippet": "**", "note": null, "related": false, "hasFrame": false, "kind": "screen"}
])");

const json kApps = json::parse(R"([
  {"bundleID": "org.mozilla.firefox", "name": "Firefox"},
  {"bundleID": "com.apple.Safari", "name": "Safari"},
  {"bundleID": "safari-beta", "name": "Saf"}
])");

class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_config = m_dir.write("api.json", m_api.configJson());
        m_api.route("/v1/apps", {200, kApps.dump()});
        m_api.route("/v1/search", {200, kMemories.dump(), "application/json", {}, /*chunked*/ true});
        m_api.route("/v1/recent", {200, kMemories.dump()});
    }

    RunResult cli(const std::vector<std::string>& args, std::vector<std::string> env = {})
    {
        env.push_back("TAVRIK_API_CONFIG=" + m_config);
        return runProgram(TAVRIK_CLI_PATH, args, env, m_dir.path());
    }

    FakeApiServer m_api;
    TempDir m_dir;
    std::string m_config;
};

TEST_F(CliTest, SearchSendsTokenAndQueryAndPrintsMemoryList)
{
    const RunResult r = cli({"search", "fat", "cats+dogs", "-n", "5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "#12  24 Sep 2026, 09:00  Safari · Release notes · https://example.org/notes [related]\n"
              "  note: pinned\n"
              "  the cats are fed\n"
              "#11    Terminal · \n");
    EXPECT_EQ(r.err, "");
    const auto sent = m_api.requestsTo("/v1/search");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].headers.at("authorization"), std::string("Bearer ") + FakeApiServer::kToken);
    // A space travels as %20 and a plus sign stays a plus sign for the API.
    EXPECT_NE(sent[0].target.find("q=fat%20cats%2Bdogs"), std::string::npos) << sent[0].target;
    EXPECT_EQ(sent[0].query.at("q"), "fat cats+dogs");
    EXPECT_EQ(sent[0].query.at("limit"), "5");
    EXPECT_EQ(sent[0].query.count("app"), 0u);
}

TEST_F(CliTest, AppNamesResolveToBundleIdsBeforeTheSearch)
{
    struct Case {
        std::string app;
        std::string bundle; // empty: no app item
        bool lookup;
    } cases[] = {
        {"safari", "com.apple.Safari", true}, // equality wins over the earlier prefix match "Saf"
        {"fire", "org.mozilla.firefox", true},
        {"com.example.Thing", "com.example.Thing", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.app);
        const std::size_t appsBefore = m_api.requestsTo("/v1/apps").size();
        const std::size_t searchesBefore = m_api.requestsTo("/v1/search").size();
        const RunResult r = cli({"search", "cats", "--app", c.app});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(m_api.requestsTo("/v1/apps").size() - appsBefore, c.lookup ? 1u : 0u);
        const auto searches = m_api.requestsTo("/v1/search");
        ASSERT_EQ(searches.size(), searchesBefore + 1);
        const auto& query = searches.back().query;
        EXPECT_EQ(query.count("app") ? query.at("app") : "", c.bundle);
    }
    const RunResult r = cli({"search", "cats", "-a", "mail"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "No app called \"mail\" in your memory. See: tavrik apps\n");
    EXPECT_EQ(r.out, "");
}

// The same table as the application's own sizes: a size reads one way in a
// window and in the terminal.
TEST_F(CliTest, StatsSizeReadsAsTheApplicationWritesSizes)
{
    const struct {
        long long bytes;
        const char* text;
    } cases[] = {{0, "Zero KB"}, {999, "999 bytes"}, {1500, "2 KB"}, {333590944, "333.6 MB"}, {574041195, "574 MB"}, {2000000000, "2 GB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        m_api.route("/v1/stats", {200, json{{"memories", 1}, {"databaseBytes", c.bytes}}.dump()});
        const RunResult r = cli({"stats"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, std::string("1 memory · ") + c.text + " on disk · oldest \n");
    }
}

TEST_F(CliTest, CommandLayouts)
{
    m_api.route("/v1/stats", {200, R"({"memories": 1234, "databaseBytes": 1000000, "segmentBytes": 500000,
                                       "meetingAudioBytes": "x", "oldest": "2026-01-02T03:04:05Z"})"});
    m_api.route("/v1/meetings", {200, R"([{"id": 3, "startedAt": "2026-09-24T10:00:00Z", "summary": "a\nb"},
                                          {"startedAt": null, "title": ""}])"});
    m_api.route("/v1/memories/7", {200, R"({"id": 7, "at": "2026-09-24T09:00:00+02:00", "app": "Mail",
                                            "title": "Inbox", "url": null, "text": "line one\nline two"})"});
    m_api.route("/v1/ask", {200, R"({"answer": null, "memories": [{"at": "2026-09-24T09:00:00Z",
                                      "app": "Safari", "title": "Docs"}]})"});
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"apps"}, "Firefox  org.mozilla.firefox\nSafari   com.apple.Safari\nSaf      safari-beta\n"},
        {{"stats"}, "1234 memories · 1.5 MB on disk · oldest 2 Jan 2026, 03:04\n"},
        {{"meetings"}, "#3  24 Sep 2026, 10:00  (untitled)\n  a b\n#?    \n"},
        {{"memory", "7", "8"}, "24 Sep 2026, 07:00  Mail  Inbox\n\nline one\nline two\n"},
        {{"ask", "what", "did", "I", "read"},
         "No model is available (pick one in Tavrik's Settings → Models); here are "
         "the memories that match:\n\nSources:\n  1. 24 Sep 2026, 09:00  Safari  Docs\n"},
        {{"context", "--minutes", "0"},
         "What was on this computer's screen in the last 0 minutes (newest last):\n\n[] Terminal\n\n\n"
         "[24 Sep 2026, 09:00] Safari — Release notes\nthe cats are fed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const RunResult r = cli(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(json::parse(m_api.requestsTo("/v1/ask").back().body), (json{{"question", "what did I read"}}));
    EXPECT_EQ(m_api.requestsTo("/v1/meetings").back().query.at("limit"), "10");
    EXPECT_EQ(m_api.requestsTo("/v1/recent").back().query.count("from"), 0u);
}

TEST_F(CliTest, RecentAndContextSendTheirWindow)
{
    ASSERT_EQ(cli({"recent", "-m", "30"}).exitCode, 0);
    auto query = m_api.requestsTo("/v1/recent").back().query;
    EXPECT_EQ(query.at("limit"), "20");
    ASSERT_EQ(query.count("from"), 1u);
    EXPECT_EQ(query.at("from").size(), 20u); // 2026-09-24T09:00:00Z
    EXPECT_EQ(query.at("from").back(), 'Z');

    ASSERT_EQ(cli({"context"}).exitCode, 0);
    query = m_api.requestsTo("/v1/recent").back().query;
    EXPECT_EQ(query.at("limit"), "40");
    EXPECT_EQ(query.count("from"), 1u);
}

TEST_F(CliTest, JsonModeAndHealthPrintTheReplyWithSortedKeys)
{
    m_api.route("/v1/health", {200, R"({"ok": true, "api": 1, "recording": false, "onDeviceModel": null})"});
    RunResult r = cli({"health"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "{\n  \"api\": 1,\n  \"ok\": true,\n  \"onDeviceModel\": null,\n  \"recording\": false\n}\n");

    r = cli({"search", "cats", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(json::parse(r.out), kMemories);
    EXPECT_NE(r.out.find("\"url\": \"https://example.org/notes\""), std::string::npos) << "slashes stay unescaped";

    m_api.route("/v1/stats", {200, "[1, 2]"});
    r = cli({"stats", "-j"});
    EXPECT_EQ(r.out, "{}\n");
}

TEST_F(CliTest, FailuresGoToStandardErrorWithStatusOne)
{
    m_api.route("/v1/memories/5", {404, R"({"error": "No such memory."})"});
    m_api.route("/v1/memories/6", {500, "<html>oops</html>"});
    const std::string wrongToken = m_dir.write("wrong.json", m_api.configJson(std::string(64, 'f')));
    const std::string refused =
        m_dir.write("refused.json", "{\"port\": " + std::to_string(FakeApiServer::closedPort()) + ", \"token\": \"x\"}");
    const std::string textPort = m_dir.write("text.json", "{\"port\": \"1\", \"token\": \"x\"}");
    const std::string missing = m_dir.path() + "/nope/api.json";
    struct Case {
        std::vector<std::string> args;
        std::string config; // empty: the fixture's
        std::string err;
    } cases[] = {
        {{"memory", "5"}, "", "No such memory.\n"},
        {{"memory", "6"}, "", "HTTP 500\n"},
        {{"health"}, wrongToken, "Missing or wrong token. Read it from api.json next to Tavrik's database.\n"},
        {{"search", "cats"}, missing, kApiOff},
        {{"search", "cats"}, refused, kApiOff},
        {{"stats"}, textPort, kApiOff},
        // Usage errors come before any request, so they work without the application.
        {{"search", "--limit"}, missing, "Usage: tavrik search <words>\n"},
        {{"ask"}, missing, "Usage: tavrik ask <question>\n"},
        {{"memory", "x"}, missing, "Usage: tavrik memory <id>\n"},
        {{"memory", "1/../2"}, missing, "Usage: tavrik memory <id>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.err);
        const RunResult r =
            runProgram(TAVRIK_CLI_PATH, c.args, {"TAVRIK_API_CONFIG=" + (c.config.empty() ? m_config : c.config)}, m_dir.path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }

    const RunResult unknown = cli({"Search", "cats"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err.rfind("Unknown command \"Search\".\n\ntavrik — ", 0), 0u) << unknown.err;
}

TEST_F(CliTest, ConfigIsFoundInTheDataFolderWithoutTheOverride)
{
    m_api.route("/v1/health", {200, R"({"ok": true})"});
    const TempDir data;
    // No api.json anywhere: the local API is off.
    RunResult r = runProgram(TAVRIK_CLI_PATH, {"health"}, {"XDG_DATA_HOME=" + data.path()}, m_dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, kApiOff);

    data.write("Tavrik/api.json", m_api.configJson());
    r = runProgram(TAVRIK_CLI_PATH, {"health"}, {"XDG_DATA_HOME=" + data.path()}, m_dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    m_dir.write(".local/share/Tavrik/api.json", m_api.configJson());
    r = runProgram(TAVRIK_CLI_PATH, {"health"}, {}, m_dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(CliTest, HelpTextForNoArgumentsAndHelpOptions)
{
    for (const auto& args :
         std::vector<std::vector<std::string>>{{}, {"help", "x"}, {"search", "cats", "-h"}, {"--json", "search", "cats"}}) {
        const RunResult r = runProgram(TAVRIK_CLI_PATH, args, {"TAVRIK_API_CONFIG=/nonexistent"}, m_dir.path());
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out.rfind("tavrik — your computer's memory", 0), 0u);
        EXPECT_NE(r.out.find("\n" + std::string(60, ' ') + "live events as they happen (Ctrl-C stops)\n"), std::string::npos);
        // The example names an app of this desktop, one `tavrik apps` can list here.
        EXPECT_NE(r.out.find("[--app Firefox]"), std::string::npos);
        EXPECT_EQ(r.out.back(), '\n');
    }
    EXPECT_TRUE(m_api.requests().empty());
}

// ---------------------------------------------------------------- watch

std::vector<std::string> eventStream()
{
    return {
        ": connected; events: screen,transcript,meeting,agent\n\n",
        "event: screen\ndata: {\"at\": \"2026-09-24T09:00:00Z\", \"app\": \"Safari\", \"title\": \"Docs\"}\n\n"
        "event: meeting\ndata: {\"at\": \"2026-09-24T09:00:01Z\", \"event\": \"started\"}\n\n",
        // One transcript frame in three pieces, its data in two lines.
        "event: transcript\ndata: {\"at\": \"2026-09-24T09:00:02Z\", \n",
        "data: \"speaker\": \"Ana\", \"text\": \"hello\", \"type\": \"x\"}\n",
        "\n",
        "event: agent\ndata: [1, 2]\n\n",
        "event:agent\ndata: {\"at\": \"2026-09-24T09:00:03Z\"}\n\n",
        "event: agent\ndata: {\"at\": \"2026-09-24T09:00:04Z\", \"agentID\": 4, \"status\": \"done\", \"output\": \""
            + std::string(130, 'o') + "\"}\n\n",
    };
}

TEST_F(CliTest, WatchPrintsEventsAsTheyArriveUntilTheStreamCloses)
{
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked);
        m_api.route("/v1/stream", {200, "", "text/event-stream", eventStream(), chunked});
        const RunResult r = cli({"watch", "--types", "screen, transcript"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out,
                  "09:00:00  Safari  Docs\n"
                  "09:00:01  meeting #? started\n"
                  "09:00:02  [Ana] hello\n"
                  "09:00:03  message\n"
                  "09:00:04  agent #4 done — "
                      + std::string(120, 'o') + "\n");
        EXPECT_EQ(r.err, "Watching Tavrik (Ctrl-C stops)…\nTavrik closed the stream.\n");
        const auto sent = m_api.requestsTo("/v1/stream").back();
        EXPECT_EQ(sent.query.at("types"), "screen, transcript");
        EXPECT_EQ(sent.headers.at("accept"), "text/event-stream");
        EXPECT_EQ(sent.headers.at("authorization"), std::string("Bearer ") + FakeApiServer::kToken);
    }
}

TEST_F(CliTest, WatchInJsonModePrintsOneObjectPerEventWithItsName)
{
    m_api.route("/v1/stream", {200, "", "text/event-stream", eventStream()});
    const RunResult r = cli({"watch", "--json"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Tavrik closed the stream.\n"); // no banner in JSON mode
    std::vector<json> events;
    std::size_t start = 0;
    for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        events.push_back(json::parse(r.out.substr(start, end - start)));
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[2], (json{{"at", "2026-09-24T09:00:02Z"}, {"speaker", "Ana"}, {"text", "hello"}, {"type", "transcript"}}));
    EXPECT_EQ(m_api.requestsTo("/v1/stream").back().query.count("types"), 0u);
}

TEST_F(CliTest, WatchEndsOnARefusedStream)
{
    const std::string banner = "Watching Tavrik (Ctrl-C stops)…\n";
    const std::string wrong = m_dir.write("wrong.json", m_api.configJson(std::string(64, '0')));
    const RunResult r = runProgram(TAVRIK_CLI_PATH, {"watch"}, {"TAVRIK_API_CONFIG=" + wrong}, m_dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, banner + "The API token was refused. Restart Tavrik and try again.\n");
    // Any other status ends the watch without the API's own text.
    const RunResult other = cli({"watch", "-j"});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_EQ(other.err, "The request was cancelled.\n");
    const RunResult off = runProgram(TAVRIK_CLI_PATH, {"watch"}, {"TAVRIK_API_CONFIG=" + m_dir.path() + "/none"}, m_dir.path());
    EXPECT_EQ(off.exitCode, 1);
    EXPECT_EQ(off.err, kApiOff);
}

// ---------------------------------------------------------------- terminal safety

TEST_F(CliTest, ControlCharactersAreReplacedOnlyOnATerminal)
{
    // A title that sets the terminal's window title and a text that recolours it.
    m_api.route("/v1/memories/9",
                {200,
                 json{{"at", "2026-09-24T09:00:00Z"},
                      {"app", "Term"},
                      {"title", "x\x1b]0;pwned\x07"},
                      {"text",
                       "red \x1b[31mtext\tok\xc2\x9b"
                       "1m"}}
                     .dump()});
    const RunResult piped = cli({"memory", "9"});
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_NE(piped.out.find("\x1b]0;pwned\x07"), std::string::npos);

    const RunResult shown = runOnTerminal(TAVRIK_CLI_PATH, {"memory", "9"}, {"TAVRIK_API_CONFIG=" + m_config}, m_dir.path());
    ASSERT_EQ(shown.exitCode, 0) << shown.out;
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find('\x07'), std::string::npos);
    EXPECT_EQ(shown.out.find("\xc2\x9b"), std::string::npos);
    EXPECT_NE(shown.out.find("x\xEF\xBF\xBD]0;pwned\xEF\xBF\xBD"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("text\tok"), std::string::npos) << "tabs are kept";
}

} // namespace
} // namespace tavrik::test
