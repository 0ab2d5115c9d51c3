#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tavrik {

// The outside apps a text can be sent to. The raw values are what the chat
// actions offer the model as targets.
enum class ConnectorKind { slack, notion, linear, github, hubspot, webhook };

// Every kind, in declaration order.
const std::array<ConnectorKind, 6>& allConnectorKinds();
QString rawValue(ConnectorKind kind);
// Exact match of the raw value; nothing for any other text.
std::optional<ConnectorKind> connectorKindFromRaw(const QString& raw);
// As the user sees the app: "Slack", "GitHub", …
QString displayName(ConnectorKind kind);

} // namespace tavrik
