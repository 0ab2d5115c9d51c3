#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace tavrik {

// The outside apps a text can be sent to. The raw values name them in the
// keyring, in agent files and as chat action targets; every list of kinds
// follows this order.
enum class ConnectorKind { slack, notion, linear, github, hubspot, webhook };

// One setting of a connector, as its sheet asks for it.
struct ConnectorField {
    QString key; // in the settings dictionary; also the field's identity
    QString label;
    QString placeholder;
    bool secret = false; // the entry masks what is typed
    QString help;
    bool optional = false;
};

// Every kind, in declaration order.
const std::array<ConnectorKind, 6>& allConnectorKinds();
QString rawValue(ConnectorKind kind);
// Exact match of the raw value; nothing for any other text.
std::optional<ConnectorKind> connectorKindFromRaw(const QString& raw);
// As the user sees the app: "Slack", "GitHub", …
QString displayName(ConnectorKind kind);
// One line on what sending to the app does.
QString summary(ConnectorKind kind);
// The design system's symbol of the app's row.
QString symbolName(ConnectorKind kind);
// The settings the app needs, in the order the sheet shows them.
const QList<ConnectorField>& fields(ConnectorKind kind);
// The keys of the fields that may not stay empty, in field order.
QStringList requiredKeys(ConnectorKind kind);

} // namespace tavrik
