#include "FakeApiServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace tavrik::test {

namespace {

void writeAll(int fd, const std::string& data)
{
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

std::string statusText(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

} // namespace

FakeApiServer::FakeApiServer()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 16) != 0
        || ::pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot start the fake API server");
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { serve(); });
}

FakeApiServer::~FakeApiServer()
{
    (void)::write(m_wake[1], "x", 1);
    m_thread.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void FakeApiServer::route(const std::string& path, Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(reply);
}

std::vector<FakeApiServer::Request> FakeApiServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<FakeApiServer::Request> FakeApiServer::requestsTo(const std::string& path) const
{
    std::vector<Request> out;
    for (const Request& r : requests())
        if (r.path == path)
            out.push_back(r);
    return out;
}

std::string FakeApiServer::configJson(const std::string& token) const
{
    return "{\"port\": " + std::to_string(m_port) + ", \"token\": \"" + token + "\"}";
}

std::string FakeApiServer::percentDecode(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

void FakeApiServer::serve()
{
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno == EINTR)
            continue;
        if (fds[1].revents)
            return;
        if (fds[0].revents) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                handle(fd);
                ::close(fd);
            }
        }
    }
}

void FakeApiServer::handle(int fd)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string in;
    auto readMore = [&] {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            return false;
        char buffer[8192];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        in.append(buffer, static_cast<std::size_t>(n));
        return true;
    };
    std::size_t headEnd;
    while ((headEnd = in.find("\r\n\r\n")) == std::string::npos)
        if (!readMore())
            return;

    Request request;
    std::istringstream lines(in.substr(0, headEnd));
    std::string line;
    std::getline(lines, line);
    std::istringstream first(line);
    first >> request.method >> request.target;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        request.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
    const std::size_t length = request.headers.count("content-length") ? std::stoul(request.headers["content-length"]) : 0;
    while (in.size() < headEnd + 4 + length)
        if (!readMore())
            break;
    request.body = in.substr(headEnd + 4, length);
    const auto question = request.target.find('?');
    request.path = request.target.substr(0, question);
    if (question != std::string::npos) {
        std::istringstream items(request.target.substr(question + 1));
        std::string item;
        while (std::getline(items, item, '&')) {
            const auto eq = item.find('=');
            request.query[percentDecode(item.substr(0, eq))] = eq == std::string::npos ? std::string() : percentDecode(item.substr(eq + 1));
        }
    }

    Reply reply;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        if (request.headers["authorization"] != std::string("Bearer ") + kToken) {
            reply.status = 401;
            reply.body = R"({"error": "Missing or wrong token. Read it from api.json next to Tavrik's database."})";
        } else if (const auto it = m_routes.find(request.path); it != m_routes.end()) {
            reply = it->second;
        } else {
            reply.status = 404;
            reply.body = R"({"error": "Unknown route."})";
        }
    }

    if (!reply.stream.empty()) {
        writeAll(fd,
                 "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                     + std::string(reply.chunked ? "Transfer-Encoding: chunked\r\n" : "") + "\r\n");
        for (const std::string& piece : reply.stream) {
            // Separate writes with a short gap, so the client sees the pieces as
            // separate chunks and must join frames across them.
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            if (reply.chunked) {
                std::ostringstream size;
                size << std::hex << piece.size();
                writeAll(fd, size.str() + "\r\n" + piece + "\r\n");
            } else {
                writeAll(fd, piece);
            }
        }
        if (reply.chunked)
            writeAll(fd, "0\r\n\r\n");
        return;
    }
    if (reply.chunked) {
        // The body in two chunks, the second in its own write.
        const std::size_t half = reply.body.size() / 2;
        auto chunk = [](const std::string& piece) {
            std::ostringstream size;
            size << std::hex << piece.size();
            return size.str() + "\r\n" + piece + "\r\n";
        };
        writeAll(fd,
                 "HTTP/1.1 " + std::to_string(reply.status) + " " + statusText(reply.status) + "\r\nContent-Type: " + reply.contentType
                     + "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk(reply.body.substr(0, half)));
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        writeAll(fd, chunk(reply.body.substr(half)) + "0\r\n\r\n");
        return;
    }
    writeAll(fd,
             "HTTP/1.1 " + std::to_string(reply.status) + " " + statusText(reply.status) + "\r\nContent-Type: " + reply.contentType
                 + "\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body);
}

int FakeApiServer::closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

} // namespace tavrik::test
