#pragma once

#include "common/Cancellation.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>

namespace tavrik {

// One model file fetched with a GET over HTTPS into a new file, hashed with
// SHA-256 as it arrives. Blocking; run it on a worker thread.
//
// Redirects are followed by hand, at most five, and only to URLs that
// `allowRedirect` accepts; a refused redirect's own status is the answer.
// Only a 200 body is written; other bodies are dropped. A body longer than
// `maximumBytes` is cut off there, so a wrong server cannot fill the disk.
// The destination is created exclusively and never through a symbolic link;
// whatever the end, the caller owns (and removes) it.
class ModelDownload {
public:
    struct Request {
        QUrl url;
        QString destination;
        std::int64_t maximumBytes = 0;
        QByteArray userAgent;
        QByteArray caFile; // empty: the system's CA store
        std::function<bool(const QUrl&)> allowRedirect;
        Cancellation cancellation;
        // Bytes written so far; called on the worker thread.
        std::function<void(std::int64_t)> progress;
    };

    struct Result {
        // What went wrong on the way, as far as a person can act on it.
        enum class Transport {
            none,
            noConnection, // the name did not resolve or nobody answered
            timedOut,
            insecure, // no trusted TLS connection
            brokenOff, // the connection dropped part-way
            notHttps, // the address is not an https one
            other,
        };
        enum class End {
            complete, // a 200 body, whole or cut off at maximumBytes + 1
            status, // the server's final answer was not 200
            transportError,
            saveError, // the destination could not be written
            cancelled,
        };
        End end = End::transportError;
        int status = 0;
        Transport transport = Transport::none; // transportError only
        // transportError: libcurl's own words ("Could not resolve host: …"),
        // kept as the detail; saveError: the reason as a person reads it.
        QString error;
        std::int64_t size = 0;
        QString sha256; // complete only: 64 lowercase hexadecimal characters
    };

    static Result fetch(const Request& request);

    // The sentence a person reads for a transport failure: words rather than
    // libcurl's, whole, with what to do about it.
    static QString sentence(Result::Transport transport);
    // libcurl's code as one of the kinds above.
    static Result::Transport transportOf(int curlCode);
};

} // namespace tavrik
