#include "api/APIResponse.h"

#include "common/Json.h"

namespace tavrik {

APIResponse APIResponse::json(const nlohmann::json& object, int status)
{
    APIResponse reply;
    reply.status = status;
    const auto text = Json::tryWrite(object, JsonForm{.pretty = false, .sortedKeys = true, .escapeSlashes = true});
    reply.body = text ? QByteArray::fromStdString(*text) : QByteArrayLiteral("{}");
    return reply;
}

APIResponse APIResponse::json(nlohmann::json&& object, int status)
{
    APIResponse reply;
    reply.status = status;
    std::optional<std::string> text = Json::tryWrite(object, JsonForm{.pretty = false, .sortedKeys = true, .escapeSlashes = true});
    object = nullptr;
    reply.body = text ? QByteArray::fromStdString(*text) : QByteArrayLiteral("{}");
    return reply;
}

APIResponse APIResponse::error(const QString& message, int status)
{
    return json(nlohmann::json{{"error", message.toStdString()}}, status);
}

QString APIResponse::reasonPhrase(int status)
{
    switch (status) {
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 405:
        return QStringLiteral("Method Not Allowed");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 503:
        return QStringLiteral("Service Unavailable");
    default:
        return QStringLiteral("OK"); // 409 included: clients read the status, not the phrase
    }
}

QByteArray APIResponse::httpData() const
{
    return httpHead() + body;
}

QByteArray APIResponse::httpHead() const
{
    QByteArray out;
    out.reserve(160);
    out += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status).toLatin1() + "\r\n";
    out += "Content-Type: " + contentType.toLatin1() + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n";
    out += "Cache-Control: no-store\r\n";
    out += "\r\n";
    return out;
}

} // namespace tavrik
