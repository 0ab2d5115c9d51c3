#include "api/LocalAPIServer.h"

#include "api/APIRequest.h"
#include "api/LiveStream.h"
#include "api/LocalAPIConfig.h"
#include "common/HeapRelease.h"
#include "common/Log.h"

#include <QSocketNotifier>
#include <QThread>
#include <QThreadPool>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

namespace tavrik {

namespace {
const QString kQueueLabel = QStringLiteral(TAVRIK_BUNDLE_ID ".api");
// Connections taken per wake-up of the listener, so a flood of them cannot
// keep the thread from the connections it already has.
constexpr int kAcceptsPerWakeUp = 64;
// How often deadlines are looked at while any connection is open: one timer for
// all of them, so a flood of connections costs no timer each.
constexpr std::chrono::milliseconds kSweepInterval{1'000};
constexpr qsizetype kLargeReply = 1024 * 1024;
constexpr int kHeavyNice = 10;

void closeDescriptor(int fd)
{
    while (::close(fd) < 0 && errno == EINTR) {}
}
} // namespace

struct LocalAPIServer::Worker : QObject {
    struct Connection {
        int fd = -1;
        QSocketNotifier* readable = nullptr;
        QSocketNotifier* writable = nullptr;
        APIRequestReader reader;
        bool dispatched = false; // one request per connection
        bool streaming = false;
        bool peerDone = false; // the peer shut down its sending side
        bool closeAfter = false; // close once `out` is written
        bool finished = false; // everything written and our side shut down
        QByteArray out;
        qsizetype written = 0; // of `out`
        std::optional<QUuid> subscription;
        TimerHandle keepAlive;
        std::optional<Clock::MonotonicTime> deadline; // closed when it passes
    };

    std::shared_ptr<const APIRouter> router;
    std::shared_ptr<Outlet> outlet;
    EventBus* bus = nullptr;
    Clock* clock = nullptr;
    Limits limits;
    QThreadPool* quickPool = nullptr;
    QThreadPool* heavyPool = nullptr;
    int listener = -1;
    int spare = -1; // given up for a moment when descriptors run out
    QSocketNotifier* listenerNotifier = nullptr;
    std::map<quint64, Connection> connections; // ids grow, so oldest first
    quint64 nextID = 1;
    TimerHandle sweeper; // while any connection is open
    std::vector<char> scratch = std::vector<char>(std::size_t(kReadChunk));

    bool listen(int port);
    void accept();
    void admit(int fd);
    void refuse(int fd);
    void read(quint64 id);
    void dispatch(quint64 id, APIRequest request);
    void serveStream(quint64 id, const std::set<EventBus::Kind>& kinds);
    void write(quint64 id, QByteArray bytes, bool closeAfter);
    void send(quint64 id);
    void sweep();
    void flush();
    void drop(quint64 id);
    void shutdown();
};

// How other threads reach the I/O thread. Writes wait in one list, and only
// the first write into an empty list posts an event, so a burst of frames to
// eight streams costs the publisher one post, not eight. `worker` is cleared
// at stop under the mutex, so nothing is posted to a deleted object; Qt
// discards events still queued for it when it is deleted.
struct LocalAPIServer::Outlet {
    struct Pending {
        quint64 id;
        QByteArray bytes;
        bool closeAfter;
        bool sweep; // time to look at the deadlines, instead of bytes
    };

    std::mutex mutex;
    Worker* worker = nullptr;
    std::vector<Pending> pending;
    bool flushPosted = false;

    void post(quint64 id, QByteArray bytes, bool closeAfter, bool sweep = false)
    {
        std::lock_guard lock(mutex);
        if (!worker)
            return;
        pending.push_back({id, std::move(bytes), closeAfter, sweep});
        if (flushPosted)
            return;
        flushPosted = true;
        Worker* target = worker;
        QMetaObject::invokeMethod(
            target, [target] { target->flush(); }, Qt::QueuedConnection);
    }

    std::vector<Pending> take()
    {
        std::lock_guard lock(mutex);
        flushPosted = false;
        return std::exchange(pending, {});
    }
};

void LocalAPIServer::Worker::flush()
{
    for (Outlet::Pending& item : outlet->take()) {
        if (item.sweep)
            sweep();
        else
            write(item.id, std::move(item.bytes), item.closeAfter);
    }
}

bool LocalAPIServer::Worker::listen(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // only the loopback is bound
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 || ::listen(fd, SOMAXCONN) < 0) {
        closeDescriptor(fd);
        return false;
    }
    listener = fd;
    spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    listenerNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    QObject::connect(listenerNotifier, &QSocketNotifier::activated, this, [this] { accept(); });
    return true;
}

void LocalAPIServer::Worker::accept()
{
    for (int i = 0; i < kAcceptsPerWakeUp && listener >= 0; ++i) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            admit(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if ((errno == EMFILE || errno == ENFILE) && spare >= 0) {
            // Out of descriptors (the rest of the application holds them):
            // the spare one lets the waiting connection be taken and closed,
            // rather than left to wake the listener again and again.
            closeDescriptor(spare);
            if (const int refused = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); refused >= 0)
                closeDescriptor(refused);
            spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            continue;
        }
        return; // EAGAIN: nothing more waiting
    }
}

void LocalAPIServer::Worker::admit(int fd)
{
    if (int(connections.size()) >= limits.maxConnections) {
        // The oldest connection that is not being served gives way to the
        // newcomer: one still short of its request, or one whose reply is all
        // written. Otherwise holding idle connections would lock everyone
        // out. Streams and requests being answered keep their place.
        const auto idle = std::find_if(connections.begin(), connections.end(),
                                       [](const auto& entry) { return !entry.second.dispatched || entry.second.finished; });
        if (idle == connections.end()) {
            refuse(fd);
            return;
        }
        drop(idle->first);
    }
    const quint64 id = nextID++;
    Connection& connection = connections[id];
    connection.fd = fd;
    connection.readable = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connection.writable = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, this);
    connection.writable->setEnabled(false);
    QObject::connect(connection.readable, &QSocketNotifier::activated, this, [this, id] { read(id); });
    QObject::connect(connection.writable, &QSocketNotifier::activated, this, [this, id] { send(id); });
    connection.deadline = clock->monotonicNow() + limits.requestDeadline;
    if (!sweeper.isActive()) {
        const std::weak_ptr<Outlet> weakOutlet = outlet;
        sweeper = clock->scheduleRepeating(kSweepInterval, [weakOutlet] {
            if (const auto target = weakOutlet.lock())
                target->post(0, {}, false, true);
        });
    }
}

void LocalAPIServer::Worker::refuse(int fd)
{
    // What the client may have sent already is read first: closing over unread
    // bytes would reset the connection and lose the reply.
    (void)::recv(fd, scratch.data(), scratch.size(), MSG_DONTWAIT);
    const QByteArray reply = APIResponse::error(QString::fromUtf8(kTooManyConnections), 503).httpData();
    (void)::send(fd, reply.constData(), std::size_t(reply.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    closeDescriptor(fd);
}

void LocalAPIServer::Worker::read(quint64 id)
{
    const auto it = connections.find(id);
    if (it == connections.end())
        return;
    Connection& connection = it->second;
    // One chunk per wake-up: the notifier fires again while more is waiting,
    // and other connections get their turn in between.
    const ssize_t count = ::recv(connection.fd, scratch.data(), scratch.size(), 0);
    if (count < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            drop(id);
        return;
    }
    if (count == 0) {
        // The peer will send nothing more. A whole request is still answered;
        // an unfinished one never will be, and a stream's client has gone.
        connection.peerDone = true;
        connection.readable->setEnabled(false);
        if (!connection.dispatched || connection.streaming || connection.finished)
            drop(id);
        return;
    }
    if (connection.dispatched)
        return; // a stream's client, or bytes after the request: read and ignored
    if (connection.reader.size() + count > kMaxRequestBytes) {
        connection.dispatched = true;
        connection.reader = {};
        write(id, APIResponse::error(QStringLiteral("Request too large."), 400).httpData(), true);
        return;
    }
    if (auto request = connection.reader.feed(QByteArrayView(scratch.data(), qsizetype(count)))) {
        connection.dispatched = true;
        connection.reader = {};
        connection.deadline.reset(); // the route takes the time it needs
        dispatch(id, std::move(*request));
    }
}

void LocalAPIServer::Worker::dispatch(quint64 id, APIRequest request)
{
    if (request.method == u"GET" && request.path == u"/v1/stream") {
        if (!router->isAuthorized(request)) {
            write(id, APIResponse::error(APIRouter::kUnauthorized, 401).httpData(), true);
            return;
        }
        const auto types = request.query.constFind(QStringLiteral("types"));
        serveStream(id, LiveStream::parseKinds(types == request.query.cend() ? std::nullopt : std::optional<QString>(*types)));
        return;
    }
    const bool heavy = APIRouter::isHeavy(request);
    // The task keeps the router and the outlet, not the server: a reply that
    // finishes after stop is dropped at the outlet.
    (heavy ? heavyPool : quickPool)->start([router = router, outlet = outlet, id, heavy, request = std::move(request)] {
        if (heavy) {
            // A statement running into its deadline burns a core for seconds;
            // the heavy lane's threads yield the processor to the quick ones.
            static thread_local const bool lowered = ::setpriority(PRIO_PROCESS, id_t(::gettid()), kHeavyNice) == 0;
            (void)lowered;
        }
        APIResponse reply = router->route(request);
        // The body goes as it is: a large one is not copied behind its head.
        outlet->post(id, reply.httpHead(), false);
        outlet->post(id, std::move(reply.body), true);
    });
}

void LocalAPIServer::Worker::serveStream(quint64 id, const std::set<EventBus::Kind>& kinds)
{
    Connection& connection = connections.at(id);
    const std::weak_ptr<Outlet> weakOutlet = outlet;
    const auto subscription = bus->subscribe(kinds, [weakOutlet, id](const QByteArray& frame) {
        if (const auto target = weakOutlet.lock())
            target->post(id, frame, false);
    });
    if (!subscription) {
        write(id, LiveStream::refusal(), true);
        return;
    }
    connection.streaming = true;
    connection.subscription = subscription;
    // Written here, on the I/O thread, before any frame posted by the bus can
    // be handled: the opening always comes first.
    write(id, LiveStream::opening(kinds), false);
    connection.keepAlive = clock->scheduleRepeating(LiveStream::kKeepAliveInterval, [weakOutlet, id] {
        if (const auto target = weakOutlet.lock())
            target->post(id, LiveStream::keepAlive(), false);
    });
}

void LocalAPIServer::Worker::write(quint64 id, QByteArray bytes, bool closeAfter)
{
    const auto it = connections.find(id);
    if (it == connections.end())
        return;
    Connection& connection = it->second;
    if (connection.closeAfter)
        return; // the connection's last bytes are queued already
    if (connection.streaming && connection.out.size() - connection.written > LiveStream::kMaxPendingBytes) {
        drop(id);
        return;
    }
    if (connection.written == connection.out.size()) {
        connection.out = std::move(bytes); // no copy of a large reply
        connection.written = 0;
    } else {
        connection.out.append(bytes);
    }
    if (closeAfter) {
        connection.closeAfter = true;
        connection.deadline = clock->monotonicNow() + limits.replyDeadline;
    }
    send(id);
}

void LocalAPIServer::Worker::send(quint64 id)
{
    const auto it = connections.find(id);
    if (it == connections.end())
        return;
    Connection& connection = it->second;
    while (connection.written < connection.out.size()) {
        const ssize_t count = ::send(connection.fd, connection.out.constData() + connection.written,
                                     std::size_t(connection.out.size() - connection.written), MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                connection.writable->setEnabled(true);
                return;
            }
            drop(id);
            return;
        }
        connection.written += count;
    }
    connection.writable->setEnabled(false);
    const bool large = connection.out.size() >= kLargeReply;
    connection.out = QByteArray(); // a sent reply is not kept
    connection.written = 0;
    // Freed memory of a large reply (and the route threads' working copies)
    // otherwise stays with the allocator's per-thread arenas.
    if (large)
        HeapRelease::trim();
    if (!connection.closeAfter || connection.finished)
        return;
    // Our side is shut down and the peer's end awaited (bounded by the reply
    // deadline), so the reply is not lost to a reset over bytes still unread.
    connection.finished = true;
    ::shutdown(connection.fd, SHUT_WR);
    if (connection.peerDone)
        drop(id);
}

void LocalAPIServer::Worker::sweep()
{
    const Clock::MonotonicTime now = clock->monotonicNow();
    std::vector<quint64> expired;
    for (const auto& [id, connection] : connections) {
        if (connection.deadline && *connection.deadline <= now)
            expired.push_back(id);
    }
    for (const quint64 id : expired)
        drop(id);
}

void LocalAPIServer::Worker::drop(quint64 id)
{
    const auto it = connections.find(id);
    if (it == connections.end())
        return;
    Connection connection = std::move(it->second);
    connections.erase(it);
    if (connection.subscription)
        bus->unsubscribe(*connection.subscription);
    connection.keepAlive.cancel();
    // Disabled before the descriptor closes, so a reused number is never
    // watched by a stale notifier; deleted later, as one may be signalling.
    for (QSocketNotifier* notifier : {connection.readable, connection.writable}) {
        notifier->setEnabled(false);
        notifier->disconnect(this);
        notifier->deleteLater();
    }
    closeDescriptor(connection.fd);
    if (connections.empty())
        sweeper.cancel();
}

void LocalAPIServer::Worker::shutdown()
{
    if (listenerNotifier) {
        listenerNotifier->setEnabled(false);
        delete listenerNotifier;
        listenerNotifier = nullptr;
    }
    if (listener >= 0) {
        closeDescriptor(listener);
        listener = -1;
    }
    if (spare >= 0) {
        closeDescriptor(spare);
        spare = -1;
    }
    while (!connections.empty())
        drop(connections.begin()->first);
}

LocalAPIServer::LocalAPIServer(std::shared_ptr<const APIRouter> router, QString dataFolder, EventBus& bus, Clock& clock, Limits limits)
    : m_router(std::move(router))
    , m_dataFolder(std::move(dataFolder))
    , m_bus(bus)
    , m_clock(clock)
    , m_limits(limits)
    , m_outlet(std::make_shared<Outlet>())
    , m_quickPool(std::make_unique<QThreadPool>())
    , m_heavyPool(std::make_unique<QThreadPool>())
{
    m_quickPool->setMaxThreadCount(std::max(1, m_limits.quickThreads));
    m_heavyPool->setMaxThreadCount(std::max(1, m_limits.heavyThreads));
}

LocalAPIServer::~LocalAPIServer()
{
    stop();
    m_quickPool->waitForDone();
    m_heavyPool->waitForDone();
}

void LocalAPIServer::start(int preferredPort)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_started)
            throw StartError("The local API server was started before.");
        m_started = true;
    }
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(kQueueLabel.section(u'.', -1));
    auto* worker = new Worker;
    worker->router = m_router;
    worker->outlet = m_outlet;
    worker->bus = &m_bus;
    worker->clock = &m_clock;
    worker->limits = m_limits;
    worker->quickPool = m_quickPool.get();
    worker->heavyPool = m_heavyPool.get();
    worker->moveToThread(m_thread.get());
    m_worker = worker;
    {
        std::lock_guard lock(m_outlet->mutex);
        m_outlet->worker = worker;
    }
    m_thread->start();

    for (int i = 0; i < kPortsTried; ++i) {
        const int candidate = preferredPort + i;
        if (candidate < 1 || candidate > 65535)
            break;
        bool listening = false;
        QMetaObject::invokeMethod(
            worker, [&] { listening = worker->listen(candidate); }, Qt::BlockingQueuedConnection);
        if (!listening)
            continue;
        try {
            LocalAPIConfig::write(m_dataFolder, candidate, m_router->token());
        } catch (const LocalAPIConfig::WriteError& error) {
            stop();
            throw StartError(error.what());
        }
        {
            std::lock_guard lock(m_mutex);
            m_port = candidate;
            m_running = true;
        }
        qCInfo(lcApp, "Local API listening on 127.0.0.1:%d", candidate);
        return;
    }
    stop();
    throw StartError("Could not open a port on 127.0.0.1.");
}

void LocalAPIServer::stop()
{
    int port = 0;
    bool wasRunning = false;
    {
        std::lock_guard lock(m_mutex);
        port = m_port;
        wasRunning = m_running;
        m_port = 0;
        m_running = false;
    }
    Worker* worker = nullptr;
    {
        std::lock_guard lock(m_outlet->mutex);
        worker = m_outlet->worker;
        m_outlet->worker = nullptr;
    }
    if (worker) {
        QMetaObject::invokeMethod(
            worker, [worker] { worker->shutdown(); }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        // The thread has ended, so its objects may go from here.
        delete worker;
        m_worker = nullptr;
    }
    if (port != 0)
        LocalAPIConfig::removeIfOwned(m_dataFolder, port, m_router->token());
    if (wasRunning)
        qCInfo(lcApp, "Local API stopped");
}

int LocalAPIServer::port() const
{
    std::lock_guard lock(m_mutex);
    return m_port;
}

} // namespace tavrik
