#include "LoopbackHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

namespace tavrik::test {

namespace {

// A complete request in `buffer`: the head and as many body bytes as it announces.
std::optional<LoopbackHttpServer::Received> parseRequest(const QByteArray& buffer)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    const QByteArray head = buffer.first(headEnd);
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() < 2)
        return std::nullopt;
    qsizetype length = 0;
    for (const QByteArray& line : lines) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    if (buffer.size() < headEnd + 4 + length)
        return std::nullopt;
    return LoopbackHttpServer::Received{requestLine[0], requestLine[1], head, buffer.mid(headEnd + 4, length)};
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    m_context.moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        &m_context, [this] { serve(); }, Qt::BlockingQueuedConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    QMetaObject::invokeMethod(
        &m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void LoopbackHttpServer::answer(const QByteArray& path, Reply reply)
{
    const std::lock_guard lock(m_mutex);
    m_replies.insert(path, std::move(reply));
}

std::vector<LoopbackHttpServer::Received> LoopbackHttpServer::received() const
{
    const std::lock_guard lock(m_mutex);
    return m_received;
}

int LoopbackHttpServer::connections() const
{
    const std::lock_guard lock(m_mutex);
    return m_connections;
}

std::optional<LoopbackHttpServer::Reply> LoopbackHttpServer::replyFor(const QByteArray& path) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_replies.constFind(path);
    return found == m_replies.cend() ? std::nullopt : std::optional(*found);
}

void LoopbackHttpServer::serve()
{
    m_server = new QTcpServer;
    m_server->listen(QHostAddress::LocalHost, 0);
    m_port = m_server->serverPort();
    QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            {
                const std::lock_guard lock(m_mutex);
                ++m_connections;
            }
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const std::optional<Received> request = parseRequest(*buffer);
                if (!request)
                    return;
                buffer->clear();
                {
                    const std::lock_guard lock(m_mutex);
                    m_received.push_back(*request);
                }
                const Reply reply = replyFor(request->path).value_or(Reply{404, "{\"error\":\"not found\"}"});
                socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: application/json\r\n"
                              + "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body);
                socket->disconnectFromHost();
            });
        }
    });
}

} // namespace tavrik::test
