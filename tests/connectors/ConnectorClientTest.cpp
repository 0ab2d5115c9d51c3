#include "common/Clock.h"
#include "common/Json.h"
#include "connectors/ConnectorClient.h"
#include "connectors/ConnectorRequests.h"
#include "platform/net/HttpExchange.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "storage/KeychainKey.h"
#include "support/HttpsTestServer.h"

#include <QFile>

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

namespace tavrik {
namespace {

using Server = test::HttpsTestServer;
using Values = ConnectorClient::Values;

const QStringList kServiceHosts{"hooks.slack.com", "api.notion.com",     "api.linear.app",        "api.github.com",
                                "api.hubapi.com",  "hooks.example.test", "elsewhere.example.test"};

nlohmann::json parsed(const QByteArray& body)
{
    return Json::parse(std::string_view(body.constData(), std::size_t(body.size()))).value_or(nlohmann::json());
}

Server::Response json(int status, const char* body)
{
    return {status, {{"Content-Type", "application/json"}}, body, {}};
}

// Every "Sent to a connected app" line of the app category.
QStringList g_sentLines;
std::mutex g_sentMutex;
void keepSentLines(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (QByteArrayView(context.category) == "com.tavrik.Tavrik.app" && message.startsWith(QLatin1String("Sent to a connected app"))) {
        std::lock_guard lock(g_sentMutex);
        g_sentLines.append(message);
    }
}

// A client whose requests for the services' real names reach one local
// server, which answers through `answer` (200 {} unless a test says otherwise).
class ConnectorClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Server::Options options;
        options.hostNames = kServiceHosts;
        m_server = Server::start(
            [this](const Server::Request& request) {
                std::lock_guard lock(m_answerMutex);
                return m_answer ? m_answer(request) : json(200, "{}");
            },
            options);
        if (!m_server)
            GTEST_SKIP() << Server::skipReason().toStdString();
        m_transport.caFile = QFile::encodeName(m_server->caFile());
        m_transport.connectTo.clear();
        for (const QString& host : kServiceHosts)
            m_transport.connectTo.append(host.toLatin1() + ":443:127.0.0.1:" + QByteArray::number(m_server->port()));
    }

    void answer(std::function<Server::Response(const Server::Request&)> handler)
    {
        std::lock_guard lock(m_answerMutex);
        m_answer = std::move(handler);
    }

    ConnectorClient client() { return ConnectorClient({&m_secrets, &m_clock, QStringLiteral("2.4.1"), m_transport}); }

    void store(ConnectorKind kind, const QByteArray& bytes)
    {
        m_secrets.replace(KeychainKey::connectorAccount(rawValue(kind)), QStringLiteral("test"),
                          SecureBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    }

    // The confirmation, or the sentence of the failure.
    std::string sendOutcome(ConnectorKind kind, const QString& title = "T", const QString& text = "x")
    {
        try {
            return client().send(kind, title, text).toStdString();
        } catch (const SentenceError& error) {
            return error.message().toStdString();
        }
    }

    SecretStoreMemory m_secrets;
    ManualClock m_clock{QDateTime(QDate(2025, 3, 4), QTime(9, 15, 30, 250), Qt::UTC)};
    ConnectorClient::Transport m_transport;
    std::unique_ptr<Server> m_server;
    std::mutex m_answerMutex;
    std::function<Server::Response(const Server::Request&)> m_answer;
};

struct ExpectedRequest {
    const char* method;
    const char* host;
    const char* path;
    QMap<QByteArray, QByteArray> headers; // beyond Content-Type, User-Agent and Host
    const char* body; // JSON, compared as a document; nullptr: none for a GET, not looked at for a POST
};

void expectRequests(const QList<Server::Request>& seen, const std::vector<ExpectedRequest>& expected)
{
    ASSERT_EQ(seen.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const Server::Request& request = seen[qsizetype(i)];
        EXPECT_EQ(request.method, expected[i].method);
        EXPECT_EQ(request.path, expected[i].path);
        EXPECT_EQ(request.headers.value("host"), expected[i].host);
        EXPECT_EQ(request.headers.value("content-type"), "application/json");
        EXPECT_EQ(request.headers.value("user-agent"), "Tavrik/2.4.1");
        for (auto it = expected[i].headers.begin(); it != expected[i].headers.end(); ++it)
            EXPECT_EQ(request.headers.value(it.key()), it.value()) << it.key().constData();
        if (expected[i].body) {
            EXPECT_EQ(parsed(request.body), nlohmann::json::parse(expected[i].body));
        } else if (request.method == "GET") {
            EXPECT_TRUE(request.body.isEmpty());
        }
    }
}

TEST_F(ConnectorClientTest, EachKindSendsItsRequestAndReadsTheReply)
{
    const struct {
        ConnectorKind kind;
        const char* settings;
        const char* title;
        const char* text;
        std::function<Server::Response(const Server::Request&)> reply;
        std::vector<ExpectedRequest> requests;
        const char* confirmation;
    } cases[] = {
        {ConnectorKind::slack,
         R"({"webhook":" https://hooks.slack.com/services/T0/B0/xyz "})",
         "Weekly",
         "All good",
         [](const Server::Request&) {
             return Server::Response{200, {}, "ok", {}};
         },
         {{"POST", "hooks.slack.com", "/services/T0/B0/xyz", {}, R"({"text":"*Weekly*\nAll good"})"}},
         "Posted to Slack"},
        {ConnectorKind::notion,
         R"({"token":"secret_abc","page":"https://www.notion.so/Plan-0123456789abcdef0123456789abcdef"})",
         "Plan",
         "Line one\n\nLine two",
         [](const Server::Request&) { return json(200, R"({"object":"page","url":"https://www.notion.so/New-1"})"); },
         {{"POST",
           "api.notion.com",
           "/v1/pages",
           {{"authorization", "Bearer secret_abc"}, {"notion-version", "2022-06-28"}},
           R"({"parent":{"page_id":"01234567-89ab-cdef-0123-456789abcdef"},
               "properties":{"title":{"title":[{"text":{"content":"Plan"}}]}},
               "children":[{"object":"block","type":"paragraph","paragraph":{"rich_text":[{"type":"text","text":{"content":"Line one"}}]}},
                           {"object":"block","type":"paragraph","paragraph":{"rich_text":[{"type":"text","text":{"content":"Line two"}}]}}]})"}},
         "Created a Notion page (https://www.notion.so/New-1)"},
        {ConnectorKind::linear,
         R"({"key":"lin_api_1","team":"eng"})",
         "Fix login",
         "It breaks at 10:30",
         [](const Server::Request& request) {
             return request.body.contains("teams") ? json(200, R"({"data":{"teams":{"nodes":[{"id":"team-1"}]}}})")
                                                   : json(200, R"({"data":{"issueCreate":{"issue":{"identifier":"ENG-124"}}}})");
         },
         {{"POST",
           "api.linear.app",
           "/graphql",
           {{"authorization", "lin_api_1"}},
           R"({"query":"query($key: String!) { teams(filter: { key: { eq: $key } }) { nodes { id } } }","variables":{"key":"ENG"}})"},
          {"POST",
           "api.linear.app",
           "/graphql",
           {{"authorization", "lin_api_1"}},
           R"({"query":"mutation($input: IssueCreateInput!) { issueCreate(input: $input) { issue { identifier } } }",
               "variables":{"input":{"teamId":"team-1","title":"Fix login","description":"It breaks at 10:30"}}})"}},
         "Created ENG-124 in Linear"},
        {ConnectorKind::linear,
         R"({"key":"lin_api_1","team":"ENG"})",
         "ignored",
         "- ENG-12: done\n- OPS-7: shipped",
         {},
         {{"POST",
           "api.linear.app",
           "/graphql",
           {},
           R"({"query":"mutation($input: CommentCreateInput!) { commentCreate(input: $input) { success } }",
               "variables":{"input":{"issueId":"ENG-12","body":"done"}}})"},
          {"POST",
           "api.linear.app",
           "/graphql",
           {},
           R"({"query":"mutation($input: CommentCreateInput!) { commentCreate(input: $input) { success } }",
               "variables":{"input":{"issueId":"OPS-7","body":"shipped"}}})"}},
         "Commented on ENG-12, OPS-7"},
        {ConnectorKind::github,
         R"({"token":"github_pat_1","repo":" octo/hello "})",
         "Bug",
         "Steps",
         [](const Server::Request&) { return json(201, R"({"number":42})"); },
         {{"POST",
           "api.github.com",
           "/repos/octo/hello/issues",
           {{"authorization", "Bearer github_pat_1"}, {"accept", "application/vnd.github+json"}, {"x-github-api-version", "2022-11-28"}},
           R"({"title":"Bug","body":"Steps"})"}},
         "Opened issue #42 on GitHub"},
        {ConnectorKind::hubspot,
         R"({"token":"pat-na1-1"})",
         "Call <Ana>",
         "Budget & timing\nnext week",
         [](const Server::Request&) { return json(201, R"({"id":"1"})"); },
         {{"POST",
           "api.hubapi.com",
           "/crm/v3/objects/notes",
           {{"authorization", "Bearer pat-na1-1"}},
           R"({"properties":{"hs_timestamp":"2025-03-04T09:15:30Z",
               "hs_note_body":"<b>Call &lt;Ana&gt;</b><br>Budget &amp; timing<br>next week"}})"}},
         "Added a note in HubSpot"},
        {ConnectorKind::webhook,
         R"({"url":"https://hooks.example.test/catch/1","secret":""})",
         "Daily",
         "Notes",
         [](const Server::Request&) {
             return Server::Response{204, {}, {}, {}};
         },
         {{"POST",
           "hooks.example.test",
           "/catch/1",
           {},
           R"({"source":"tavrik","title":"Daily","text":"Notes","sentAt":"2025-03-04T09:15:30Z"})"}},
         "Sent to the webhook"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.kind).toStdString() + " " + c.text);
        SetUp(); // a fresh server, so its request list is this case's
        store(c.kind, c.settings);
        answer(c.reply);
        EXPECT_EQ(client().send(c.kind, QString::fromUtf8(c.title), QString::fromUtf8(c.text)), QString::fromUtf8(c.confirmation));
        expectRequests(m_server->requests(), c.requests);
        if (c.kind == ConnectorKind::webhook) {
            EXPECT_FALSE(m_server->requests().value(0).headers.contains("x-tavrik-signature")) << "an empty secret signs nothing";
        }
    }
}

TEST_F(ConnectorClientTest, EachKindTestsTypedSettingsWithOneHarmlessRequest)
{
    const struct {
        ConnectorKind kind;
        Values values;
        Server::Response reply;
        std::vector<ExpectedRequest> requests;
        const char* outcome; // the confirmation or the error
    } cases[] = {
        {ConnectorKind::slack,
         {{"webhook", "https://hooks.slack.com/services/T0/B0/xyz"}},
         {200, {}, "ok", {}},
         {{"POST", "hooks.slack.com", "/services/T0/B0/xyz", {}, R"({"text":"*Tavrik is connected*\nAgents can post here now."})"}},
         "Posted a test message to the channel."},
        {ConnectorKind::notion,
         {{"token", "secret_abc"}, {"page", "01234567-89AB-cdef-0123-456789abcdef"}},
         json(200, R"({"object":"page"})"),
         {{"GET",
           "api.notion.com",
           "/v1/pages/01234567-89ab-cdef-0123-456789abcdef",
           {{"authorization", "Bearer secret_abc"}, {"notion-version", "2022-06-28"}},
           nullptr}},
         "The integration can reach the page."},
        {ConnectorKind::notion, {{"token", "secret_abc"}, {"page", "https://notion.so/abc123"}}, {}, {}, "That page link has no page ID."},
        {ConnectorKind::linear,
         {{"key", "lin_api_1"}, {"team", "eng"}},
         json(200, R"({"data":{"teams":{"nodes":[{"id":"t1","name":"Engineering"}]}}})"),
         {{"POST",
           "api.linear.app",
           "/graphql",
           {{"authorization", "lin_api_1"}},
           R"({"query":"query($key: String!) { teams(filter: { key: { eq: $key } }) { nodes { id name } } }","variables":{"key":"ENG"}})"}},
         "Connected to the team Engineering."},
        {ConnectorKind::linear,
         {{"key", "lin_api_1"}, {"team", "eng"}},
         json(200, R"({"data":{"teams":{"nodes":[]}}})"),
         {{"POST", "api.linear.app", "/graphql", {}, nullptr}},
         "No team with the key ENG."},
        {ConnectorKind::linear,
         {{"key", "lin_api_1"}, {"team", "eng"}},
         json(200, R"({"errors":[{"message":"Authentication required"}]})"),
         {{"POST", "api.linear.app", "/graphql", {}, nullptr}},
         "Linear: Authentication required"},
        {ConnectorKind::github,
         {{"token", "github_pat_1"}, {"repo", "octo"}}, // GitHub judges a name without a slash
         json(404, R"({"message":"Not Found"})"),
         {{"GET",
           "api.github.com",
           "/repos/octo",
           {{"authorization", "Bearer github_pat_1"}, {"accept", "application/vnd.github+json"}},
           nullptr}},
         "GitHub answered 404: Not Found"},
        {ConnectorKind::github, {{"token", "github_pat_1"}, {"repo", ""}}, {}, {}, "Missing repo."},
        {ConnectorKind::github,
         {{"token", "github_pat_1"}, {"repo", "octo/hello?admin=1"}},
         {},
         {},
         "The repository must look like owner/name."},
        {ConnectorKind::hubspot,
         {{"token", "pat-na1-1"}},
         json(200, R"({"portalId":1})"),
         {{"GET", "api.hubapi.com", "/account-info/v3/details", {{"authorization", "Bearer pat-na1-1"}}, nullptr}},
         "The token works."},
        {ConnectorKind::hubspot, {{"token", "pat\nna1"}}, {}, {}, "The token must be on one line."},
        {ConnectorKind::webhook,
         {{"url", "https://hooks.example.test/catch/2"}},
         {200, {}, "accepted", {}},
         {{"POST",
           "hooks.example.test",
           "/catch/2",
           {},
           R"({"source":"tavrik","title":"Tavrik is connected","text":"Agents and answers you send arrive here.",
               "sentAt":"2025-03-04T09:15:30Z","test":true})"}},
         "Sent a test request (\"test\": true)."},
        {ConnectorKind::webhook,
         {{"url", "http://example.com/hook"}},
         {},
         {},
         "The webhook URL must start with https:// (http:// only for this computer)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.kind).toStdString() + " " + c.outcome);
        SetUp();
        answer([reply = c.reply](const Server::Request&) { return reply; });
        std::string outcome;
        try {
            outcome = client().test(c.kind, c.values).toStdString();
        } catch (const SentenceError& error) {
            outcome = error.message().toStdString();
        }
        EXPECT_EQ(outcome, c.outcome);
        expectRequests(m_server->requests(), c.requests);
        EXPECT_EQ(m_secrets.itemCount(), 0u) << "a test saves nothing";
    }
}

TEST_F(ConnectorClientTest, WebhookSignatureVerifiesOverTheBytesReceived)
{
    // The secret is used as typed, trailing space included.
    store(ConnectorKind::webhook, R"({"url":"https://hooks.example.test/catch/1","secret":"s3cret "})");
    EXPECT_EQ(client().send(ConnectorKind::webhook, QStringLiteral("Ünïcode \"title\""), QStringLiteral("a\nb")),
              QStringLiteral("Sent to the webhook"));
    EXPECT_EQ(client().test(ConnectorKind::webhook, {{"url", "https://hooks.example.test/catch/1"}, {"secret", "s3cret "}}),
              QStringLiteral("Sent a test request (\"test\": true)."));

    const QList<Server::Request> seen = m_server->requests();
    ASSERT_EQ(seen.size(), 2);
    for (const Server::Request& request : seen) {
        EXPECT_EQ(request.headers.value("x-tavrik-signature"),
                  "sha256=" + connectors::hexString(connectors::hmacSHA256("s3cret ", request.body)).toLatin1());
    }
}

TEST_F(ConnectorClientTest, WebhookToThisComputerMayUsePlainHttp)
{
    Server::Options plain;
    plain.tls = false;
    const auto local = Server::start([](const Server::Request&) { return Server::Response{200, {}, "ok", {}}; }, plain);
    ASSERT_TRUE(local) << Server::skipReason().toStdString();

    const QString url = local->url(QStringLiteral("/hook")).toString();
    EXPECT_EQ(client().test(ConnectorKind::webhook, {{"url", url}}), QStringLiteral("Sent a test request (\"test\": true)."));
    store(ConnectorKind::webhook, QByteArray(R"({"url":")") + url.toUtf8() + R"("})");
    EXPECT_EQ(client().send(ConnectorKind::webhook, "T", "x"), QStringLiteral("Sent to the webhook"));
    EXPECT_EQ(local->requests().size(), 2);
}

TEST_F(ConnectorClientTest, PerformTurnsRepliesIntoValuesOrOneSentence)
{
    const struct {
        Server::Response reply;
        const char* error; // nullptr: succeeds
        std::variant<const char*, QString> value; // JSON text or reply text
    } cases[] = {
        {json(200, R"({"errors":[{"message":"Team not found"}]})"), "Linear: Team not found", {}},
        {json(200, R"({"errors":[],"data":{}})"), nullptr, R"({"errors":[],"data":{}})"},
        {json(200, R"({"errors":[{"code":"x"}]})"), nullptr, R"({"errors":[{"code":"x"}]})"},
        {json(200, R"([1,2])"), nullptr, R"([1,2])"},
        {{200, {}, "ok", {}}, nullptr, QStringLiteral("ok")},
        {{200, {}, "\"a bare string\"", {}}, nullptr, QStringLiteral("\"a bare string\"")},
        {{204, {}, {}, {}}, nullptr, QString()},
        {{200, {}, "caf\xc3", {}}, nullptr, QStringLiteral("caf\ufffd")},
        {json(401, R"({"message":"Invalid token"})"), "Linear answered 401: Invalid token", {}},
        {{500, {{"Content-Type", "text/html"}}, "<html>oops</html>", {}}, "Linear answered 500.", {}},
        {json(422, R"({"message":5,"errors":[{"message":"hidden"}]})"), "Linear answered 422.", {}},
        {json(400, R"({"errors":[{"message":"Bad query"}]})"), "Linear answered 400: Bad query", {}},
    };
    ConnectorRequest request = connectors::baseRequest(QUrl("https://api.linear.app/graphql"), "Tavrik/");
    request.body = "{}";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.body.toStdString());
        answer([reply = c.reply](const Server::Request&) { return reply; });
        try {
            const ConnectorReply reply = connectors::perform(request, ConnectorKind::linear, {"api.linear.app"}, m_transport, {});
            ASSERT_FALSE(c.error) << "succeeded";
            if (const auto* text = std::get_if<QString>(&c.value))
                EXPECT_EQ(std::get<QString>(reply), *text);
            else
                EXPECT_EQ(std::get<nlohmann::json>(reply), nlohmann::json::parse(std::get<const char*>(c.value)));
        } catch (const ConnectorError& error) {
            EXPECT_EQ(error.message().toStdString(), c.error ? c.error : "(success)");
        }
    }
}

TEST_F(ConnectorClientTest, RequestsGoOnlyToTheKindsHosts)
{
    ConnectorRequest request = connectors::baseRequest(QUrl("https://elsewhere.example.test/v1/pages"), "Tavrik/");
    EXPECT_THROW(
        {
            try {
                connectors::perform(request, ConnectorKind::notion, client().allowedHosts(ConnectorKind::notion), m_transport, {});
            } catch (const ConnectorError& error) {
                EXPECT_EQ(error.message(), QStringLiteral("Refused: not Notion's address."));
                throw;
            }
        },
        ConnectorError);

    // A webhook's only host is the one of its stored address, and none when
    // that address is not acceptable.
    EXPECT_TRUE(client().allowedHosts(ConnectorKind::webhook).empty());
    store(ConnectorKind::webhook, R"({"url":"http://hooks.example.test/catch/1"})");
    EXPECT_TRUE(client().allowedHosts(ConnectorKind::webhook).empty());
    EXPECT_EQ(sendOutcome(ConnectorKind::webhook), "The webhook URL must start with https:// (http:// only for this computer).");
    store(ConnectorKind::webhook, R"({"url":" https://hooks.example.test/catch/1 "})");
    EXPECT_EQ(client().allowedHosts(ConnectorKind::webhook), std::set<QString>{"hooks.example.test"});
    EXPECT_TRUE(m_server->requests().isEmpty());
}

TEST_F(ConnectorClientTest, RedirectsAreFollowedOnlyToTheSameServiceOverHttps)
{
    store(ConnectorKind::notion, R"({"token":"secret_abc","page":"0123456789abcdef0123456789abcdef"})");
    const struct {
        int status;
        const char* location;
        const char* outcome;
        const char* followedMethod; // nullptr: not followed
    } cases[] = {
        {307, "https://api.notion.com/v1/moved", "Created a Notion page (https://n.so/1)", "POST"},
        {308, "/v1/moved", "Created a Notion page (https://n.so/1)", "POST"},
        {301, "https://api.notion.com/v1/moved", "Created a Notion page (https://n.so/1)", "GET"},
        {303, "https://api.notion.com/v1/moved", "Created a Notion page (https://n.so/1)", "GET"},
        {302, "https://elsewhere.example.test/v1/moved", "Notion answered 302.", nullptr},
        {302, "http://api.notion.com/v1/moved", "Notion answered 302.", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        SetUp();
        answer([&c](const Server::Request& request) {
            if (request.path == "/v1/pages")
                return Server::Response{c.status, {{"Location", c.location}}, {}, {}};
            return json(200, R"({"url":"https://n.so/1"})");
        });
        EXPECT_EQ(sendOutcome(ConnectorKind::notion), c.outcome);
        const QList<Server::Request> seen = m_server->requests();
        ASSERT_EQ(seen.size(), c.followedMethod ? 2 : 1) << "the other host sees nothing";
        if (c.followedMethod) {
            EXPECT_EQ(seen[1].method, c.followedMethod);
            EXPECT_EQ(seen[1].headers.value("host"), "api.notion.com");
            EXPECT_EQ(seen[1].body.isEmpty(), QByteArray(c.followedMethod) == "GET");
        }
    }

    // A loop ends after ten hops with the last 3xx as the answer.
    SetUp();
    answer([](const Server::Request&) { return Server::Response{302, {{"Location", "https://api.notion.com/v1/again"}}, {}, {}}; });
    EXPECT_EQ(sendOutcome(ConnectorKind::notion), "Notion answered 302.");
    EXPECT_EQ(m_server->requests().size(), 11);
}

TEST_F(ConnectorClientTest, AStalledServerEndsAtTheTimeOut)
{
    m_transport.timeout = std::chrono::seconds(1);
    answer([](const Server::Request&) { return Server::Response{200, {}, "{\"never\":\"finished\"}", 0}; });
    store(ConnectorKind::hubspot, R"({"token":"pat-1"})");
    try {
        client().send(ConnectorKind::hubspot, "T", "x");
        ADD_FAILURE() << "no time-out";
    } catch (const HttpExchange::TransportError& error) {
        EXPECT_EQ(error.sentence(), QStringLiteral("The request timed out."));
    }
    m_server->resume();
}

TEST_F(ConnectorClientTest, CancellingStopsARunningRequest)
{
    answer([](const Server::Request&) { return Server::Response{200, {}, "{\"never\":\"finished\"}", 0}; });
    store(ConnectorKind::hubspot, R"({"token":"pat-1"})");
    const Cancellation cancel;
    auto running = std::async(std::launch::async, [&] { return client().send(ConnectorKind::hubspot, "T", "x", cancel); });
    while (m_server->requests().isEmpty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancel.cancel();
    ASSERT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "still waiting for the 30-second time-out";
    EXPECT_THROW(running.get(), CancelledError);
    m_server->resume();
}

TEST_F(ConnectorClientTest, SendFailsBeforeSendingWhenSettingsCannotBeUsed)
{
    EXPECT_EQ(sendOutcome(ConnectorKind::linear), "Not connected.");
    store(ConnectorKind::notion, R"({"token":"  ","page":""})");
    EXPECT_EQ(sendOutcome(ConnectorKind::notion), "Missing token.");
    store(ConnectorKind::notion, R"({"token":"secret_1","page":"https://www.notion.so/abc"})");
    EXPECT_EQ(sendOutcome(ConnectorKind::notion), "The Notion page link has no page ID.");
    store(ConnectorKind::github, R"({"token":"t","repo":"octo/hello/extra"})");
    EXPECT_EQ(sendOutcome(ConnectorKind::github), "The repository must look like owner/name.");
    store(ConnectorKind::slack, R"({"webhook":"https://hooks.slack.com/services/T\r\nX-Injected: 1"})");
    EXPECT_EQ(sendOutcome(ConnectorKind::slack), "The webhook must be on one line.");
    store(ConnectorKind::linear, R"({"key":"lin\napi","team":"ENG"})");
    EXPECT_EQ(sendOutcome(ConnectorKind::linear), "The key must be on one line.");
    EXPECT_TRUE(m_server->requests().isEmpty());

    // A Linear team that is not found ends before any issue is made.
    store(ConnectorKind::linear, R"({"key":"lin_api_1","team":"ops"})");
    answer([](const Server::Request&) { return json(200, R"({"data":{"teams":{"nodes":[]}}})"); });
    EXPECT_EQ(sendOutcome(ConnectorKind::linear), "No Linear team with the key OPS.");
    EXPECT_EQ(m_server->requests().size(), 1);
}

TEST_F(ConnectorClientTest, LinearPostsAtMostTwentyCommentsAndLogsOneLinePerSend)
{
    store(ConnectorKind::linear, R"({"key":"lin_api_1","team":"ENG"})");
    QString text;
    QStringList first20;
    for (int i = 1; i <= 25; ++i) {
        text += QStringLiteral("- ENG-%1: note %1\n").arg(i);
        if (i <= 20)
            first20.append(QStringLiteral("ENG-%1").arg(i));
    }
    g_sentLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepSentLines);
    const QString confirmation = client().send(ConnectorKind::linear, "T", text);
    qInstallMessageHandler(previous);

    EXPECT_EQ(confirmation, QStringLiteral("Commented on ") + first20.join(QStringLiteral(", ")));
    EXPECT_EQ(m_server->requests().size(), 20);
    EXPECT_EQ(g_sentLines, QStringList{QStringLiteral("Sent to a connected app (linear)")});

    // A failed comment stops the rest; nothing is logged.
    SetUp();
    int posted = 0;
    answer([&posted](const Server::Request&) { return ++posted == 2 ? json(500, "{}") : json(200, "{}"); });
    g_sentLines.clear();
    qInstallMessageHandler(keepSentLines);
    EXPECT_EQ(sendOutcome(ConnectorKind::linear, "T", text), "Linear answered 500.");
    qInstallMessageHandler(previous);
    EXPECT_EQ(m_server->requests().size(), 2);
    EXPECT_TRUE(g_sentLines.isEmpty());
}

TEST_F(ConnectorClientTest, SettingsAreOneJsonItemAndTheCacheFollowsThem)
{
    const ConnectorClient settings = client();
    settings.remove(ConnectorKind::slack); // never saved: silent
    EXPECT_EQ(ConnectorClient::connectedCache(), settings.connectedKinds());

    const Values linear{{"key", "lin_api_1"}, {"team", "ENG"}};
    settings.save(linear, ConnectorKind::linear);
    EXPECT_TRUE(ConnectorClient::connectedCache().contains(ConnectorKind::linear)) << "no further call needed";
    EXPECT_EQ(settings.storedValues(ConnectorKind::linear), linear);
    EXPECT_EQ(m_secrets.label(QStringLiteral("connector-linear")), QStringLiteral("Tavrik connector-linear"));
    const SecureBytes raw = *m_secrets.read(QStringLiteral("connector-linear")).bytes;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.data()), raw.size()), R"({"key":"lin_api_1","team":"ENG"})");

    // A failed replace keeps the earlier settings.
    m_secrets.failNext(SecretStoreMemory::Operation::replace, SecretStatus::unavailable(4));
    EXPECT_THROW(settings.save({{"key", "other"}, {"team", "OPS"}}, ConnectorKind::linear), KeychainKey::Failure);
    EXPECT_EQ(settings.storedValues(ConnectorKind::linear), linear);
    EXPECT_EQ(m_secrets.itemCount(), 1u);

    // Items of another shape are not connected; an empty object is.
    store(ConnectorKind::notion, R"({"token":1})");
    store(ConnectorKind::github, "not json");
    store(ConnectorKind::hubspot, R"(["token"])");
    store(ConnectorKind::webhook, "{}");
    EXPECT_EQ(settings.connectedKinds(), (std::set<ConnectorKind>{ConnectorKind::linear, ConnectorKind::webhook}));
    EXPECT_EQ(settings.storedValues(ConnectorKind::webhook), Values{});
    EXPECT_FALSE(settings.storedValues(ConnectorKind::notion));

    // A keyring that cannot be read reads as not connected.
    m_secrets.failNext(SecretStoreMemory::Operation::read, SecretStatus::unavailable(2));
    EXPECT_FALSE(settings.storedValues(ConnectorKind::linear));

    settings.remove(ConnectorKind::linear);
    EXPECT_EQ(ConnectorClient::connectedCache(), std::set<ConnectorKind>{ConnectorKind::webhook});
}

} // namespace
} // namespace tavrik
