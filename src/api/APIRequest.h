#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace tavrik {

// One request of the local API: a small subset of HTTP/1.1, one request per
// connection, body length from Content-Length only (no chunked bodies).
struct APIRequest {
    QString method; // as sent, case kept
    QString path; // the target's path, percent-decoded
    QString rawPath; // the same path as sent, for splitting before decoding
    QMap<QString, QString> query; // percent-decoded; a later item replaces an earlier one
    QMap<QString, QString> headers; // names trimmed and lower-cased, values trimmed
    QByteArray body;

    // Nothing while the bytes do not hold a complete, well-formed request: no
    // blank line yet, a head that is not UTF-8, a request line of fewer than
    // two words, a body shorter than Content-Length, or a negative
    // Content-Length (which never completes). Never throws.
    static std::optional<APIRequest> parse(const QByteArray& bytes);

    // The path split at "/" (empty pieces dropped) and only then each piece
    // percent-decoded, so an encoded "/" stays inside its piece and cannot
    // reach another route.
    QStringList pathComponents() const;
};

} // namespace tavrik
