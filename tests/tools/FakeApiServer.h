#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrik::test {

// A stand-in for the application's local API: a loopback HTTP/1.1 server on its
// own thread that checks the bearer token, records every request and answers
// canned replies by path. One connection at a time, closed after each reply,
// which is all the companions ever use.
class FakeApiServer {
public:
    static constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

    struct Request {
        std::string method;
        std::string target; // as sent, query included
        std::string path; // target before "?"
        std::map<std::string, std::string> query; // percent-decoded
        std::map<std::string, std::string> headers; // names lower-cased
        std::string body;
    };

    struct Reply {
        Reply() = default;
        Reply(int status, std::string body, std::string contentType = "application/json", std::vector<std::string> stream = {},
              bool chunked = false)
            : status(status)
            , body(std::move(body))
            , contentType(std::move(contentType))
            , stream(std::move(stream))
            , chunked(chunked)
        {
        }

        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        // When not empty: a server-sent-event stream, each piece written on its
        // own, then the connection is closed.
        std::vector<std::string> stream;
        bool chunked = false; // chunked transfer encoding instead of a length
    };

    FakeApiServer();
    ~FakeApiServer();
    FakeApiServer(const FakeApiServer&) = delete;
    FakeApiServer& operator=(const FakeApiServer&) = delete;

    int port() const { return m_port; }
    void route(const std::string& path, Reply reply);
    std::vector<Request> requests() const;
    std::vector<Request> requestsTo(const std::string& path) const;

    // api.json as the application publishes it.
    std::string configJson(const std::string& token = kToken) const;

    static std::string percentDecode(const std::string& text);

    // A loopback port on which nothing listens.
    static int closedPort();

private:
    void serve();
    void handle(int fd);

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, Reply> m_routes;
    std::vector<Request> m_requests;
    std::thread m_thread;
};

} // namespace tavrik::test
