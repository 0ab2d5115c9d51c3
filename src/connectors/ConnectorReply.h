#pragma once

#include "connectors/ConnectorKind.h"

#include <QByteArrayView>
#include <QString>

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <variant>

namespace tavrik {

// What a service answered with a 2xx: its JSON document when the body is an
// object or an array, else the body as UTF-8 text (bad sequences repaired;
// an empty body is the empty text).
using ConnectorReply = std::variant<nlohmann::json, QString>;

// Reading what the services answer: pure, so it can be checked without a
// network.
namespace connectors {

ConnectorReply readReply(QByteArrayView body);
// The reply of an answer with this status and body; throws ConnectorError
// ("<Name> answered <status>." or with ": " and the service's message, or
// "<Name>: " and the GraphQL error a 2xx carries).
ConnectorReply replyOf(ConnectorKind kind, int status, QByteArrayView body);

// "message" when the object has it (only a text counts), else the first
// element's "message" of an "errors" array of objects.
std::optional<QString> errorMessage(const nlohmann::json& object);

// The value at a path of object keys; nothing when a step is missing or of another type.
const nlohmann::json* memberAt(const ConnectorReply& reply, std::initializer_list<const char*> path);
// The text at a path of object keys; nothing when it is no text.
std::optional<QString> textAt(const ConnectorReply& reply, std::initializer_list<const char*> path);
// The whole number at a path of object keys; nothing when it is none.
std::optional<qint64> integerAt(const ConnectorReply& reply, std::initializer_list<const char*> path);
// The value at a path of object keys, then the first element of an array of
// objects, then a key; nothing when any step is missing or of another type.
std::optional<QString> firstNodeText(const ConnectorReply& reply, std::initializer_list<const char*> path, const char* key);

} // namespace connectors
} // namespace tavrik
