#include "api/APIRequest.h"

#include "common/Text.h"

#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <charconv>

namespace tavrik {

namespace {

QString decodePercent(QByteArrayView raw)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(raw.toByteArray()));
}

// Digits with an optional sign and nothing else; nothing when it does not fit.
std::optional<qint64> decimal(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    if (first != last && *first == '+')
        ++first;
    if (first == last)
        return std::nullopt;
    qint64 value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last)
        return std::nullopt;
    return value;
}

void readQuery(QByteArrayView raw, QMap<QString, QString>& query)
{
    for (const QByteArrayView item : QByteArray(raw.toByteArray()).split('&')) {
        if (item.isEmpty())
            continue;
        const qsizetype eq = item.indexOf('=');
        // A plus sign stays a plus sign: only percent escapes are decoded.
        if (eq < 0)
            query.insert(decodePercent(item), QString());
        else
            query.insert(decodePercent(item.first(eq)), decodePercent(item.sliced(eq + 1)));
    }
}

} // namespace

namespace {

// The request line and headers (without the blank line). Nothing for a head
// that is not UTF-8, a request line of fewer than two words or a negative
// Content-Length; `contentLength` is 0 without the header.
std::optional<APIRequest> parseHead(QByteArrayView bytes, qint64& contentLength)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString head = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;

    const QStringList lines = head.split(QStringLiteral("\r\n"));
    const QStringList requestLine = lines.front().split(u' ', Qt::SkipEmptyParts);
    if (requestLine.size() < 2)
        return std::nullopt;

    APIRequest request;
    request.method = requestLine[0];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        request.headers.insert(trimmedSpacesAndTabs(QStringView(line).first(colon)).toString().toLower(),
                               trimmedSpacesAndTabs(QStringView(line).sliced(colon + 1)).toString());
    }

    contentLength = 0;
    if (const auto it = request.headers.constFind(QStringLiteral("content-length")); it != request.headers.cend()) {
        // A negative length would never describe a body: such a request never
        // completes (the client ends it, or the size cap or deadline does).
        if (const auto value = decimal(*it)) {
            if (*value < 0)
                return std::nullopt;
            contentLength = *value;
        }
    }

    const QString target = requestLine[1];
    QByteArray pathAndQuery;
    if (target.startsWith(u'/')) {
        pathAndQuery = target.toUtf8();
    } else {
        const QUrl url(target, QUrl::StrictMode);
        if (!url.isValid()) {
            request.path = target;
            request.rawPath = target;
            return request;
        }
        pathAndQuery = url.path(QUrl::FullyEncoded).toUtf8();
        if (url.hasQuery())
            pathAndQuery += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    }
    if (const qsizetype hash = pathAndQuery.indexOf('#'); hash >= 0)
        pathAndQuery.truncate(hash);
    const qsizetype question = pathAndQuery.indexOf('?');
    const QByteArrayView rawPath = question < 0 ? QByteArrayView(pathAndQuery) : QByteArrayView(pathAndQuery).first(question);
    if (question >= 0)
        readQuery(QByteArrayView(pathAndQuery).sliced(question + 1), request.query);
    request.rawPath = QString::fromUtf8(rawPath);
    request.path = decodePercent(rawPath);
    return request;
}

} // namespace

std::optional<APIRequest> APIRequest::parse(const QByteArray& bytes)
{
    APIRequestReader reader;
    return reader.feed(bytes);
}

std::optional<APIRequest> APIRequestReader::feed(QByteArrayView chunk)
{
    m_buffer.append(chunk);
    if (m_bodyStart < 0) {
        // The blank line may straddle the previous chunk's end.
        const qsizetype from = std::max<qsizetype>(0, m_scanned - 3);
        m_scanned = m_buffer.size();
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n", from);
        if (headEnd < 0)
            return std::nullopt;
        m_bodyStart = headEnd + 4;
        m_head = parseHead(QByteArrayView(m_buffer).first(headEnd), m_bodyLength);
    }
    if (!m_head || m_buffer.size() - m_bodyStart < m_bodyLength)
        return std::nullopt;
    APIRequest request = std::move(*m_head);
    m_head.reset();
    request.body = m_buffer.mid(m_bodyStart, qsizetype(m_bodyLength));
    return request;
}

QStringList APIRequest::pathComponents() const
{
    QStringList components;
    for (const QString& piece : rawPath.split(u'/', Qt::SkipEmptyParts))
        components.append(decodePercent(piece.toUtf8()));
    return components;
}

} // namespace tavrik
