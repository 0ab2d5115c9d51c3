#include "support/HttpsTestServer.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <future>

namespace tavrik::test {

namespace {

QString g_skipReason;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Parses one complete request from the front of `buffer`; nothing while
// more bytes are needed.
std::optional<HttpsTestServer::Request> takeRequest(QByteArray& buffer)
{
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return std::nullopt;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    HttpsTestServer::Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
        return std::nullopt;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    return request;
}

} // namespace

class HttpsTestServer::Worker : public QObject {
public:
    explicit Worker(HttpsTestServer& owner)
        : m_owner(owner)
    {
    }

    // Runs on the server thread.
    quint16 listen(const QSslConfiguration* tls, quint16 port)
    {
        if (tls) {
            auto* server = new QSslServer(this);
            server->setSslConfiguration(*tls);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &Worker::accept);
        return m_server->listen(QHostAddress::LocalHost, port) ? m_server->serverPort() : 0;
    }

    void resumeAll()
    {
        const auto paused = std::exchange(m_paused, {});
        for (const auto& [socket, rest] : paused) {
            if (socket) {
                socket->write(rest);
                socket->disconnectFromHost();
            }
        }
    }

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (std::optional<Request> request = takeRequest(*buffer))
                    answer(socket, *request);
            });
        }
    }

    void answer(QTcpSocket* socket, const Request& request)
    {
        {
            std::lock_guard lock(m_owner.m_mutex);
            m_owner.m_requests.append(request);
        }
        const Response response = m_owner.m_handler(request);
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        bool hasLength = false;
        for (const auto& [name, value] : response.headers) {
            head += name + ": " + value + "\r\n";
            hasLength = hasLength || name.toLower() == "content-length";
        }
        if (!hasLength)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (response.pauseAfter && *response.pauseAfter < response.body.size()) {
            socket->write(head + response.body.left(*response.pauseAfter));
            m_paused.append({QPointer<QTcpSocket>(socket), response.body.mid(*response.pauseAfter)});
            return;
        }
        socket->write(head + response.body);
        socket->disconnectFromHost();
    }

    HttpsTestServer& m_owner;
    QTcpServer* m_server = nullptr;
    QList<std::pair<QPointer<QTcpSocket>, QByteArray>> m_paused;
};

std::unique_ptr<HttpsTestServer> HttpsTestServer::start(Handler handler, Options options)
{
    std::unique_ptr<HttpsTestServer> server(new HttpsTestServer);
    server->m_handler = std::move(handler);
    server->m_tls = options.tls;

    std::optional<QSslConfiguration> tls;
    if (options.tls) {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty() || !QSslSocket::supportsSsl()) {
            g_skipReason = QStringLiteral("needs the openssl tool and TLS support in Qt");
            return nullptr;
        }
        const QString key = server->m_folder.filePath(QStringLiteral("key.pem"));
        server->m_caFile = server->m_folder.filePath(QStringLiteral("cert.pem"));
        QString subjectAltName = QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost");
        for (const QString& name : options.hostNames)
            subjectAltName += QStringLiteral(",DNS:") + name;
        QProcess make;
        make.start(openssl,
                   {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                    QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                    QStringLiteral("-keyout"), key, QStringLiteral("-out"), server->m_caFile, QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), subjectAltName,
                    QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE")});
        if (!make.waitForFinished(30'000) || make.exitCode() != 0) {
            g_skipReason =
                QStringLiteral("openssl could not make a test certificate: ") + QString::fromLocal8Bit(make.readAllStandardError());
            return nullptr;
        }
        QFile keyFile(key);
        QFile certFile(server->m_caFile);
        if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) {
            g_skipReason = QStringLiteral("the test certificate could not be read");
            return nullptr;
        }
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(certFile.readAll()));
        configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls = configuration;
    }

    server->m_thread = new QThread;
    server->m_thread->setObjectName(QStringLiteral("https-test-server"));
    server->m_worker = new Worker(*server);
    server->m_worker->moveToThread(server->m_thread);
    server->m_thread->start();
    std::promise<quint16> port;
    QMetaObject::invokeMethod(server->m_worker, [&] { port.set_value(server->m_worker->listen(tls ? &*tls : nullptr, options.port)); });
    server->m_port = port.get_future().get();
    if (server->m_port == 0) {
        g_skipReason = options.port == 0 ? QStringLiteral("the test server could not listen on 127.0.0.1")
                                         : QStringLiteral("port %1 on 127.0.0.1 is taken").arg(options.port);
        return nullptr;
    }
    return server;
}

QString HttpsTestServer::skipReason()
{
    return g_skipReason;
}

HttpsTestServer::~HttpsTestServer()
{
    if (!m_thread)
        return;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { delete worker; });
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

QUrl HttpsTestServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(m_port).arg(path));
}

QList<HttpsTestServer::Request> HttpsTestServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void HttpsTestServer::resume()
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->resumeAll(); });
}

} // namespace tavrik::test
