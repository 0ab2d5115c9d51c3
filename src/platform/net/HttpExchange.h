#pragma once

#include "common/Cancellation.h"
#include "common/SecureBytes.h"
#include "common/UserFacingError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace tavrik {

// The one HTTP exchange over libcurl (model back ends, outside apps, crash reports).
// Blocking; any thread, each call with its own handle and a fresh connection that is
// closed after it, so nothing (cookies, connections, TLS sessions, credentials)
// outlives it. TLS is always verified.
// A redirect is never followed here: its 3xx is the answer, with the target in
// `redirectTarget`, and the caller decides whether the target may see the request.
// No proxy from the environment, no .netrc, only the schemes the request allows.
class HttpExchange {
public:
    // The request could not be completed: no connection, a time-out, a bad certificate.
    class TransportError : public std::exception, public UserFacingError {
    public:
        explicit TransportError(int curlCode);
        int curlCode() const { return m_curlCode; }
        const char* what() const noexcept override;
        QString sentence() const override;

    private:
        int m_curlCode;
    };

    // The two ends of the connection, once it is open and before anything is sent.
    struct Connection {
        QString peerAddress;
        int peerPort = 0;
        QString localAddress;
        int localPort = 0;
    };

    struct Request {
        QByteArray method = "GET"; // GET, POST, PATCH, PUT or DELETE
        QUrl url;
        QList<QByteArray> headers; // "Name: value"
        // A header that carries a credential; kept out of QByteArray copies.
        SecureBytes secretHeader;
        QByteArray body; // sent with POST, and with PATCH, PUT and DELETE when not empty
        // A PUT body streamed from this open file (instead of `body`): `bodySize`
        // bytes from offset 0, read in chunks with pread, so memory stays flat and
        // a request sent again starts from the beginning. The caller owns it.
        int bodyDescriptor = -1;
        qint64 bodySize = 0;
        // Bytes of the body sent so far and the total, on the sending thread,
        // whenever more went out.
        std::function<void(qint64 sent, qint64 total)> uploadProgress;
        std::chrono::seconds timeout{20};
        QByteArray protocols = "https"; // libcurl's list, e.g. "http" or "https"
        QByteArray caFile; // empty: the system's CA store
        // libcurl CONNECT_TO entries ("host:port:connect-host:connect-port"): the
        // name stays in the URL, the Host header and the certificate check.
        QList<QByteArray> connectTo;
        // Checked while the exchange runs (at least once a second); once set,
        // perform() stops the transfer and throws CancelledError.
        Cancellation cancel;
        // Runs on the open connection before the request is written; whatever it throws
        // aborts the exchange and reaches the caller of perform() unchanged.
        std::function<void(const Connection&)> beforeSend;
    };

    struct Response {
        int status = 0;
        QByteArray body;
        std::optional<QUrl> redirectTarget; // absolute, set for a 3xx with a Location
    };

    // Largest body read; a longer one ends the exchange with a TransportError.
    static constexpr qsizetype kMaxBodyBytes = 32 * 1024 * 1024;

    static Response perform(const Request& request);
};

} // namespace tavrik
