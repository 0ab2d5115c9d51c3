#include "connectors/ConnectorRequests.h"

#include "common/Json.h"
#include "common/Text.h"
#include "platform/net/HttpExchange.h"

#include <QRegularExpression>

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace tavrik::connectors {

namespace {

constexpr int kMaxRedirects = 10;
constexpr qsizetype kNotionPieceLength = 1900;
constexpr qsizetype kNotionMaxPieces = 100;

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F') || (u >= 0xFF10 && u <= 0xFF19)
        || (u >= 0xFF21 && u <= 0xFF26) || (u >= 0xFF41 && u <= 0xFF46);
}

bool isLinearIdentifier(QStringView identifier)
{
    const QList<QStringView> pieces = identifier.split(u'-', Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return false;
    for (const char32_t c : pieces[0].toUcs4()) {
        if (!QChar::isUpper(c))
            return false;
    }
    for (const char32_t c : pieces[1].toUcs4()) {
        if (!QChar::isNumber(c))
            return false;
    }
    return true;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpExchange::Request exchangeFor(const ConnectorRequest& request, const ConnectorClient::Transport& transport, const Cancellation& cancel)
{
    HttpExchange::Request exchange;
    exchange.method = request.method;
    exchange.url = request.url;
    for (const auto& [name, value] : request.headers) {
        const QByteArray line = name + ": " + value;
        if (name == "Authorization")
            exchange.secretHeader = SecureBytes(reinterpret_cast<const std::uint8_t*>(line.constData()), std::size_t(line.size()));
        else
            exchange.headers.append(line);
    }
    exchange.body = request.body;
    exchange.timeout = transport.timeout;
    exchange.protocols = request.url.scheme() == QLatin1String("http") ? "http" : "https";
    exchange.caFile = transport.caFile;
    exchange.connectTo = transport.connectTo;
    exchange.cancel = cancel;
    return exchange;
}

} // namespace

QString serviceHost(ConnectorKind kind)
{
    switch (kind) {
    case ConnectorKind::slack:
        return QStringLiteral("hooks.slack.com");
    case ConnectorKind::notion:
        return QStringLiteral("api.notion.com");
    case ConnectorKind::linear:
        return QStringLiteral("api.linear.app");
    case ConnectorKind::github:
        return QStringLiteral("api.github.com");
    case ConnectorKind::hubspot:
        return QStringLiteral("api.hubapi.com");
    case ConnectorKind::webhook:
        break;
    }
    return {};
}

ConnectorClient::Values require(const std::optional<ConnectorClient::Values>& values, const QStringList& keys)
{
    if (!values)
        throw ConnectorError(QStringLiteral("Not connected."));
    for (const QString& key : keys) {
        if (trimmedSpacesAndTabs(values->value(key)).isEmpty())
            throw ConnectorError(QStringLiteral("Missing ") + key + u'.');
    }
    return *values;
}

void requireOneLine(const ConnectorClient::Values& values, const QString& key)
{
    for (const char32_t c : values.value(key).toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            throw ConnectorError(QStringLiteral("The ") + key + QStringLiteral(" must be on one line."));
    }
}

std::optional<QString> notionPageID(const QString& link)
{
    QString all;
    QString lastLongRun;
    QString run;
    const auto endRun = [&] {
        if (run.size() >= 32)
            lastLongRun = run;
        run.clear();
    };
    for (const QChar c : link) {
        if (isHexDigit(c)) {
            run.append(c);
            all.append(c);
        } else {
            endRun();
        }
    }
    endRun();
    const QString digits = lastLongRun.isEmpty() ? all : lastLongRun;
    if (digits.size() < 32)
        return std::nullopt;
    const QString id = digits.right(32).toLower();
    return id.left(8) + u'-' + id.mid(8, 4) + u'-' + id.mid(12, 4) + u'-' + id.mid(16, 4) + u'-' + id.mid(20);
}

nlohmann::ordered_json notionBlocks(const QString& text)
{
    nlohmann::ordered_json blocks = nlohmann::ordered_json::array();
    for (const QStringView line : QStringView(text).split(u'\n')) {
        if (trimmedSpacesAndTabs(line).isEmpty())
            continue;
        QStringView rest = line;
        while (!rest.isEmpty()) {
            if (qsizetype(blocks.size()) == kNotionMaxPieces)
                return blocks;
            const QString piece = graphemePrefix(rest, kNotionPieceLength);
            rest = rest.mid(piece.size());
            nlohmann::ordered_json richText = {{"type", "text"}, {"text", {{"content", piece.toStdString()}}}};
            blocks.push_back(
                {{"object", "block"}, {"type", "paragraph"}, {"paragraph", {{"rich_text", nlohmann::ordered_json::array({richText})}}}});
        }
    }
    return blocks;
}

QList<LinearComment> linearComments(const QString& text)
{
    static const QString kBullets = QStringLiteral("-•* ");
    QList<LinearComment> comments;
    for (const QStringView rawLine : QStringView(text).split(u'\n')) {
        QStringView line = trimmedSpacesAndTabs(rawLine);
        if (line.isEmpty())
            continue;
        while (!line.isEmpty() && kBullets.contains(line.front()))
            line = line.mid(1);
        while (!line.isEmpty() && kBullets.contains(line.back()))
            line.chop(1);
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            return {};
        const QStringView identifier = trimmedSpacesAndTabs(line.left(colon));
        const QStringView body = trimmedSpacesAndTabs(line.mid(colon + 1));
        // One line that is not a comment sends the whole text as an issue.
        if (!isLinearIdentifier(identifier) || body.isEmpty())
            return {};
        comments.append({identifier.toString(), body.toString()});
    }
    return comments;
}

QString hubspotNoteHTML(const QString& title, const QString& text)
{
    const auto escaped = [](QString value) {
        return value.replace(u'&', QStringLiteral("&amp;"))
            .replace(u'<', QStringLiteral("&lt;"))
            .replace(u'>', QStringLiteral("&gt;"))
            .replace(u'\n', QStringLiteral("<br>"));
    };
    return QStringLiteral("<b>") + escaped(title) + QStringLiteral("</b><br>") + escaped(text);
}

ConnectorRequest baseRequest(const QUrl& url, const QByteArray& userAgent)
{
    ConnectorRequest request;
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}, {"User-Agent", userAgent}};
    return request;
}

ConnectorRequest slackRequest(const QString& webhook, const QString& title, const QString& text, const QByteArray& userAgent)
{
    const QString host = serviceHost(ConnectorKind::slack);
    const QString trimmed = trimmedSpacesAndTabs(webhook).toString();
    const QUrl url(trimmed, QUrl::StrictMode);
    // QUrl lower-cases the scheme, so the exact spelling is read from the text.
    if (!url.isValid() || !trimmed.startsWith(QLatin1String("https:")) || url.host() != host)
        throw ConnectorError(QStringLiteral("That is not a Slack incoming webhook URL (https://") + host + QStringLiteral("/services/…)."));
    ConnectorRequest request = baseRequest(url, userAgent);
    const nlohmann::ordered_json body = {{"text", (u'*' + title + QStringLiteral("*\n") + text).toStdString()}};
    request.body = QByteArray::fromStdString(Json::write(body));
    return request;
}

ConnectorRequest githubRequest(const QString& token, const QString& repository, const QString& title, const QString& text,
                               const QByteArray& userAgent)
{
    const std::optional<QStringList> pieces = repositoryPieces(repository);
    if (!pieces || pieces->size() != 2)
        throw ConnectorError(QStringLiteral("The repository must look like owner/name."));
    ConnectorRequest request = baseRequest(QUrl(QStringLiteral("https://") + serviceHost(ConnectorKind::github) + QStringLiteral("/repos/")
                                                + pieces->at(0) + u'/' + pieces->at(1) + QStringLiteral("/issues")),
                                           userAgent);
    request.headers.emplaceBack("Authorization", "Bearer " + token.toUtf8());
    request.headers.emplaceBack("Accept", "application/vnd.github+json");
    request.headers.emplaceBack("X-GitHub-Api-Version", "2022-11-28");
    const nlohmann::ordered_json body = {{"title", graphemePrefix(title, 250).toStdString()}, {"body", text.toStdString()}};
    request.body = QByteArray::fromStdString(Json::write(body));
    return request;
}

std::optional<QStringList> repositoryPieces(const QString& repository)
{
    static const QRegularExpression kPiece(QStringLiteral("^[A-Za-z0-9._-]+$"));
    const QStringList pieces = trimmedSpacesAndTabs(repository).toString().split(u'/', Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        if (!kPiece.match(piece).hasMatch() || piece == u"." || piece == u"..")
            return std::nullopt;
    }
    return pieces;
}

QString hexString(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QByteArray hmacSHA256(const QByteArray& key, const QByteArray& message)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char*>(message.constData()),
              std::size_t(message.size()), digest, &length))
        throw ConnectorError(QStringLiteral("The request could not be signed."));
    return QByteArray(reinterpret_cast<const char*>(digest), int(length));
}

ConnectorReply perform(const ConnectorRequest& request, ConnectorKind kind, const std::set<QString>& hosts,
                       const ConnectorClient::Transport& transport, const Cancellation& cancel)
{
    if (!request.url.isValid() || request.url.host().isEmpty() || !hosts.contains(request.url.host()))
        throw ConnectorError(QStringLiteral("Refused: not ") + displayName(kind) + QStringLiteral("'s address."));

    HttpExchange::Request exchange = exchangeFor(request, transport, cancel);
    HttpExchange::Response response = HttpExchange::perform(exchange);
    // By hand, so a redirect never carries the request (and its token) to a
    // host the kind does not own, nor off https.
    for (int hop = 0; hop < kMaxRedirects && isRedirect(response.status) && response.redirectTarget; ++hop) {
        const QUrl& target = *response.redirectTarget;
        if (target.scheme() != QLatin1String("https") || !hosts.contains(target.host()))
            break;
        exchange.url = target;
        exchange.protocols = "https";
        if (response.status != 307 && response.status != 308) {
            exchange.method = "GET";
            exchange.body.clear();
        }
        response = HttpExchange::perform(exchange);
    }

    return replyOf(kind, response.status, response.body);
}

} // namespace tavrik::connectors
