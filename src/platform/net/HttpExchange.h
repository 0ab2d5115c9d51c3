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
        QByteArray method = "GET"; // GET or POST
        QUrl url;
        QList<QByteArray> headers; // "Name: value"
        // A header that carries a credential; kept out of QByteArray copies.
        SecureBytes secretHeader;
        QByteArray body; // sent with POST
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
