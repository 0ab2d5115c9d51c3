#include "insights/ConnectorKind.h"

namespace tavrik {

const std::array<ConnectorKind, 6>& allConnectorKinds()
{
    static const std::array<ConnectorKind, 6> kinds{ConnectorKind::slack,  ConnectorKind::notion,  ConnectorKind::linear,
                                                    ConnectorKind::github, ConnectorKind::hubspot, ConnectorKind::webhook};
    return kinds;
}

QString rawValue(ConnectorKind kind)
{
    switch (kind) {
    case ConnectorKind::slack:
        return QStringLiteral("slack");
    case ConnectorKind::notion:
        return QStringLiteral("notion");
    case ConnectorKind::linear:
        return QStringLiteral("linear");
    case ConnectorKind::github:
        return QStringLiteral("github");
    case ConnectorKind::hubspot:
        return QStringLiteral("hubspot");
    case ConnectorKind::webhook:
        return QStringLiteral("webhook");
    }
    return {};
}

std::optional<ConnectorKind> connectorKindFromRaw(const QString& raw)
{
    for (const ConnectorKind kind : allConnectorKinds()) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QString displayName(ConnectorKind kind)
{
    switch (kind) {
    case ConnectorKind::slack:
        return QStringLiteral("Slack");
    case ConnectorKind::notion:
        return QStringLiteral("Notion");
    case ConnectorKind::linear:
        return QStringLiteral("Linear");
    case ConnectorKind::github:
        return QStringLiteral("GitHub");
    case ConnectorKind::hubspot:
        return QStringLiteral("HubSpot");
    case ConnectorKind::webhook:
        return QStringLiteral("Webhook");
    }
    return {};
}

} // namespace tavrik
