#pragma once

#include "common/SecureBytes.h"
#include "common/UserFacingError.h"
#include "platform/secrets/SecretStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <exception>
#include <mutex>
#include <optional>
#include <set>

namespace tavrik {

// Prompts and model lists of the Anthropic and OpenAI cloud providers, with the user's own
// key from the secret store (account "provider-" + raw value).
//
// The key goes only to the provider's API host, over HTTPS: libcurl never follows a
// redirect; a redirect is followed by hand only to https on the same host and port, and any
// other one is not followed, so its 3xx becomes the failure. Each request has its own
// handle: no cookies, cache or connections survive it.
//
// complete() and listModels() block for up to their time-out (180 s, 20 s); call them off
// the main thread. Every member may be called from any thread, several at a time. The
// configured-providers cache sits behind its own mutex.
class CloudModels {
public:
    enum class Provider { anthropic, openai };
    static constexpr std::array<Provider, 2> kAllProviders{Provider::anthropic, Provider::openai};

    static QString rawValue(Provider provider);
    static std::optional<Provider> providerFromRawValue(const QString& raw);
    // As messages call the provider: "Anthropic", "OpenAI".
    static QString name(Provider provider);

    class Failure : public SentenceError {
    public:
        using SentenceError::SentenceError;
    };

    // Where the providers are reached: the real API hosts by default. Tests point both at a
    // local HTTPS server and trust its CA; this is not a user setting.
    struct Endpoints {
        QString anthropicHost = QStringLiteral("api.anthropic.com");
        QString openaiHost = QStringLiteral("api.openai.com");
        int port = 443;
        QByteArray caFile; // empty: the system's CA store
    };

    explicit CloudModels(SecretStore& store);
    CloudModels(SecretStore& store, Endpoints endpoints);

    // The reply text, trimmed. Throws Failure or HttpExchange::TransportError.
    QString complete(Provider provider, const QString& model, const QString& system, const QString& user, bool json) const;
    // Model ids in ascending order, asked with `key` (a typed one being tested, or the stored
    // one). Throws like complete().
    QStringList listModels(Provider provider, const SecureBytes& key) const;
    // The same with the stored key; without one, the missing-key Failure.
    QStringList listModels(Provider provider) const;

    // The stored key; nothing when it is missing, unreadable or not a usable header value.
    std::optional<SecureBytes> apiKey(Provider provider) const;
    // Replaces the stored key, then refreshes the cache. Throws KeychainKey::Failure.
    void setKey(const SecureBytes& key, Provider provider);
    // Deletes the stored key (a missing one or a failing keyring is ignored), then
    // refreshes the cache from what the keyring still holds.
    void removeKey(Provider provider);
    // Reads both keys and replaces the cache with the providers that have one.
    void configuredProviders();
    // Whether the cache holds the provider; cheap, for the main thread.
    bool isConfigured(Provider provider) const;

    QString apiHost(Provider provider) const;

private:
    SecretStore& m_store;
    Endpoints m_endpoints;
    mutable std::mutex m_cacheMutex;
    std::set<Provider> m_configured;
};

// The first complete JSON object in a model's reply, or the whole text when there is none.
// Braces and quotes inside the object's strings do not count.
QString firstJSONObject(const QString& text);

} // namespace tavrik
