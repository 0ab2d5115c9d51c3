#include "connectors/ConnectorKind.h"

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

QString summary(ConnectorKind kind)
{
    switch (kind) {
    case ConnectorKind::slack:
        return QStringLiteral("Posts to a channel through an incoming webhook.");
    case ConnectorKind::notion:
        return QStringLiteral("Creates a page under the page you choose.");
    case ConnectorKind::linear:
        return QStringLiteral("Comments on the issues it names (ENG-123: …), otherwise creates an issue.");
    case ConnectorKind::github:
        return QStringLiteral("Opens an issue in the repository you choose.");
    case ConnectorKind::hubspot:
        return QStringLiteral("Adds a note to your CRM.");
    case ConnectorKind::webhook:
        return QStringLiteral("Posts JSON to your Zapier, n8n or Make webhook, or any address you choose.");
    }
    return {};
}

QString symbolName(ConnectorKind kind)
{
    switch (kind) {
    case ConnectorKind::slack:
        return QStringLiteral("number");
    case ConnectorKind::notion:
        return QStringLiteral("doc.richtext");
    case ConnectorKind::linear:
        return QStringLiteral("checklist");
    case ConnectorKind::github:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case ConnectorKind::hubspot:
        return QStringLiteral("person.2");
    case ConnectorKind::webhook:
        return QStringLiteral("point.3.connected.trianglepath.dotted");
    }
    return {};
}

const QList<ConnectorField>& fields(ConnectorKind kind)
{
    // The placeholders show the shape of what each service hands out.
    static const QList<ConnectorField> slack{
        {QStringLiteral("webhook"), QStringLiteral("Incoming webhook URL"), QStringLiteral("https://hooks.slack.com/services/…"), true,
         QStringLiteral("Slack → Apps → Incoming Webhooks → Add to a channel, then copy the URL."), false},
    };
    static const QList<ConnectorField> notion{
        {QStringLiteral("token"), QStringLiteral("Integration secret"), QStringLiteral("ntn_…"), true,
         QStringLiteral("notion.so/my-integrations → New integration → copy the secret. Then share the parent page with the "
                        "integration (… → Connections)."),
         false},
        {QStringLiteral("page"), QStringLiteral("Parent page link or ID"), QStringLiteral("https://www.notion.so/…"), false,
         QStringLiteral("Tavrik creates its pages under this page."), false},
    };
    static const QList<ConnectorField> linear{
        {QStringLiteral("key"), QStringLiteral("Personal API key"), QStringLiteral("lin_api_…"), true,
         QStringLiteral("Linear → Settings → Security & access → Personal API keys → New key."), false},
        {QStringLiteral("team"), QStringLiteral("Team key"), QStringLiteral("ENG"), false,
         QStringLiteral("The letters in front of your issue numbers; new issues go to this team."), false},
    };
    static const QList<ConnectorField> github{
        {QStringLiteral("token"), QStringLiteral("Fine-grained token"), QStringLiteral("github_pat_…"), true,
         QStringLiteral("github.com/settings/tokens → Fine-grained → only this repository → Issues: read and write."), false},
        {QStringLiteral("repo"), QStringLiteral("Repository"), QStringLiteral("owner/name"), false,
         QStringLiteral("Where issues are opened."), false},
    };
    static const QList<ConnectorField> hubspot{
        {QStringLiteral("token"), QStringLiteral("Private app token"), QStringLiteral("pat-…"), true,
         QStringLiteral("HubSpot → Settings → Integrations → Private apps → Create, scopes crm.objects.contacts.write and "
                        "crm.objects.contacts.read."),
         false},
    };
    static const QList<ConnectorField> webhook{
        {QStringLiteral("url"), QStringLiteral("Webhook URL"), QStringLiteral("https://hooks.zapier.com/hooks/catch/…"), true,
         QStringLiteral("Zapier: Webhooks by Zapier → Catch Hook. n8n: Webhook node (POST). Make: Custom webhook. Only this address is "
                        "ever called."),
         false},
        {QStringLiteral("secret"), QStringLiteral("Signing secret (optional)"), QStringLiteral("Any long random text"), true,
         QStringLiteral("When set, every request carries X-Tavrik-Signature: sha256=<HMAC of the body>, so your workflow can check it "
                        "came from Tavrik."),
         true},
    };
    switch (kind) {
    case ConnectorKind::slack:
        return slack;
    case ConnectorKind::notion:
        return notion;
    case ConnectorKind::linear:
        return linear;
    case ConnectorKind::github:
        return github;
    case ConnectorKind::hubspot:
        return hubspot;
    case ConnectorKind::webhook:
        break;
    }
    return webhook;
}

QStringList requiredKeys(ConnectorKind kind)
{
    QStringList keys;
    for (const ConnectorField& field : fields(kind)) {
        if (!field.optional)
            keys.append(field.key);
    }
    return keys;
}

} // namespace tavrik
