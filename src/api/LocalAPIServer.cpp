#include "api/LocalAPIServer.h"

#include "api/APIRequest.h"
#include "api/LiveStream.h"
#include "api/LocalAPIConfig.h"
#include "common/Log.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>

#include <map>

namespace tavrik {

namespace {
const QString kQueueLabel = QStringLiteral(TAVRIK_BUNDLE_ID ".api");
}

struct LocalAPIServer::Worker : QObject {
    struct Connection {
        QTcpSocket* socket = nullptr;
        QByteArray buffer;
        bool dispatched = false; // one request per connection
        bool streaming = false;
        std::optional<QUuid> subscription;
        TimerHandle keepAlive;
    };

    std::shared_ptr<const APIRouter> router;
    std::shared_ptr<Outlet> outlet;
    EventBus* bus = nullptr;
    Clock* clock = nullptr;
    QThreadPool* pool = nullptr;
    QTcpServer* server = nullptr;
    std::map<quint64, Connection> connections;
    quint64 nextID = 1;

    bool listen(int port);
    void accept();
    void read(quint64 id);
    void dispatch(quint64 id, APIRequest request);
    void serveStream(quint64 id, const std::set<EventBus::Kind>& kinds);
    void write(quint64 id, const QByteArray& bytes, bool closeAfter);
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
    };

    std::mutex mutex;
    Worker* worker = nullptr;
    std::vector<Pending> pending;
    bool flushPosted = false;

    void post(quint64 id, QByteArray bytes, bool closeAfter)
    {
        std::lock_guard lock(mutex);
        if (!worker)
            return;
        pending.push_back({id, std::move(bytes), closeAfter});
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
    for (Outlet::Pending& item : outlet->take())
        write(item.id, item.bytes, item.closeAfter);
}

bool LocalAPIServer::Worker::listen(int port)
{
    server = new QTcpServer(this);
    // Qt sets SO_REUSEADDR on listening sockets; only the loopback is bound.
    if (!server->listen(QHostAddress(QHostAddress::LocalHost), quint16(port))) {
        delete server;
        server = nullptr;
        return false;
    }
    QObject::connect(server, &QTcpServer::newConnection, this, [this] { accept(); });
    return true;
}

void LocalAPIServer::Worker::accept()
{
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        const quint64 id = nextID++;
        socket->setParent(this);
        socket->setReadBufferSize(0);
        connections[id].socket = socket;
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, id] { read(id); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, id] { drop(id); });
        QObject::connect(socket, &QTcpSocket::errorOccurred, this, [this, id](QAbstractSocket::SocketError error) {
            // The peer closing its side is reported as an error too; the
            // pending bytes were read already.
            if (error != QAbstractSocket::RemoteHostClosedError)
                drop(id);
        });
        if (socket->bytesAvailable() > 0)
            read(id);
    }
}

void LocalAPIServer::Worker::read(quint64 id)
{
    const auto it = connections.find(id);
    if (it == connections.end())
        return;
    Connection& connection = it->second;
    if (connection.dispatched) {
        // A live stream's client may send more; it is read and ignored.
        while (connection.socket->bytesAvailable() > 0)
            connection.socket->read(connection.streaming ? LiveStream::kReadChunk : kReadChunk);
        return;
    }
    while (connection.socket->bytesAvailable() > 0) {
        connection.buffer += connection.socket->read(kReadChunk);
        if (connection.buffer.size() > kMaxRequestBytes) {
            connection.dispatched = true;
            connection.buffer.clear();
            write(id, APIResponse::error(QStringLiteral("Request too large."), 400).httpData(), true);
            return;
        }
        if (auto request = APIRequest::parse(connection.buffer)) {
            connection.dispatched = true;
            connection.buffer.clear();
            dispatch(id, std::move(*request));
            return;
        }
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
    // The task keeps the router and the outlet, not the server: a reply that
    // finishes after stop is dropped at the outlet.
    pool->start([router = router, outlet = outlet, id, request = std::move(request)] {
        outlet->post(id, router->route(request).httpData(), true);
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
    connection.socket->write(LiveStream::opening(kinds));
    connection.keepAlive = clock->scheduleRepeating(LiveStream::kKeepAliveInterval, [weakOutlet, id] {
        if (const auto target = weakOutlet.lock())
            target->post(id, LiveStream::keepAlive(), false);
    });
}

void LocalAPIServer::Worker::write(quint64 id, const QByteArray& bytes, bool closeAfter)
{
    const auto it = connections.find(id);
    if (it == connections.end())
        return;
    QTcpSocket* socket = it->second.socket;
    if (socket->state() != QAbstractSocket::ConnectedState) {
        drop(id);
        return;
    }
    if (it->second.streaming && socket->bytesToWrite() > LiveStream::kMaxPendingBytes) {
        drop(id);
        return;
    }
    socket->write(bytes);
    if (closeAfter)
        socket->disconnectFromHost(); // after the pending bytes are written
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
    connection.socket->disconnect(this);
    connection.socket->abort();
    connection.socket->deleteLater();
}

void LocalAPIServer::Worker::shutdown()
{
    if (server) {
        server->close();
        delete server;
        server = nullptr;
    }
    while (!connections.empty())
        drop(connections.begin()->first);
}

LocalAPIServer::LocalAPIServer(std::shared_ptr<const APIRouter> router, QString dataFolder, EventBus& bus, Clock& clock)
    : m_router(std::move(router))
    , m_dataFolder(std::move(dataFolder))
    , m_bus(bus)
    , m_clock(clock)
    , m_outlet(std::make_shared<Outlet>())
    , m_pool(std::make_unique<QThreadPool>())
{
    // Room beside screen waits, which hold a thread for up to two minutes.
    m_pool->setMaxThreadCount(std::max(16, QThread::idealThreadCount()));
}

LocalAPIServer::~LocalAPIServer()
{
    stop();
    m_pool->waitForDone();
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
    worker->pool = m_pool.get();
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
