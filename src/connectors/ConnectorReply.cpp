#include "connectors/ConnectorReply.h"

#include "common/Json.h"
#include "connectors/ConnectorError.h"

#include <limits>

namespace tavrik::connectors {

namespace {

QString stringOf(const nlohmann::json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

bool isArrayOfObjects(const nlohmann::json& value)
{
    if (!value.is_array())
        return false;
    for (const nlohmann::json& element : value) {
        if (!element.is_object())
            return false;
    }
    return true;
}

// The first element's text "message" of an "errors" array of objects.
std::optional<QString> firstErrorMessage(const nlohmann::json& object)
{
    const auto errors = object.find("errors");
    if (errors == object.end() || !isArrayOfObjects(*errors) || errors->empty())
        return std::nullopt;
    const auto message = errors->front().find("message");
    if (message == errors->front().end() || !message->is_string())
        return std::nullopt;
    return stringOf(*message);
}

} // namespace

ConnectorReply readReply(QByteArrayView body)
{
    if (std::optional<nlohmann::json> document = Json::parse(std::string_view(body.data(), std::size_t(body.size())));
        document && (document->is_object() || document->is_array()))
        return std::move(*document);
    return QString::fromUtf8(body);
}

ConnectorReply replyOf(ConnectorKind kind, int status, QByteArrayView body)
{
    const QString name = displayName(kind);
    ConnectorReply reply = readReply(body);
    const nlohmann::json* object = std::get_if<nlohmann::json>(&reply);
    if (object && !object->is_object())
        object = nullptr;
    if (status >= 200 && status <= 299) {
        // A GraphQL error comes with 200.
        if (object) {
            if (std::optional<QString> message = firstErrorMessage(*object))
                throw ConnectorError(name + QStringLiteral(": ") + *message);
        }
        return reply;
    }
    const QString answered = name + QStringLiteral(" answered ") + QString::number(status);
    if (std::optional<QString> detail = object ? errorMessage(*object) : std::nullopt)
        throw ConnectorError(answered + QStringLiteral(": ") + *detail);
    throw ConnectorError(answered + u'.');
}

std::optional<QString> errorMessage(const nlohmann::json& object)
{
    if (!object.is_object())
        return std::nullopt;
    if (const auto message = object.find("message"); message != object.end())
        return message->is_string() ? std::optional(stringOf(*message)) : std::nullopt;
    return firstErrorMessage(object);
}

const nlohmann::json* memberAt(const ConnectorReply& reply, std::initializer_list<const char*> path)
{
    const nlohmann::json* node = std::get_if<nlohmann::json>(&reply);
    for (const char* step : path) {
        if (!node || !node->is_object())
            return nullptr;
        const auto found = node->find(step);
        node = found == node->end() ? nullptr : &*found;
    }
    return node;
}

std::optional<QString> textAt(const ConnectorReply& reply, std::initializer_list<const char*> path)
{
    const nlohmann::json* node = memberAt(reply, path);
    if (!node || !node->is_string())
        return std::nullopt;
    return QString::fromStdString(node->get<std::string>());
}

std::optional<qint64> integerAt(const ConnectorReply& reply, std::initializer_list<const char*> path)
{
    const nlohmann::json* node = memberAt(reply, path);
    if (!node || !node->is_number_integer())
        return std::nullopt;
    // An unsigned number above the signed range would wrap to negative.
    if (node->is_number_unsigned() && node->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return node->get<qint64>();
}

std::optional<QString> firstNodeText(const ConnectorReply& reply, std::initializer_list<const char*> path, const char* key)
{
    const nlohmann::json* node = std::get_if<nlohmann::json>(&reply);
    for (const char* step : path) {
        if (!node || !node->is_object())
            return std::nullopt;
        const auto found = node->find(step);
        node = found == node->end() ? nullptr : &*found;
    }
    if (!node || !node->is_array() || node->empty() || !node->front().is_object())
        return std::nullopt;
    const auto value = node->front().find(key);
    if (value == node->front().end() || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

} // namespace tavrik::connectors
