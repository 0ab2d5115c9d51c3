#include "models/CloudModels.h"

#include "common/Log.h"
#include "common/Text.h"
#include "platform/net/HttpExchange.h"
#include "storage/KeychainKey.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

namespace tavrik {

namespace {

using Json = nlohmann::json;
using Provider = CloudModels::Provider;

constexpr std::chrono::seconds kCompletionTimeout{180};
constexpr std::chrono::seconds kModelListTimeout{20};
// Enough for any sane chain on one host; a loop ends here as a failure.
constexpr int kMaxRedirects = 5;

std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A key becomes a header value as it is: valid UTF-8 without control characters, so it
// cannot end the header line and add headers of its own.
bool isUsableKey(const SecureBytes& key)
{
    if (key.empty())
        return false;
    const QByteArrayView view(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()));
    if (!view.isValidUtf8())
        return false;
    return std::none_of(key.span().begin(), key.span().end(), [](std::uint8_t byte) { return byte < 0x20 || byte == 0x7f; });
}

SecureBytes headerLine(const char* prefix, const SecureBytes& value)
{
    const std::size_t prefixLength = std::strlen(prefix);
    SecureBytes line(prefixLength + value.size());
    std::memcpy(line.data(), prefix, prefixLength);
    std::memcpy(line.data() + prefixLength, value.data(), value.size());
    return line;
}

void authorize(HttpExchange::Request& request, Provider provider, const SecureBytes& key)
{
    if (provider == Provider::openai) {
        request.secretHeader = headerLine("Authorization: Bearer ", key);
    } else {
        request.secretHeader = headerLine("x-api-key: ", key);
        request.headers.append("anthropic-version: 2023-06-01");
    }
}

bool sameOrigin(const QUrl& target, const QString& host, int port)
{
    return target.isValid() && target.scheme() == QLatin1String("https") && target.host() == host && target.port(443) == port
        && target.userInfo().isEmpty();
}

// The parsed body of a 2xx answer. Redirects stay on the API host or are not followed.
Json send(HttpExchange::Request request, Provider provider, const QString& host, int port)
{
    if (!request.url.isValid() || !sameOrigin(request.url, host, port))
        throw CloudModels::Failure(QStringLiteral("Refused: not ") + CloudModels::name(provider) + QStringLiteral("'s address."));

    HttpExchange::Response response = HttpExchange::perform(request);
    for (int hop = 0; hop < kMaxRedirects && response.redirectTarget && sameOrigin(*response.redirectTarget, host, port); ++hop) {
        request.url = *response.redirectTarget;
        // As browsers do: 307 and 308 repeat the request, the others continue with a GET.
        if (response.status != 307 && response.status != 308) {
            request.method = "GET";
            request.body.clear();
            request.headers.removeIf([](const QByteArray& line) { return line.startsWith("Content-Type:"); });
        }
        response = HttpExchange::perform(request);
    }

    Json body = Json::parse(response.body.constData(), response.body.constData() + response.body.size(), nullptr, false);
    if (body.is_discarded())
        body = Json::object();
    if (response.status < 200 || response.status > 299) {
        QString message = CloudModels::name(provider) + QStringLiteral(" answered ") + QString::number(response.status);
        const Json error = body.is_object() ? body.value("error", Json()) : Json();
        const Json text = error.is_object() ? error.value("message", Json()) : Json();
        if (text.is_string())
            message += QStringLiteral(": ") + fromUtf8(text.get<std::string>());
        else
            message += QLatin1Char('.');
        throw CloudModels::Failure(message);
    }
    return body;
}

std::optional<QString> replyText(const Json& body, Provider provider)
{
    if (!body.is_object())
        return std::nullopt;
    if (provider == Provider::anthropic) {
        const auto content = body.find("content");
        if (content == body.end() || !content->is_array())
            return std::nullopt;
        std::string joined;
        for (const Json& block : *content) {
            if (!block.is_object())
                continue;
            const auto type = block.find("type");
            const auto text = block.find("text");
            if (type != block.end() && type->is_string() && *type == "text" && text != block.end() && text->is_string())
                joined += text->get<std::string>();
        }
        if (joined.empty())
            return std::nullopt;
        return fromUtf8(joined);
    }
    const auto choices = body.find("choices");
    if (choices == body.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object())
        return std::nullopt;
    const Json& first = (*choices)[0];
    const auto message = first.find("message");
    if (message == first.end() || !message->is_object())
        return std::nullopt;
    const auto content = message->find("content");
    if (content == message->end() || !content->is_string())
        return std::nullopt;
    return fromUtf8(content->get<std::string>());
}

} // namespace

QString CloudModels::rawValue(Provider provider)
{
    return provider == Provider::anthropic ? QStringLiteral("anthropic") : QStringLiteral("openai");
}

std::optional<CloudModels::Provider> CloudModels::providerFromRawValue(const QString& raw)
{
    for (Provider provider : kAllProviders) {
        if (rawValue(provider) == raw)
            return provider;
    }
    return std::nullopt;
}

QString CloudModels::name(Provider provider)
{
    return provider == Provider::anthropic ? QStringLiteral("Anthropic") : QStringLiteral("OpenAI");
}

CloudModels::CloudModels(SecretStore& store)
    : CloudModels(store, Endpoints{})
{
}

CloudModels::CloudModels(SecretStore& store, Endpoints endpoints)
    : m_store(store)
    , m_endpoints(std::move(endpoints))
{
}

QString CloudModels::apiHost(Provider provider) const
{
    return provider == Provider::anthropic ? m_endpoints.anthropicHost : m_endpoints.openaiHost;
}

QString CloudModels::complete(Provider provider, const QString& model, const QString& system, const QString& user, bool json) const
{
    const std::optional<SecureBytes> key = apiKey(provider);
    if (!key)
        throw Failure(QStringLiteral("No ") + name(provider) + QStringLiteral(" API key."));

    HttpExchange::Request request;
    request.method = "POST";
    request.timeout = kCompletionTimeout;
    request.caFile = m_endpoints.caFile;
    request.headers.append("Content-Type: application/json");
    authorize(request, provider, *key);
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(apiHost(provider));
    url.setPort(m_endpoints.port == 443 ? -1 : m_endpoints.port);

    Json body = Json::object();
    body["model"] = utf8(model);
    if (provider == Provider::openai) {
        url.setPath(QStringLiteral("/v1/chat/completions"));
        body["messages"] = Json::array({
            {{"role", "system"}, {"content", utf8(system)}},
            {{"role", "user"}, {"content", utf8(user)}},
        });
        if (json)
            body["response_format"] = {{"type", "json_object"}};
    } else {
        // Anthropic is asked for JSON in the prompt; the request is the same either way.
        url.setPath(QStringLiteral("/v1/messages"));
        body["max_tokens"] = 2048;
        body["system"] = utf8(system);
        body["messages"] = Json::array({{{"role", "user"}, {"content", utf8(user)}}});
    }
    request.url = url;
    request.body = QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));

    const Json reply = send(std::move(request), provider, apiHost(provider), m_endpoints.port);
    const std::optional<QString> text = replyText(reply, provider);
    if (!text)
        throw Failure(name(provider) + QStringLiteral(" sent no text."));
    qCInfo(lcModels, "Cloud model answered (%s)", qUtf8Printable(rawValue(provider)));
    return trimmedWhiteSpace(*text).toString();
}

QStringList CloudModels::listModels(Provider provider, const SecureBytes& key) const
{
    if (!isUsableKey(key))
        throw Failure(QStringLiteral("No ") + name(provider) + QStringLiteral(" API key."));
    HttpExchange::Request request;
    request.timeout = kModelListTimeout;
    request.caFile = m_endpoints.caFile;
    authorize(request, provider, key);
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(apiHost(provider));
    url.setPort(m_endpoints.port == 443 ? -1 : m_endpoints.port);
    url.setPath(QStringLiteral("/v1/models"));
    request.url = url;

    const Json reply = send(std::move(request), provider, apiHost(provider), m_endpoints.port);
    QStringList ids;
    const auto data = reply.is_object() ? reply.find("data") : reply.end();
    if (!reply.is_object() || data == reply.end() || !data->is_array())
        return ids;
    for (const Json& entry : *data) {
        if (!entry.is_object())
            continue;
        const auto id = entry.find("id");
        if (id == entry.end() || !id->is_string())
            continue;
        const QString text = fromUtf8(id->get<std::string>());
        if (provider == Provider::openai && !text.startsWith(QLatin1String("gpt-")) && !text.startsWith(QLatin1Char('o')))
            continue;
        ids.append(text);
    }
    // Plain scalar order; UTF-16 order differs from it only above U+FFFF, which ids never hold.
    std::sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    return ids;
}

QStringList CloudModels::listModels(Provider provider) const
{
    const std::optional<SecureBytes> key = apiKey(provider);
    if (!key)
        throw Failure(QStringLiteral("No ") + name(provider) + QStringLiteral(" API key."));
    return listModels(provider, *key);
}

std::optional<SecureBytes> CloudModels::apiKey(Provider provider) const
{
    try {
        std::optional<SecureBytes> key = KeychainKey(m_store).read(KeychainKey::providerAccount(rawValue(provider)));
        if (key && isUsableKey(*key))
            return key;
    } catch (const KeychainKey::Failure&) {
        // An unreadable keyring counts as no key; the setup card shows that state.
    }
    return std::nullopt;
}

void CloudModels::setKey(const SecureBytes& key, Provider provider)
{
    const SecretStatus status = KeychainKey(m_store).store(key, KeychainKey::providerAccount(rawValue(provider)));
    if (!status.isOk())
        throw KeychainKey::Failure::keychain(status);
    configuredProviders();
}

void CloudModels::removeKey(Provider provider)
{
    KeychainKey(m_store).remove(KeychainKey::providerAccount(rawValue(provider)));
    configuredProviders();
}

void CloudModels::configuredProviders()
{
    std::set<Provider> configured;
    for (Provider provider : kAllProviders) {
        if (apiKey(provider))
            configured.insert(provider);
    }
    const std::lock_guard lock(m_cacheMutex);
    m_configured = std::move(configured);
}

bool CloudModels::isConfigured(Provider provider) const
{
    const std::lock_guard lock(m_cacheMutex);
    return m_configured.count(provider) > 0;
}

QString firstJSONObject(const QString& text)
{
    const qsizetype start = text.indexOf(QLatin1Char('{'));
    if (start < 0)
        return text;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == QLatin1Char('\\'))
                escaped = true;
            else if (c == QLatin1Char('"'))
                inString = false;
        } else if (c == QLatin1Char('"')) {
            inString = true;
        } else if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}')) {
            if (--depth == 0)
                return text.mid(start, i - start + 1);
        }
    }
    return text;
}

} // namespace tavrik
