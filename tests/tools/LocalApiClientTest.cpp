// The companions' shared local-API client on its own: the parts whose faults
// the companions' tests would only see as a wrong line of output.

#include "common/LocalApiClient.h"
#include "tools/ChildProcess.h"
#include "tools/FakeApiServer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavrik::test {
namespace {

using namespace std::chrono_literals;
namespace api = tavrik::localapi;

// Sets or clears environment variables for one scope and puts them back after.
class ScopedEnv {
public:
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            value ? ::setenv(name, value, 1) : ::unsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        for (const auto& [name, old] : m_saved)
            old ? ::setenv(name.c_str(), old->c_str(), 1) : ::unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(LocalApiClientTest, ConfigPathAndUsableFiles)
{
    const TempDir dir;
    struct PathCase {
        const char* override;
        const char* dataHome;
        std::string path;
    } paths[] = {
        {"/x/api.json", "/data", "/x/api.json"},
        {"", "/data", ""}, // set but empty still wins
        {nullptr, "/data", "/data/Tavrik/api.json"},
        {nullptr, "relative", dir.path() + "/.local/share/Tavrik/api.json"},
        {nullptr, nullptr, dir.path() + "/.local/share/Tavrik/api.json"},
    };
    for (const PathCase& c : paths) {
        SCOPED_TRACE(c.path);
        const ScopedEnv env{{"TAVRIK_API_CONFIG", c.override}, {"XDG_DATA_HOME", c.dataHome}, {"HOME", dir.path().c_str()}};
        EXPECT_EQ(api::configPath(), c.path);
    }

    struct FileCase {
        std::string text;
        std::optional<int> port; // none: no usable configuration
    } files[] = {
        {R"({"port": 17370, "token": "t", "extra": 1})", 17370},
        {R"({"port": 65535, "token": ""})", 65535},
        {R"({"port": 0, "token": "t"})", std::nullopt},
        {R"({"port": 65536, "token": "t"})", std::nullopt},
        {R"({"port": -1, "token": "t"})", std::nullopt},
        {R"({"port": 17370.0, "token": "t"})", std::nullopt},
        {R"({"port": "17370", "token": "t"})", std::nullopt},
        {R"({"port": 17370, "token": 5})", std::nullopt},
        {R"({"port": 17370})", std::nullopt},
        {R"([17370, "t"])", std::nullopt},
        {"{\"port\": 17370, ", std::nullopt},
    };
    for (const FileCase& c : files) {
        SCOPED_TRACE(c.text);
        const ScopedEnv env{{"TAVRIK_API_CONFIG", dir.write("api.json", c.text).c_str()}};
        const auto config = api::loadConfig();
        EXPECT_EQ(config ? std::optional<int>(config->port) : std::nullopt, c.port);
    }
    const ScopedEnv missing{{"TAVRIK_API_CONFIG", (dir.path() + "/none.json").c_str()}};
    EXPECT_FALSE(api::loadConfig());
}

TEST(LocalApiClientTest, QueryItemsArePercentEncodedSoTheApiReadsThemBackUnchanged)
{
    const std::pair<std::string, std::string> cases[] = {
        {"fat cats+dogs", "fat%20cats%2Bdogs"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a/b?c&d=e#f%", "a%2Fb%3Fc%26d%3De%23f%25"},
        {"\xc3\xa7\n", "%C3%A7%0A"},
        {"", ""},
    };
    for (const auto& [text, encoded] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(api::percentEncode(text), encoded);
        EXPECT_EQ(FakeApiServer::percentDecode(encoded), text);
    }
    EXPECT_EQ(api::target("/v1/recent", {}), "/v1/recent");
    EXPECT_EQ(api::target("/v1/search", {{"q", "a&b"}, {"limit", "5"}}), "/v1/search?q=a%26b&limit=5");
}

TEST(LocalApiClientTest, ChunkedBodiesDecodeHoweverTheBytesArrive)
{
    struct Case {
        std::string wire;
        std::string body; // decoded so far
        bool done;
        bool malformed;
    } cases[] = {
        {"5\r\nhello\r\n0\r\n\r\n", "hello", true, false},
        {"3\r\nabc\r\n4\r\ndefg\r\n0\r\n", "abcdefg", true, false},
        {"A;name=value\r\n0123456789\r\n0\r\n", "0123456789", true, false}, // extensions are skipped
        {"1a \r\n" + std::string(26, 'z') + "\r\n0\r\nTrailer: x\r\n\r\n", std::string(26, 'z'), true, false},
        {"5\r\nhel", "hel", false, false},
        {"5\r\nhello\r", "hello", false, false},
        {"zz\r\nhello\r\n0\r\n", "", false, true},
        {"\r\n", "", false, true},
        {"5x\r\nhello\r\n", "", false, true},
        {"3\r\nabcXY0\r\n", "abc", false, true},
        {"FFFFFFFFFFFFFFFFFF\r\n", "", false, true},
    };
    for (const Case& c : cases) {
        // Whole, then one byte at a time as a slow connection hands them over.
        for (const std::size_t piece : {c.wire.size(), std::size_t(1)}) {
            SCOPED_TRACE(testing::Message() << c.wire << " in pieces of " << piece);
            api::ChunkedDecoder decoder;
            std::string in;
            std::string body;
            bool done = false;
            bool malformed = false;
            try {
                for (std::size_t at = 0; at < c.wire.size() && !done; at += piece) {
                    in += c.wire.substr(at, piece);
                    done = decoder.feed(in, [&](const char* data, std::size_t n) { body.append(data, n); });
                }
            } catch (const api::TransportError& e) {
                malformed = true;
                EXPECT_EQ(e.message, api::kUnreadableReply);
            }
            EXPECT_EQ(body, c.body);
            EXPECT_EQ(done, c.done);
            EXPECT_EQ(malformed, c.malformed);
        }
    }
}

api::IdleDeadline::Clock::time_point fakeNow;
api::IdleDeadline::Clock::time_point readFakeNow()
{
    return fakeNow;
}

TEST(LocalApiClientTest, IdleDeadlineRestartsOnProgressAndCapsThePoll)
{
    fakeNow = {};
    api::IdleDeadline deadline(180s, &readFakeNow);
    EXPECT_EQ(deadline.pollMilliseconds(), 180'000);
    fakeNow += 179'500ms;
    EXPECT_EQ(deadline.pollMilliseconds(), 500);
    deadline.progressed();
    EXPECT_EQ(deadline.pollMilliseconds(), 180'000) << "a byte restarts the budget";
    fakeNow += 180s;
    EXPECT_EQ(deadline.pollMilliseconds(), 0);
    fakeNow += 1h;
    EXPECT_EQ(deadline.pollMilliseconds(), 0);

    EXPECT_EQ(api::IdleDeadline(86'400s, &readFakeNow).pollMilliseconds(), 86'400'000);
    EXPECT_EQ(api::IdleDeadline(std::chrono::hours(24 * 30), &readFakeNow).pollMilliseconds(), 1 << 30);
    EXPECT_EQ(api::IdleDeadline(0s, &readFakeNow).pollMilliseconds(), 0);
}

// Answers one connection with fixed bytes after reading the request's head,
// then closes it: replies the fake API never sends.
class RawReplyServer {
public:
    explicit RawReplyServer(std::string reply)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(m_listen, 1) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            ADD_FAILURE() << "no loopback listener";
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this, reply = std::move(reply)] {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            std::string head;
            char c;
            while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1)
                head += c;
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(fd);
        });
    }
    ~RawReplyServer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }
    api::Config config() const { return {m_port, "t"}; }

private:
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

TEST(LocalApiClientTest, RepliesAndTransportFailuresBecomeOneSentence)
{
    struct Case {
        std::string reply;
        int status; // 0: the exchange fails
        std::string body;
        api::TransportKind kind;
        std::string failure; // what a JSON request reports, empty: its value is `body`
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n[1, 2]\nextra", 200, "[1, 2]\n", {}, ""},
        {"HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: Chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 200, "{}", {}, ""},
        {"HTTP/1.1 200 OK\r\n\r\nuntil the end", 200, "until the end", {}, ""},
        {"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 4\r\n\r\noops", 502, "oops", {}, "HTTP 502"},
        {"HTTP/1.1 403 Forbidden\r\n\r\n{\"error\": \"Screen access is off.\"}",
         403,
         "{\"error\": \"Screen access is off.\"}",
         {},
         "Screen access is off."},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", 0, "", api::TransportKind::lost, api::kConnectionLost},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", 0, "", api::TransportKind::lost, api::kConnectionLost},
        {"HTTP/1.1 200 OK\r\nContent-", 0, "", api::TransportKind::lost, api::kConnectionLost},
        {"", 0, "", api::TransportKind::lost, api::kConnectionLost},
        {"SSH-2.0-OpenSSH\r\n\r\n", 0, "", api::TransportKind::notHttp, api::kEmptyResponse},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        {
            RawReplyServer server(c.reply);
            try {
                const api::Reply reply = api::fetch(server.config(), {"GET", "/v1/x", {}, std::nullopt, 10s});
                EXPECT_EQ(reply.status, c.status);
                EXPECT_EQ(reply.body, c.body);
            } catch (const api::TransportError& e) {
                EXPECT_EQ(c.status, 0) << e.message;
                EXPECT_EQ(e.kind, c.kind);
                EXPECT_EQ(e.message, c.failure);
            }
        }
        RawReplyServer server(c.reply);
        const ScopedEnv env{{"TAVRIK_API_CONFIG",
                             dir.write("api.json", "{\"port\": " + std::to_string(server.config().port) + ", \"token\": \"t\"}").c_str()}};
        try {
            const nlohmann::json value = api::request({"GET", "/v1/x", {}, std::nullopt, 10s}, "off");
            EXPECT_EQ(c.failure, "");
            EXPECT_EQ(value,
                      nlohmann::json::parse(c.body, nullptr, false).is_structured() ? nlohmann::json::parse(c.body)
                                                                                    : nlohmann::json::object());
        } catch (const api::Failure& f) {
            EXPECT_EQ(f.message, c.failure);
        }
    }

    const RawReplyServer silent("");
    try {
        api::fetch(silent.config(), {"GET", "/v1/x", {}, std::nullopt, 0s});
        ADD_FAILURE() << "no time-out";
    } catch (const api::TransportError& e) {
        EXPECT_EQ(e.kind, api::TransportKind::timedOut);
        EXPECT_EQ(e.message, api::kTimedOut);
    }
    const api::Config closed{FakeApiServer::closedPort(), "t"};
    try {
        api::fetch(closed, {"GET", "/v1/x", {}, std::nullopt, 10s});
        ADD_FAILURE() << "connected to a closed port";
    } catch (const api::TransportError& e) {
        EXPECT_EQ(e.kind, api::TransportKind::refused);
    }
    const ScopedEnv env{
        {"TAVRIK_API_CONFIG", dir.write("api.json", "{\"port\": " + std::to_string(closed.port) + ", \"token\": \"t\"}").c_str()}};
    try {
        api::request({"GET", "/v1/x", {}, std::nullopt, 10s}, "off");
        ADD_FAILURE() << "connected to a closed port";
    } catch (const api::Failure& f) {
        EXPECT_EQ(f.message, "off") << "a refused connection means the API is off";
    }
}

} // namespace
} // namespace tavrik::test
