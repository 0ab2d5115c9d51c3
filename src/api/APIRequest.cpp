#include "api/APIRequest.h"

#include "common/Text.h"

#include <QStringDecoder>
#include <QUrl>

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

std::optional<APIRequest> APIRequest::parse(const QByteArray& bytes)
{
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString head = decoder.decode(QByteArrayView(bytes).first(headEnd));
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

    qint64 contentLength = 0;
    if (const auto it = request.headers.constFind(QStringLiteral("content-length")); it != request.headers.cend()) {
        // A negative length would never describe a body: such a request never
        // completes (the client ends it, or the size cap does).
        if (const auto value = decimal(*it)) {
            if (*value < 0)
                return std::nullopt;
            contentLength = *value;
        }
    }
    const qsizetype bodyStart = headEnd + 4;
    if (bytes.size() - bodyStart < contentLength)
        return std::nullopt;
    request.body = bytes.mid(bodyStart, qsizetype(contentLength));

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

QStringList APIRequest::pathComponents() const
{
    QStringList components;
    for (const QString& piece : rawPath.split(u'/', Qt::SkipEmptyParts))
        components.append(decodePercent(piece.toUtf8()));
    return components;
}

} // namespace tavrik
