#include "models/OllamaClient.h"

#include "platform/net/HttpExchange.h"
#include "models/TcpSocketTable.h"
#include "support/HttpsTestServer.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavrik;
using tavrik::test::HttpsTestServer;
using Json = nlohmann::json;

namespace {

// A plain HTTP stand-in for the server, answering each path from `answers` (404 otherwise).
std::unique_ptr<HttpsTestServer> serve(QMap<QByteArray, HttpsTestServer::Response> answers)
{
    return HttpsTestServer::start(
        [answers](const HttpsTestServer::Request& request) {
            return answers.value(request.path, HttpsTestServer::Response{404, {}, R"({"error":"not found"})", {}});
        },
        {.tls = false});
}

OllamaClient clientFor(const HttpsTestServer& server)
{
    OllamaClient::Options options;
    options.port = server.port();
    return OllamaClient(options);
}

QByteArray chatReply(const std::string& content)
{
    return QByteArray::fromStdString(
        Json{{"model", "m"}, {"message", {{"role", "assistant"}, {"content", content}}}, {"done", true}}.dump());
}

} // namespace

TEST(OllamaClient, ChatSendsTheModelBothTextsAndTheJsonFormatOnlyWhenAsked)
{
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "plain");
        const auto server = serve({{"/api/chat", {200, {}, chatReply(" \n {\"a\":1}\t\n"), {}}}});
        ASSERT_TRUE(server) << HttpsTestServer::skipReason().toStdString();

        EXPECT_EQ(clientFor(*server).chat("llama3.2", "Be brief.", "What did I do? ünïcode", json), "{\"a\":1}");

        const auto received = server->requests();
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received[0].method, "POST");
        EXPECT_EQ(received[0].headers.value("content-type"), "application/json");
        Json expected = {
            {"model", "llama3.2"},
            {"stream", false},
            {"messages", {{{"role", "system"}, {"content", "Be brief."}}, {{"role", "user"}, {"content", "What did I do? ünïcode"}}}},
            {"options", {{"temperature", 0.2}}},
        };
        if (json)
            expected["format"] = "json";
        EXPECT_EQ(Json::parse(received[0].body.toStdString()), expected);
    }
}

TEST(OllamaClient, AReplyOfOnlyWhiteSpaceIsTheEmptyText)
{
    const auto server = serve({{"/api/chat", {200, {}, chatReply(" \n\t\u00a0"), {}}}});
    ASSERT_TRUE(server) << HttpsTestServer::skipReason().toStdString();
    EXPECT_EQ(clientFor(*server).chat("m", "s", "u", false), QString());
}

TEST(OllamaClient, ModelsAreTheNamesInTheServersOrderSkippingEntriesWithoutOne)
{
    const struct {
        const char* body;
        QStringList names;
    } cases[] = {
        {R"({"models":[{"name":"qwen3:8b"},{"model":"nameless"},{"name":7},{"name":"llama3.2:latest"}]})", {"qwen3:8b", "llama3.2:latest"}},
        {R"({"models":[]})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto server = serve({{"/api/tags", {200, {}, c.body, {}}}});
        ASSERT_TRUE(server) << HttpsTestServer::skipReason().toStdString();
        EXPECT_EQ(clientFor(*server).models(), c.names);
        ASSERT_EQ(server->requests().size(), 1);
        EXPECT_EQ(server->requests()[0].method, "GET");
    }
}

TEST(OllamaClient, AnAnswerThatCannotBeUsedFails)
{
    const struct {
        const char* path;
        int status;
        QByteArray body;
    } cases[] = {
        // a model that was never pulled: the body does not matter
        {"/api/chat", 404, chatReply("ignored")},
        {"/api/chat", 201, chatReply("ignored")},
        {"/api/chat", 200, "<html>not json</html>"},
        {"/api/chat", 200, R"({"message":{"content":42}})"},
        {"/api/chat", 200, R"({"response":"generate-style"})"},
        {"/api/tags", 500, R"({"models":[]})"},
        {"/api/tags", 200, R"([{"name":"a"}])"},
        {"/api/tags", 200, R"({"models":{"name":"a"}})"},
        {"/api/tags", 200, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.status) + " " + c.body.toStdString());
        const auto server = serve({{c.path, {c.status, {}, c.body, {}}}});
        ASSERT_TRUE(server) << HttpsTestServer::skipReason().toStdString();
        const OllamaClient client = clientFor(*server);
        if (QByteArray(c.path) == "/api/chat")
            EXPECT_THROW(client.chat("m", "s", "u", false), OllamaClient::Failure);
        else
            EXPECT_THROW(client.models(), OllamaClient::Failure);
    }
}

TEST(OllamaClient, NoServerFailsAtOnceWithATransportError)
{
    std::uint16_t port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    OllamaClient::Options options;
    options.port = port;
    const OllamaClient client(options);
    EXPECT_THROW(client.models(), HttpExchange::TransportError);
    EXPECT_THROW(client.chat("m", "s", "u", false), HttpExchange::TransportError);
}

// The kernel's table is replaced by one where another user listens on the server's port:
// nothing of the prompt may reach the server.
TEST(OllamaClient, AServerOfAnotherUserIsSentNothing)
{
    const auto server = serve({
        {"/api/chat", {200, {}, chatReply("answer"), {}}},
        {"/api/tags", {200, {}, R"({"models":[{"name":"m"}]})", {}}},
    });
    ASSERT_TRUE(server) << HttpsTestServer::skipReason().toStdString();
    QTemporaryDir proc;
    ASSERT_TRUE(proc.isValid());
    QFile table(proc.filePath("tcp"));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write("  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n");
    table.write(QStringLiteral("   0: 0100007F:%1 00000000:0000 0A 00000000:00000000 00:00000000 00000000 %2 0 4242 1 0 100 0 0 10 0\n")
                    .arg(server->port(), 4, 16, QLatin1Char('0'))
                    .arg(::getuid() == 4321 ? 4322 : 4321) // another person's account
                    .toLatin1());
    table.close();

    OllamaClient::Options options;
    options.port = server->port();
    options.procNetDir = proc.path();
    const OllamaClient client(options);
    try {
        client.chat("m", "s", "private memory text", false);
        ADD_FAILURE() << "the chat was sent";
    } catch (const OllamaClient::Failure& failure) {
        EXPECT_TRUE(failure.sentence().contains("another user")) << failure.sentence().toStdString();
    }
    EXPECT_THROW(client.models(), OllamaClient::Failure);
    EXPECT_TRUE(server->requests().isEmpty());
}

// The same against the real kernel: a listener of another user (nobody), from a child
// process that reports how many bytes it was sent. Needs root to change user.
TEST(OllamaClient, ARealListenerOfAnotherUserIsRefusedBeforeAnyByte)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    int portPipe[2];
    int countPipe[2];
    ASSERT_EQ(::pipe(portPipe), 0);
    ASSERT_EQ(::pipe(countPipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls from here: the parent has threads.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ::_exit(3);
        const std::uint16_t port = ntohs(address.sin_port);
        if (::write(portPipe[1], &port, sizeof port) != sizeof port)
            ::_exit(4);
        long total = 0;
        for (int connection = 0; connection < 2; ++connection) {
            const int peer = ::accept(listener, nullptr, nullptr);
            char buffer[4096];
            ssize_t got = 0;
            while (peer >= 0 && (got = ::read(peer, buffer, sizeof buffer)) > 0)
                total += got;
            ::close(peer);
        }
        (void)!::write(countPipe[1], &total, sizeof total);
        ::_exit(0);
    }
    ::close(portPipe[1]);
    ::close(countPipe[1]);
    std::uint16_t port = 0;
    ASSERT_EQ(::read(portPipe[0], &port, sizeof port), ssize_t(sizeof port));

    OllamaClient::Options options;
    options.port = port;
    const OllamaClient client(options);
    EXPECT_THROW(client.chat("m", "s", "private memory text", false), OllamaClient::Failure);
    EXPECT_THROW(client.models(), OllamaClient::Failure);

    pollfd ready{countPipe[0], POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 10'000), 1);
    long total = -1;
    ASSERT_EQ(::read(countPipe[0], &total, sizeof total), ssize_t(sizeof total));
    EXPECT_EQ(total, 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(portPipe[0]);
    ::close(countPipe[0]);
}

TEST(TcpSocketTable, OwnersOfTheServerSideOfALoopbackConnectionOrElseOfItsListeners)
{
    // Lines as the kernel writes them: port 11434 = 2CAA, client port 50000 = C350.
    const QByteArray v4 =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:2CAA 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 31337 1 0 100 0 0 10 0\n"
        "   1: 0100007F:2CAA 0100007F:C350 01 00000000:00000000 00:00000000 00000000  1000        0 31338 1 0 20 4 30 10 -1\n"
        "   2: 0100007F:C350 0100007F:2CAA 01 00000000:00000000 00:00000000 00000000  1001        0 31339 1 0 20 4 30 10 -1\n"
        "   3: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000   999        0 1 1 0 100 0 0 10 0\n"
        "garbage line\n"
        "   4: 0100007G:2CAA 00000000:0000 0A 00000000:00000000 00:00000000 00000000     7        0 1 1 0 100 0 0 10 0\n";
    const QByteArray v6 =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000000000000:2CAB 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000  2000        0 5 1 0 100 0 0 10 0\n"
        "   1: 0000000000000000FFFF00000100007F:2CAB 0000000000000000FFFF00000100007F:C351 01 00000000:00000000 00:00000000 00000000  2000        0 6 1 0 100 0 0 10 0\n"
        "   2: 00000000000000000000000001000000:2CAC 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000  3000        0 7 1 0 100 0 0 10 0\n";
    std::vector<TcpSocketTable::Entry> entries = TcpSocketTable::parse(v4);
    ASSERT_EQ(entries.size(), 4u) << "the heading and malformed lines are skipped";
    EXPECT_EQ(entries[0].localPort, 11434);
    EXPECT_EQ(entries[0].state, TcpSocketTable::kListen);
    EXPECT_EQ(entries[0].uid, 1000u);
    const std::vector<TcpSocketTable::Entry> six = TcpSocketTable::parse(v6);
    ASSERT_EQ(six.size(), 3u);
    entries.insert(entries.end(), six.begin(), six.end());

    const struct {
        const char* name;
        std::uint16_t server;
        std::optional<std::uint16_t> client;
        QList<std::uint32_t> owners;
    } cases[] = {
        // the client's own socket (uid 1001) is the other direction and does not count
        {"the connection's server side", 11434, 50000, {1000}},
        {"the listener when the connection is not listed", 11434, 40000, {1000}},
        {"a v4-mapped connection on a dual-stack listener", 11435, 50001, {2000}},
        {"a wildcard IPv6 listener", 11435, std::nullopt, {2000}},
        {"an IPv6-only loopback listener cannot take 127.0.0.1", 11436, std::nullopt, {}},
        {"nobody listens", 9, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TcpSocketTable::serverOwners(entries, c.server, c.client), c.owners);
    }
}

namespace tavrik {
namespace {

TEST(TcpSocketTable, ServersOfOurAccountOrOfAnAdministratorsServiceAreTrusted)
{
    const struct {
        std::uint32_t owner;
        bool trusted;
    } table[] = {
        {1000, true}, // ours
        {0, true}, // root, e.g. a container runtime
        {998, true}, // a packaged service's system account
        {1001, false}, // another person
        {65534, false}, // nobody
    };
    for (const auto& row : table)
        EXPECT_EQ(TcpSocketTable::isTrustedOwner(row.owner, 1000, 1000), row.trusted) << row.owner;

    QTemporaryDir folder;
    QFile defs(folder.filePath("login.defs"));
    ASSERT_TRUE(defs.open(QIODevice::WriteOnly));
    defs.write("# comment\nUID_MIN\t\t\t 500\nUID_MAX 60000\n");
    defs.close();
    EXPECT_EQ(TcpSocketTable::firstLoginUid(defs.fileName()), 500u);
    EXPECT_EQ(TcpSocketTable::firstLoginUid(folder.filePath("missing")), 1000u);
}

} // namespace
} // namespace tavrik
