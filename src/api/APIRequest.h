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

// Gathers one request from the chunks a connection delivers. The head is
// looked for only in the new bytes and decoded once, so a client that
// drips its body (or its head) one byte at a time costs only its own
// bytes. Gives the same request as APIRequest::parse over all bytes so far.
class APIRequestReader {
public:
    std::optional<APIRequest> feed(QByteArrayView chunk);
    // Every byte fed so far.
    qint64 size() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
    qsizetype m_scanned = 0;
    qsizetype m_bodyStart = -1;
    qint64 m_bodyLength = 0;
    std::optional<APIRequest> m_head; // nothing after a malformed head
};

} // namespace tavrik
