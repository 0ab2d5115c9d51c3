#pragma once

#include "api/APIRouter.h"
#include "common/Clock.h"
#include "common/EventBus.h"

#include <QString>

#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>

class QThread;
class QThreadPool;

namespace tavrik {

// What one client can hold of the local API server.
struct LocalAPIServerLimits {
    // Well below the descriptors a process may open, so accepting never
    // runs out of them.
    int maxConnections = 256;
    // From accept to the last byte of the request (at most 1 MiB over the
    // loopback).
    std::chrono::milliseconds requestDeadline{5'000};
    // From the reply being ready to the client having taken all of it.
    std::chrono::milliseconds replyDeadline{30'000};
    int quickThreads = 8;
    // Screen waits hold a thread for up to two minutes.
    int heavyThreads = 8;
};

// The local API's HTTP/1.1 server on 127.0.0.1.
//
// One request through it: the listening socket and every connection are plain
// non-blocking descriptors watched by socket notifiers on the server's own
// thread (named after the queue "com.tavrik.Tavrik.api"), so sockets, timers
// and cross-thread posts share one Qt event loop. A connection is read in
// chunks of at most 64 KiB into an APIRequest::Reader, which decodes the head
// once. A complete request goes to APIRouter::route on one of two bounded
// thread pools, never on the I/O thread: heavy routes (the SQL console, the
// screen routes, ask) have a lane of their own, so health, search, recent and
// the stream never wait behind them. The reply is posted back to the I/O
// thread, written, and the connection closed. "GET /v1/stream" with the token
// becomes a live stream instead: one EventBus subscriber whose frames are
// posted to the I/O thread and written there.
//
// What one client can hold is bounded: a request must arrive whole within
// Limits::requestDeadline, a reply must be taken within Limits::replyDeadline
// (both looked at once a second, on the injected clock), and at most
// Limits::maxConnections are open. Past the cap a newcomer takes
// the place of the oldest connection that has not finished its request yet;
// with none such it is refused at once. A client that shuts down its sending
// side after its request still gets the reply.
//
// Writes from other threads (route replies, bus frames, keep-alive ticks,
// deadline sweeps) go through the Outlet: one list behind a mutex held only to
// append (the first append posts a flush to the I/O thread), so a publisher
// never waits for a socket and eight streams cost it about one post. A stream
// that lets more than LiveStream::kMaxPendingBytes pile up is closed.
//
// Request targets are never logged: they may carry "?token=".
class LocalAPIServer {
public:
    static constexpr int kPreferredPort = 17370;
    static constexpr int kPortsTried = 10;
    static constexpr qint64 kMaxRequestBytes = 1024 * 1024;
    static constexpr qint64 kReadChunk = 64 * 1024;
    static constexpr const char* kTooManyConnections = "Too many connections are open; try again shortly.";

    using Limits = LocalAPIServerLimits;

    class StartError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The router is shared with route tasks that may outlive a stop.
    LocalAPIServer(std::shared_ptr<const APIRouter> router, QString dataFolder, EventBus& bus = EventBus::shared(),
                   Clock& clock = Clock::system(), Limits limits = {});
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
    Limits m_limits;

    mutable std::mutex m_mutex; // guards m_port, m_started, m_running
    int m_port = 0;
    bool m_started = false;
    bool m_running = false;

    std::shared_ptr<Outlet> m_outlet;
    std::unique_ptr<QThreadPool> m_quickPool;
    std::unique_ptr<QThreadPool> m_heavyPool;
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr; // lives on m_thread; deleted there at stop
};

} // namespace tavrik
