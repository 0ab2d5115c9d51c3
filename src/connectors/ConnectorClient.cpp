#include "connectors/ConnectorClient.h"

#include "common/Clock.h"
#include "common/DateForm.h"
#include "common/Json.h"
#include "common/Log.h"
#include "common/Text.h"
#include "connectors/ConnectorRequests.h"
#include "storage/KeychainKey.h"

#include <mutex>

namespace tavrik {

namespace {

// The process-wide set of connected kinds: made on first use and never
// destroyed, so a late reader on any thread still finds it.
struct ConnectedCache {
    std::mutex mutex;
    std::set<ConnectorKind> kinds;
};

ConnectedCache& connectedCacheState()
{
    static auto* cache = new ConnectedCache;
    return *cache;
}

const QString kNoLinearTeam = QStringLiteral("No Linear team with the key ");
const QString kNoTeam = QStringLiteral("No team with the key ");
const QString kWebhookRefused = QStringLiteral("The webhook URL must start with https:// (http:// only for this computer).");

QByteArray jsonBytes(const nlohmann::ordered_json& value)
{
    return QByteArray::fromStdString(Json::write(value));
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

QUrl serviceURL(ConnectorKind kind, const QString& path)
{
    return QUrl(QStringLiteral("https://") + connectors::serviceHost(kind) + path);
}

void addSignature(ConnectorRequest& request, const ConnectorClient::Values& values)
{
    const QString secret = values.value(QStringLiteral("secret"));
    if (secret.isEmpty())
        return;
    const QByteArray signature = connectors::hmacSHA256(secret.toUtf8(), request.body);
    request.headers.emplaceBack("X-Tavrik-Signature", "sha256=" + connectors::hexString(signature).toLatin1());
}

// The webhook's JSON for the typed or stored address, signed when a secret is
// set; `test` marks the check. The time is taken before the address is judged.
ConnectorRequest webhookRequest(const ConnectorClient::Values& values, const QString& title, const QString& text, const QDateTime& now,
                                bool test, const QByteArray& userAgent)
{
    const QString sentAt = DateForm::toApiText(now);
    const std::optional<QUrl> url = ConnectorClient::webhookURL(values.value(QStringLiteral("url")));
    if (!url)
        throw ConnectorError(kWebhookRefused);
    ConnectorRequest request = connectors::baseRequest(*url, userAgent);
    nlohmann::ordered_json body = {{"source", "tavrik"}, {"title", utf8(title)}, {"text", utf8(text)}, {"sentAt", utf8(sentAt)}};
    if (test)
        body["test"] = true;
    request.body = jsonBytes(body);
    addSignature(request, values);
    return request;
}

// The settings keys whose values end up in a header or an address.
QStringList oneLineKeys(ConnectorKind kind)
{
    switch (kind) {
    case ConnectorKind::slack:
        return {QStringLiteral("webhook")};
    case ConnectorKind::notion:
    case ConnectorKind::hubspot:
        return {QStringLiteral("token")};
    case ConnectorKind::linear:
        return {QStringLiteral("key")};
    case ConnectorKind::github:
        return {QStringLiteral("token"), QStringLiteral("repo")};
    case ConnectorKind::webhook:
        return {QStringLiteral("url")};
    }
    return {};
}

ConnectorClient::Values usableValues(ConnectorKind kind, const std::optional<ConnectorClient::Values>& values)
{
    ConnectorClient::Values checked = connectors::require(values, requiredKeys(kind));
    for (const QString& key : oneLineKeys(kind))
        connectors::requireOneLine(checked, key);
    return checked;
}

} // namespace

ConnectorClient::ConnectorClient(Services services)
    : m_services(std::move(services))
{
}

std::optional<ConnectorClient::Values> ConnectorClient::storedValues(ConnectorKind kind) const
{
    std::optional<SecureBytes> bytes;
    try {
        bytes = KeychainKey(*m_services.secrets).read(KeychainKey::connectorAccount(rawValue(kind)));
    } catch (const KeychainKey::Failure&) {
        // An unreadable keyring reads as no settings: the kind is not connected.
    }
    if (!bytes)
        return std::nullopt;
    const std::optional<nlohmann::json> document =
        Json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!document || !document->is_object())
        return std::nullopt;
    Values values;
    for (const auto& [key, value] : document->items()) {
        if (!value.is_string())
            return std::nullopt;
        values.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    }
    return values;
}

void ConnectorClient::save(const Values& values, ConnectorKind kind) const
{
    nlohmann::json object = nlohmann::json::object();
    for (auto it = values.begin(); it != values.end(); ++it)
        object[utf8(it.key())] = utf8(it.value());
    const std::string text = Json::write(object);
    const SecureBytes bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const SecretStatus status = KeychainKey(*m_services.secrets).store(bytes, KeychainKey::connectorAccount(rawValue(kind)));
    if (!status.isOk())
        throw KeychainKey::Failure::keychain(status);
    connectedKinds();
}

void ConnectorClient::remove(ConnectorKind kind) const
{
    KeychainKey(*m_services.secrets).remove(KeychainKey::connectorAccount(rawValue(kind)));
    connectedKinds();
}

std::set<ConnectorKind> ConnectorClient::connectedKinds() const
{
    std::set<ConnectorKind> connected;
    for (const ConnectorKind kind : allConnectorKinds()) {
        if (storedValues(kind))
            connected.insert(kind);
    }
    ConnectedCache& cache = connectedCacheState();
    std::lock_guard lock(cache.mutex);
    cache.kinds = connected;
    return connected;
}

std::set<ConnectorKind> ConnectorClient::connectedCache()
{
    ConnectedCache& cache = connectedCacheState();
    std::lock_guard lock(cache.mutex);
    return cache.kinds;
}

std::set<QString> ConnectorClient::allowedHosts(ConnectorKind kind) const
{
    if (kind != ConnectorKind::webhook)
        return {connectors::serviceHost(kind)};
    const QString stored = storedValues(kind).value_or(Values()).value(QStringLiteral("url"));
    const std::optional<QUrl> url = webhookURL(stored);
    if (!url || url->host().isEmpty())
        return {};
    return {url->host()};
}

std::optional<QUrl> ConnectorClient::webhookURL(const QString& text)
{
    const QString trimmed = trimmedSpacesAndTabs(text).toString();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // QUrl lower-cases the scheme; the rule is about the text as written.
    if (trimmed.startsWith(QLatin1String("https:")))
        return url;
    static const QStringList kThisComputer{QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("::1")};
    if (trimmed.startsWith(QLatin1String("http:")) && kThisComputer.contains(url.host()))
        return url;
    return std::nullopt;
}

QString ConnectorClient::send(ConnectorKind kind, const QString& title, const QString& text, const Cancellation& cancel) const
{
    const QByteArray userAgent = "Tavrik/" + m_services.appVersion.toUtf8();
    const Values values = usableValues(kind, storedValues(kind));
    const auto perform = [&](const ConnectorRequest& request) {
        cancel.throwIfCancelled();
        return connectors::perform(request, kind, allowedHosts(kind), m_services.transport, cancel);
    };
    const auto authorized = [&](const QString& path, const QString& credential) {
        ConnectorRequest request = connectors::baseRequest(serviceURL(kind, path), userAgent);
        request.headers.emplaceBack("Authorization", credential.toUtf8());
        return request;
    };
    const QString token = values.value(QStringLiteral("token"));

    QString confirmation;
    switch (kind) {
    case ConnectorKind::slack:
        perform(connectors::slackRequest(values.value(QStringLiteral("webhook")), title, text, userAgent));
        confirmation = QStringLiteral("Posted to Slack");
        break;
    case ConnectorKind::notion: {
        const std::optional<QString> pageID = connectors::notionPageID(values.value(QStringLiteral("page")));
        if (!pageID)
            throw ConnectorError(QStringLiteral("The Notion page link has no page ID."));
        ConnectorRequest request = authorized(QStringLiteral("/v1/pages"), QStringLiteral("Bearer ") + token);
        request.headers.emplaceBack("Notion-Version", "2022-06-28");
        const nlohmann::ordered_json titleText = {{"text", {{"content", utf8(graphemePrefix(title, 200))}}}};
        request.body = jsonBytes({{"parent", {{"page_id", utf8(*pageID)}}},
                                  {"properties", {{"title", {{"title", nlohmann::ordered_json::array({titleText})}}}}},
                                  {"children", connectors::notionBlocks(text)}});
        const std::optional<QString> url = connectors::textAt(perform(request), {"url"});
        confirmation = url ? QStringLiteral("Created a Notion page (") + *url + u')' : QStringLiteral("Created a Notion page");
        break;
    }
    case ConnectorKind::linear: {
        const QString key = values.value(QStringLiteral("key"));
        const QList<LinearComment> comments = connectors::linearComments(text);
        if (!comments.isEmpty()) {
            QStringList posted;
            for (const LinearComment& comment : comments.mid(0, 20)) {
                ConnectorRequest request = authorized(QStringLiteral("/graphql"), key);
                request.body = jsonBytes({{"query", "mutation($input: CommentCreateInput!) { commentCreate(input: $input) { success } }"},
                                          {"variables", {{"input", {{"issueId", utf8(comment.issueID)}, {"body", utf8(comment.body)}}}}}});
                perform(request);
                posted.append(comment.issueID);
            }
            confirmation = QStringLiteral("Commented on ") + posted.join(QStringLiteral(", "));
            break;
        }
        const QString team = values.value(QStringLiteral("team")).toUpper();
        ConnectorRequest lookup = authorized(QStringLiteral("/graphql"), key);
        lookup.body = jsonBytes({{"query", "query($key: String!) { teams(filter: { key: { eq: $key } }) { nodes { id } } }"},
                                 {"variables", {{"key", utf8(team)}}}});
        const std::optional<QString> teamID = connectors::firstNodeText(perform(lookup), {"data", "teams", "nodes"}, "id");
        if (!teamID)
            throw ConnectorError(kNoLinearTeam + team + u'.');
        ConnectorRequest create = authorized(QStringLiteral("/graphql"), key);
        create.body = jsonBytes(
            {{"query", "mutation($input: IssueCreateInput!) { issueCreate(input: $input) { issue { identifier } } }"},
             {"variables",
              {{"input", {{"teamId", utf8(*teamID)}, {"title", utf8(graphemePrefix(title, 250))}, {"description", utf8(text)}}}}}});
        const std::optional<QString> identifier = connectors::textAt(perform(create), {"data", "issueCreate", "issue", "identifier"});
        confirmation = QStringLiteral("Created ") + identifier.value_or(QStringLiteral("an issue")) + QStringLiteral(" in Linear");
        break;
    }
    case ConnectorKind::github: {
        const ConnectorReply reply =
            perform(connectors::githubRequest(token, values.value(QStringLiteral("repo")), title, text, userAgent));
        const std::optional<qint64> number = connectors::integerAt(reply, {"number"});
        confirmation = number ? QStringLiteral("Opened issue #") + QString::number(*number) + QStringLiteral(" on GitHub")
                              : QStringLiteral("Opened an issue on GitHub");
        break;
    }
    case ConnectorKind::hubspot: {
        ConnectorRequest request = authorized(QStringLiteral("/crm/v3/objects/notes"), QStringLiteral("Bearer ") + token);
        request.body = jsonBytes({{"properties",
                                   {{"hs_timestamp", utf8(DateForm::toApiText(m_services.clock->now()))},
                                    {"hs_note_body", utf8(connectors::hubspotNoteHTML(title, text))}}}});
        perform(request);
        confirmation = QStringLiteral("Added a note in HubSpot");
        break;
    }
    case ConnectorKind::webhook:
        perform(webhookRequest(values, title, text, m_services.clock->now(), false, userAgent));
        confirmation = QStringLiteral("Sent to the webhook");
        break;
    }
    qCInfo(lcApp, "Sent to a connected app (%s)", qUtf8Printable(rawValue(kind)));
    return confirmation;
}

QString ConnectorClient::test(ConnectorKind kind, const Values& typed, const Cancellation& cancel) const
{
    const QByteArray userAgent = "Tavrik/" + m_services.appVersion.toUtf8();
    const Values values = usableValues(kind, typed);
    const auto perform = [&](const ConnectorRequest& request, const std::set<QString>& hosts) {
        cancel.throwIfCancelled();
        return connectors::perform(request, kind, hosts, m_services.transport, cancel);
    };
    const std::set<QString> serviceHosts{connectors::serviceHost(kind)};
    const auto authorized = [&](const QString& path, const QString& credential) {
        ConnectorRequest request = connectors::baseRequest(serviceURL(kind, path), userAgent);
        request.method = "GET";
        request.headers.emplaceBack("Authorization", credential.toUtf8());
        return request;
    };
    const QString token = values.value(QStringLiteral("token"));

    switch (kind) {
    case ConnectorKind::slack:
        perform(connectors::slackRequest(values.value(QStringLiteral("webhook")), QStringLiteral("Tavrik is connected"),
                                         QStringLiteral("Agents can post here now."), userAgent),
                serviceHosts);
        return QStringLiteral("Posted a test message to the channel.");
    case ConnectorKind::notion: {
        const std::optional<QString> pageID = connectors::notionPageID(values.value(QStringLiteral("page")));
        if (!pageID)
            throw ConnectorError(QStringLiteral("That page link has no page ID."));
        ConnectorRequest request = authorized(QStringLiteral("/v1/pages/") + *pageID, QStringLiteral("Bearer ") + token);
        request.headers.emplaceBack("Notion-Version", "2022-06-28");
        perform(request, serviceHosts);
        return QStringLiteral("The integration can reach the page.");
    }
    case ConnectorKind::linear: {
        const QString team = values.value(QStringLiteral("team")).toUpper();
        ConnectorRequest request = authorized(QStringLiteral("/graphql"), values.value(QStringLiteral("key")));
        request.method = "POST";
        request.body = jsonBytes({{"query", "query($key: String!) { teams(filter: { key: { eq: $key } }) { nodes { id name } } }"},
                                  {"variables", {{"key", utf8(team)}}}});
        const std::optional<QString> name = connectors::firstNodeText(perform(request, serviceHosts), {"data", "teams", "nodes"}, "name");
        if (!name)
            throw ConnectorError(kNoTeam + team + u'.');
        return QStringLiteral("Connected to the team ") + *name + u'.';
    }
    case ConnectorKind::github: {
        // The form is GitHub's to judge here (a one-piece name gets its 404);
        // only pieces an address path cannot carry as they are stay home.
        const QString repository = trimmedSpacesAndTabs(values.value(QStringLiteral("repo"))).toString();
        const std::optional<QStringList> pieces = connectors::repositoryPieces(repository);
        if (!pieces || pieces->isEmpty())
            throw ConnectorError(QStringLiteral("The repository must look like owner/name."));
        ConnectorRequest request = authorized(QStringLiteral("/repos/") + repository, QStringLiteral("Bearer ") + token);
        request.headers.emplaceBack("Accept", "application/vnd.github+json");
        perform(request, serviceHosts);
        return QStringLiteral("The token can see the repository.");
    }
    case ConnectorKind::hubspot:
        perform(authorized(QStringLiteral("/account-info/v3/details"), QStringLiteral("Bearer ") + token), serviceHosts);
        return QStringLiteral("The token works.");
    case ConnectorKind::webhook: {
        const ConnectorRequest request =
            webhookRequest(values, QStringLiteral("Tavrik is connected"), QStringLiteral("Agents and answers you send arrive here."),
                           m_services.clock->now(), true, userAgent);
        perform(request, std::set<QString>{request.url.host()});
        return QStringLiteral("Sent a test request (\"test\": true).");
    }
    }
    return {};
}

bool ConnectorClient::isComplete(ConnectorKind kind, const Values& values)
{
    const QStringList keys = requiredKeys(kind);
    return std::all_of(keys.begin(), keys.end(), [&](const QString& key) { return !trimmedSpacesAndTabs(values.value(key)).isEmpty(); });
}

ConnectorClient::Values ConnectorClient::trimmedForSaving(const Values& values)
{
    Values trimmed;
    for (auto it = values.begin(); it != values.end(); ++it)
        trimmed.insert(it.key(), trimmedWhiteSpace(it.value()).toString());
    return trimmed;
}

} // namespace tavrik
