#pragma once

#include "api/APIRouter.h"
#include "common/Clock.h"
#include "common/EventBus.h"

#include <QString>

#include <memory>
#include <mutex>
#include <stdexcept>

class QThread;
class QThreadPool;

namespace tavrik {

// The local API's HTTP/1.1 server on 127.0.0.1.
//
// One request through it: a QTcpServer living on its own thread (named after
// the queue "com.tavrik.Tavrik.api"; Qt Network rather than epoll, so sockets,
// timers and cross-thread posts share one event loop) accepts a connection and
// reads it in chunks of at most 64 KiB, parsing the whole buffer after each
// chunk. A complete request goes to APIRouter::route on a thread pool, never
// on the I/O thread; the reply is posted back to the I/O thread, written, and
// the connection closed. "GET /v1/stream" with the token becomes a live
// stream instead: one EventBus subscriber whose frames are posted to the I/O
// thread and written there.
//
// Writes from other threads (route replies, bus frames, keep-alive ticks) go
// through the Outlet: one list behind a mutex held only to append (the first
// append posts a flush to the I/O thread), so a publisher never waits for a
// socket and eight streams cost it about one post. A stream that lets more than
// LiveStream::kMaxPendingBytes pile up is closed.
//
// Request targets are never logged: they may carry "?token=".
class LocalAPIServer {
public:
    static constexpr int kPreferredPort = 17370;
    static constexpr int kPortsTried = 10;
    static constexpr qint64 kMaxRequestBytes = 1024 * 1024;
    static constexpr qint64 kReadChunk = 64 * 1024;

    class StartError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The router is shared with route tasks that may outlive a stop.
    LocalAPIServer(std::shared_ptr<const APIRouter> router, QString dataFolder, EventBus& bus = EventBus::shared(),
                   Clock& clock = Clock::system());
    ~LocalAPIServer(); // stops; waits for route tasks still running
    LocalAPIServer(const LocalAPIServer&) = delete;
    LocalAPIServer& operator=(const LocalAPIServer&) = delete;

    // Listens on the first free port from `preferredPort` upward (ten tried,
    // never above 65535) and writes api.json. At most once per object. Throws
    // StartError when no port opens or api.json cannot be written (nothing
    // keeps listening then). Not on the server's own thread.
    void start(int preferredPort = kPreferredPort);
    // Any thread but the server's own, any number of times. Closes every
    // connection and stream and removes api.json when it is still ours.
    void stop();
    // 0 while not listening.
    int port() const;

    struct Worker;
    struct Outlet;

private:
    std::shared_ptr<const APIRouter> m_router;
    QString m_dataFolder;
    EventBus& m_bus;
    Clock& m_clock;

    mutable std::mutex m_mutex; // guards m_port, m_started, m_running
    int m_port = 0;
    bool m_started = false;
    bool m_running = false;

    std::shared_ptr<Outlet> m_outlet;
    std::unique_ptr<QThreadPool> m_pool;
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr; // lives on m_thread; deleted there at stop
};

} // namespace tavrik
