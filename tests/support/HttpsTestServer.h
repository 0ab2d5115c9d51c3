#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace tavrik::test {

// A small HTTP/1.1 server on 127.0.0.1 for clients that speak HTTPS: a
// throw-away self-signed certificate for 127.0.0.1 and localhost (its file is
// the CA a client trusts), one request per connection, answered by a handler
// on the server's own thread so blocking clients can call it from the test's
// thread. Without TLS it speaks plain HTTP (for "redirected to http" cases).
class HttpsTestServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path; // with the query
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Response {
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Sends this many bytes of the body, then waits for resume() (or the
        // client going away) before the rest.
        std::optional<qint64> pauseAfter{};
    };
    using Handler = std::function<Response(const Request&)>;

    struct Options {
        bool tls = true;
        // 0: any free port. A fixed one stands in for a server whose clients
        // cannot be pointed elsewhere.
        quint16 port = 0;
        // More names the certificate is good for, so a client that reaches
        // the server through CONNECT_TO can keep a service's real host name.
        QStringList hostNames{};
    };

    // Nothing when the certificate could not be made (no openssl tool) or
    // the server did not start; skipReason() says why.
    static std::unique_ptr<HttpsTestServer> start(Handler handler, Options options);
    static std::unique_ptr<HttpsTestServer> start(Handler handler) { return start(std::move(handler), Options{}); }
    static QString skipReason();
    ~HttpsTestServer();

    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    quint16 port() const { return m_port; }
    // "https://127.0.0.1:<port>" + path (http without TLS).
    QUrl url(const QString& path = QStringLiteral("/")) const;
    // The PEM certificate a client trusts; empty without TLS.
    QString caFile() const { return m_caFile; }

    QList<Request> requests() const;
    void resume();

private:
    HttpsTestServer() = default;
    class Worker;

    Handler m_handler;
    bool m_tls = true;
    quint16 m_port = 0;
    QString m_caFile;
    QTemporaryDir m_folder;
    QThread* m_thread = nullptr;
    Worker* m_worker = nullptr;
    mutable std::mutex m_mutex;
    QList<Request> m_requests;
};

} // namespace tavrik::test
