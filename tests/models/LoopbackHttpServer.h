#pragma once

#include <QByteArray>
#include <QHash>
#include <QThread>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QTcpServer;

namespace tavrik::test {

// A plain HTTP/1.1 server on 127.0.0.1 with its own thread, so blocking clients can be
// called from the test's thread. Answers each path with a scripted reply (404 otherwise),
// one request per connection, and records what it received.
class LoopbackHttpServer {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
    };
    struct Received {
        QByteArray method;
        QByteArray path;
        QByteArray headers; // the head as sent, lines joined by CR LF
        QByteArray body;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();

    std::uint16_t port() const { return m_port; }
    void answer(const QByteArray& path, Reply reply);
    std::vector<Received> received() const;
    // Connections accepted, whether or not a request came over them.
    int connections() const;

private:
    void serve();
    std::optional<Reply> replyFor(const QByteArray& path) const;

    QThread m_thread;
    QObject m_context; // moved to m_thread: where the server's work is queued
    QTcpServer* m_server = nullptr; // lives on m_thread
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    QHash<QByteArray, Reply> m_replies;
    std::vector<Received> m_received;
    int m_connections = 0;
};

} // namespace tavrik::test
