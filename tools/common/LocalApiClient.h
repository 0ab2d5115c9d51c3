#pragma once

// The companions' one client of the application's local API: finding api.json,
// percent-encoding a query, one HTTP/1.1 exchange on a fresh loopback
// connection, and the sentences its failures carry.
//
// Header-only and free of Qt, SQLCipher and the application's code (POSIX
// sockets and nlohmann-json only), so each companion stays one source file that
// reaches the application through the API alone. Everything here runs on the
// caller's thread and blocks it; nothing is cached between calls.

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tavrik::localapi {

using json = nlohmann::json;

// Transport sentences, shared by both companions. The "local API is off"
// sentence is each companion's own: the command line also points to AI tools.
inline constexpr const char* kTimedOut = "The request timed out.";
inline constexpr const char* kConnectionLost = "The network connection was lost.";
inline constexpr const char* kCannotConnect = "Could not connect to the server.";
inline constexpr const char* kUnreadableReply = "The server's reply could not be read.";
inline constexpr const char* kEmptyResponse = "Empty response.";

// A failure with the one sentence the user sees.
struct Failure {
    std::string message;
};

enum class TransportKind { refused, timedOut, lost, notHttp, other };

struct TransportError {
    TransportKind kind;
    std::string message;
};

// ---------------------------------------------------------------- api.json

struct Config {
    int port = 0;
    std::string token;
};

inline std::optional<std::string> configPath()
{
    if (const char* over = std::getenv("TAVRIK_API_CONFIG"))
        return std::string(over);
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return std::string(data) + "/Tavrik/api.json";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0])
        home = h;
    else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        home = pw->pw_dir;
    if (home.empty())
        return std::nullopt;
    return home + "/.local/share/Tavrik/api.json";
}

// Read afresh for every request: the application rewrites it with a new port
// and token each time its API starts.
inline std::optional<Config> loadConfig()
{
    const auto path = configPath();
    if (!path)
        return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    const json doc = json::parse(text.str(), nullptr, false);
    if (!doc.is_object())
        return std::nullopt;
    const auto port = doc.find("port");
    const auto token = doc.find("token");
    if (port == doc.end() || !port->is_number_integer() || token == doc.end() || !token->is_string())
        return std::nullopt;
    // A port that cannot form an address makes the file unusable.
    if (port->is_number_unsigned() ? (port->get<std::uint64_t>() < 1 || port->get<std::uint64_t>() > 65535)
                                   : (port->get<std::int64_t>() < 1 || port->get<std::int64_t>() > 65535))
        return std::nullopt;
    return Config{port->get<int>(), token->get<std::string>()};
}

// ---------------------------------------------------------------- targets

// The API decodes percent escapes but reads "+" as itself, so a space must
// travel as %20 and a plus sign as %2B.
inline std::string percentEncode(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

using Query = std::vector<std::pair<std::string, std::string>>;

inline std::string target(const std::string& path, const Query& query)
{
    std::string out = path;
    for (std::size_t i = 0; i < query.size(); ++i)
        out += (i == 0 ? "?" : "&") + percentEncode(query[i].first) + "=" + percentEncode(query[i].second);
    return out;
}

// ---------------------------------------------------------------- time-out

// The one time-out rule: a call fails once it has waited `idle` without
// progress (a byte sent or received), so a long event stream lives as long as
// bytes keep coming. Monotonic time; `now` is injectable for tests.
class IdleDeadline {
public:
    using Clock = std::chrono::steady_clock;
    using Now = Clock::time_point (*)();

    explicit IdleDeadline(std::chrono::seconds idle, Now now = &Clock::now)
        : m_idle(idle)
        , m_now(now)
        , m_end(now() + idle)
    {
    }

    void progressed() { m_end = m_now() + m_idle; }

    // Milliseconds a poll may wait now (capped to what poll takes); 0 once spent.
    int pollMilliseconds() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_end - m_now()).count();
        return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
    }

private:
    std::chrono::seconds m_idle;
    Now m_now;
    Clock::time_point m_end;
};

// ---------------------------------------------------------------- chunked bodies

// Decodes a chunked body as its bytes arrive, so an event stream is handed on
// live. Chunk extensions are ignored; the body ends at the last chunk, and
// trailers are not read because the connection closes after one reply.
class ChunkedDecoder {
public:
    using Sink = std::function<void(const char*, std::size_t)>;

    // Consumes what it can of `in`, leaving an incomplete size line or chunk end
    // there, and hands decoded bytes to `onData`. True once the last chunk is read.
    bool feed(std::string& in, const Sink& onData)
    {
        std::size_t pos = 0;
        while (m_state != State::done) {
            if (m_state == State::size) {
                const auto eol = in.find("\r\n", pos);
                if (eol == std::string::npos)
                    break;
                m_left = sizeOf(in, pos, eol);
                pos = eol + 2;
                m_state = m_left == 0 ? State::done : State::data;
            } else if (m_state == State::data) {
                const std::size_t n = std::min(m_left, in.size() - pos);
                if (n == 0)
                    break;
                onData(in.data() + pos, n);
                pos += n;
                m_left -= n;
                if (m_left == 0)
                    m_state = State::dataEnd;
            } else {
                if (in.size() - pos < 2)
                    break;
                if (in.compare(pos, 2, "\r\n") != 0)
                    throw TransportError{TransportKind::other, kUnreadableReply};
                pos += 2;
                m_state = State::size;
            }
        }
        in.erase(0, pos);
        return m_state == State::done;
    }

private:
    enum class State { size, data, dataEnd, done };

    // Hex digits up to an extension (";") or the line end; anything else is no size.
    static std::size_t sizeOf(const std::string& in, std::size_t begin, std::size_t eol)
    {
        std::size_t size = 0;
        std::size_t i = begin;
        for (; i < eol; ++i) {
            const char c = in[i];
            const int digit = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f'             ? c - 'a' + 10
                : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                                   : -1;
            if (digit < 0)
                break;
            if (size > (SIZE_MAX >> 4))
                throw TransportError{TransportKind::other, kUnreadableReply};
            size = size * 16 + static_cast<std::size_t>(digit);
        }
        if (i == begin || (i < eol && in[i] != ';' && in[i] != ' ' && in[i] != '\t'))
            throw TransportError{TransportKind::other, kUnreadableReply};
        return size;
    }

    State m_state = State::size;
    std::size_t m_left = 0;
};

// ---------------------------------------------------------------- one exchange

struct Request {
    std::string method;
    std::string target; // path and query, as sent
    std::vector<std::string> headers; // extra header lines, without line ends
    std::optional<std::string> body;
    std::chrono::seconds idleTimeout;
};

namespace detail {

class Fd {
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

inline void waitFor(int fd, short events, const IdleDeadline& deadline)
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int ms = deadline.pollMilliseconds();
        if (ms == 0)
            throw TransportError{TransportKind::timedOut, kTimedOut};
        const int n = ::poll(&p, 1, ms);
        if (n > 0)
            return;
        if (n < 0 && errno != EINTR)
            throw TransportError{TransportKind::other, std::strerror(errno)};
    }
}

inline std::string lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace detail

// One HTTP/1.1 exchange on a fresh connection, closed afterwards. The status
// goes to onStatus before any body byte; decoded body bytes go to onData as
// they arrive. Returns when the body has ended cleanly; throws TransportError.
inline void exchange(const Config& config, const Request& request, const std::function<void(int)>& onStatus,
                     const ChunkedDecoder::Sink& onData)
{
    detail::Fd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (sock.get() < 0)
        throw TransportError{TransportKind::other, std::strerror(errno)};
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(config.port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno == ECONNREFUSED)
            throw TransportError{TransportKind::refused, kCannotConnect};
        throw TransportError{TransportKind::other, std::strerror(errno)};
    }

    std::string out = request.method + " " + request.target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(config.port)
        + "\r\nAuthorization: Bearer " + config.token + "\r\nConnection: close\r\n";
    for (const std::string& header : request.headers)
        out += header + "\r\n";
    if (request.body)
        out += "Content-Length: " + std::to_string(request.body->size()) + "\r\n";
    out += "\r\n";
    if (request.body)
        out += *request.body;

    IdleDeadline deadline(request.idleTimeout);
    for (std::size_t sent = 0; sent < out.size();) {
        detail::waitFor(sock.get(), POLLOUT, deadline);
        const ssize_t n = ::send(sock.get(), out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            throw TransportError{TransportKind::lost, kConnectionLost};
        }
        sent += static_cast<std::size_t>(n);
        deadline.progressed();
    }

    std::string in;
    bool eof = false;
    auto readMore = [&] {
        char chunk[16384];
        detail::waitFor(sock.get(), POLLIN, deadline);
        const ssize_t n = ::recv(sock.get(), chunk, sizeof chunk, 0);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                return;
            throw TransportError{TransportKind::lost, kConnectionLost};
        }
        if (n == 0)
            eof = true;
        in.append(chunk, static_cast<std::size_t>(n));
        deadline.progressed();
    };

    std::size_t headEnd;
    while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
        if (eof)
            throw TransportError{TransportKind::lost, kConnectionLost};
        readMore();
    }
    const std::string head = in.substr(0, headEnd);
    in.erase(0, headEnd + 4);
    if (head.compare(0, 5, "HTTP/") != 0 || head.find(' ') == std::string::npos)
        throw TransportError{TransportKind::notHttp, kEmptyResponse};
    const int status = std::atoi(head.c_str() + head.find(' ') + 1);

    std::optional<std::size_t> length;
    bool chunked = false;
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = detail::lowercase(line.substr(0, colon));
        std::string value = detail::lowercase(line.substr(colon + 1));
        value.erase(0, value.find_first_not_of(" \t"));
        if (name == "content-length")
            length = std::strtoull(value.c_str(), nullptr, 10);
        else if (name == "transfer-encoding" && value.find("chunked") != std::string::npos)
            chunked = true;
    }
    onStatus(status);

    if (chunked) {
        ChunkedDecoder decoder;
        while (!decoder.feed(in, onData)) {
            if (eof)
                throw TransportError{TransportKind::lost, kConnectionLost};
            readMore();
        }
        return;
    }
    std::size_t received = 0;
    for (;;) {
        std::size_t n = in.size();
        if (length)
            n = std::min(n, *length - received);
        if (n > 0)
            onData(in.data(), n);
        received += n;
        in.clear();
        if (length && received == *length)
            return;
        if (eof) {
            if (length)
                throw TransportError{TransportKind::lost, kConnectionLost};
            return;
        }
        readMore();
    }
}

struct Reply {
    int status = 0;
    std::string body;
};

// The whole reply, for callers that need no live bytes.
inline Reply fetch(const Config& config, const Request& request)
{
    Reply reply;
    exchange(
        config, request, [&](int status) { reply.status = status; }, [&](const char* data, std::size_t n) { reply.body.append(data, n); });
    return reply;
}

// One JSON request as both companions read it: no api.json or a refused
// connection is `apiOff`; a reply that is not JSON counts as an empty object;
// a status of 400 or more fails with the reply's "error" text, else "HTTP <status>".
// `send` makes the exchange; a fuzz harness answers from memory instead.
inline json request(const Request& call, const std::string& apiOff, Reply (*send)(const Config&, const Request&) = fetch)
{
    const auto config = loadConfig();
    if (!config)
        throw Failure{apiOff};
    Reply reply;
    try {
        reply = send(*config, call);
    } catch (const TransportError& e) {
        throw Failure{e.kind == TransportKind::refused ? apiOff : e.message};
    }
    json value = json::parse(reply.body, nullptr, false);
    if (!value.is_object() && !value.is_array())
        value = json::object();
    if (reply.status >= 400) {
        if (value.is_object() && value.contains("error") && value["error"].is_string())
            throw Failure{value["error"].get<std::string>()};
        throw Failure{"HTTP " + std::to_string(reply.status)};
    }
    return value;
}

} // namespace tavrik::localapi
