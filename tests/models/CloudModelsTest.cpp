#include "models/CloudModels.h"

#include "platform/net/HttpExchange.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "storage/KeychainKey.h"
#include "support/HttpsTestServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tavrik;
using Provider = CloudModels::Provider;
using tavrik::test::HttpsTestServer;
using Json = nlohmann::json;

namespace {

SecureBytes bytes(QByteArrayView text)
{
    return SecureBytes(reinterpret_cast<const std::uint8_t*>(text.data()), std::size_t(text.size()));
}

HttpsTestServer::Response json(int status, const Json& body)
{
    return {status, {{"Content-Type", "application/json"}}, QByteArray::fromStdString(body.dump()), {}};
}

// What a call gave, as one comparable text: "text:" + the reply, "failure:" + the message, or
// "transport" for an error of the connection.
template <typename Call>
std::string outcome(Call call)
{
    try {
        return "text:" + call().toStdString();
    } catch (const CloudModels::Failure& failure) {
        return "failure:" + failure.message().toStdString();
    } catch (const HttpExchange::TransportError&) {
        return "transport";
    }
}

// Both providers served by local HTTPS servers; the client trusts all of their
// certificates and holds a key
// for each provider.
class CloudModelsServed : public ::testing::Test {
protected:
    static constexpr const char* kAnthropicKey = "sk-ant-api03-secret";
    static constexpr const char* kOpenAIKey = "sk-proj-secret";

    std::unique_ptr<HttpsTestServer> start(HttpsTestServer::Handler handler, bool tls = true)
    {
        auto server = HttpsTestServer::start(std::move(handler), {.tls = tls});
        if (server && tls) {
            QFile certificate(server->caFile());
            EXPECT_TRUE(certificate.open(QIODevice::ReadOnly));
            m_certificates += certificate.readAll();
        }
        return server;
    }

    std::unique_ptr<CloudModels> cloudFor(const HttpsTestServer& server)
    {
        // Every server's own certificate is trusted, so only the redirect rule keeps the
        // client from reaching a second server.
        QFile bundle(m_folder.filePath("ca.pem"));
        EXPECT_TRUE(bundle.open(QIODevice::WriteOnly));
        bundle.write(m_certificates);
        bundle.close();
        CloudModels::Endpoints endpoints;
        endpoints.anthropicHost = endpoints.openaiHost = QStringLiteral("127.0.0.1");
        endpoints.port = server.port();
        endpoints.caFile = bundle.fileName().toLocal8Bit();
        auto cloud = std::make_unique<CloudModels>(m_store, endpoints);
        cloud->setKey(bytes(kAnthropicKey), Provider::anthropic);
        cloud->setKey(bytes(kOpenAIKey), Provider::openai);
        return cloud;
    }

    SecretStoreMemory m_store;
    QTemporaryDir m_folder;
    QByteArray m_certificates; // of every server started, in PEM
};

} // namespace

TEST(FirstJSONObject, CutsTheFirstCompleteObjectOutOfAReply)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"(Sure! {"a": "x } y \" z", "b": 1} Hope this helps.)", R"({"a": "x } y \" z", "b": 1})"},
        {R"(no object here)", R"(no object here)"},
        {R"(cut off {"a": {"b": 1})", R"(cut off {"a": {"b": 1})"},
        {R"(x {"a": {"b": {}}} then {"c": 2})", R"({"a": {"b": {}}})"},
        // an escaped backslash ends the escape; the quote after it closes the string
        {R"({"a": "\\"} rest)", R"({"a": "\\"})"},
        {R"({"a": "{{{"})", R"({"a": "{{{"})"},
        {R"(} {"a": 1})", R"({"a": 1})"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(firstJSONObject(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
}

TEST(CloudModels, ProvidersAreNamedByRawValueAndForMessages)
{
    EXPECT_EQ(CloudModels::rawValue(Provider::anthropic), "anthropic");
    EXPECT_EQ(CloudModels::rawValue(Provider::openai), "openai");
    EXPECT_EQ(CloudModels::name(Provider::anthropic), "Anthropic");
    EXPECT_EQ(CloudModels::name(Provider::openai), "OpenAI");
    EXPECT_EQ(CloudModels::providerFromRawValue("openai"), Provider::openai);
    EXPECT_EQ(CloudModels::providerFromRawValue("OpenAI"), std::nullopt);
}

TEST(CloudModels, AStoredKeyReplacesTheOldOneAndFillsTheCache)
{
    SecretStoreMemory store;
    CloudModels cloud(store);
    cloud.configuredProviders();
    EXPECT_FALSE(cloud.isConfigured(Provider::anthropic));

    cloud.setKey(bytes("sk-ant-old"), Provider::anthropic);
    cloud.setKey(bytes("sk-ant-new"), Provider::anthropic);
    EXPECT_TRUE(cloud.isConfigured(Provider::anthropic));
    EXPECT_FALSE(cloud.isConfigured(Provider::openai));
    EXPECT_EQ(store.itemCount(), 1u);
    EXPECT_EQ(store.label("provider-anthropic"), "Tavrik provider-anthropic");
    ASSERT_TRUE(cloud.apiKey(Provider::anthropic));
    EXPECT_TRUE(*cloud.apiKey(Provider::anthropic) == bytes("sk-ant-new"));

    // The setup card deletes a key through the keychain and refreshes the cache.
    KeychainKey(store).remove("provider-anthropic");
    cloud.configuredProviders();
    EXPECT_FALSE(cloud.isConfigured(Provider::anthropic));
}

TEST(CloudModels, AKeyTheKeyringRefusesIsNotStoredAndLeavesTheCache)
{
    SecretStoreMemory store;
    CloudModels cloud(store);
    store.failNext(SecretStoreMemory::Operation::replace, SecretStatus::unavailable(3));
    try {
        cloud.setKey(bytes("sk-1"), Provider::openai);
        ADD_FAILURE() << "no failure";
    } catch (const KeychainKey::Failure& failure) {
        EXPECT_EQ(failure.status(), SecretStatus::unavailable(3));
    }
    EXPECT_FALSE(cloud.isConfigured(Provider::openai));
}

// A key that cannot be read, is not UTF-8 or would break its header line counts as none:
// the provider is not configured, and a prompt fails without a connection being made.
TEST(CloudModels, AnUnusableKeyCountsAsNoKeyAndNothingIsSent)
{
    const struct {
        const char* name;
        QByteArray key;
        bool readFails;
    } cases[] = {
        {"no key", {}, false},
        {"keyring unavailable", "sk-good", true},
        {"not UTF-8", "sk-\xff\xfe", false},
        {"a line break", "sk-1\r\nX-Injected: 1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = HttpsTestServer::start([](const HttpsTestServer::Request&) { return json(200, {}); });
        ASSERT_TRUE(server) << HttpsTestServer::skipReason().toStdString();
        SecretStoreMemory store;
        if (!c.key.isEmpty()) {
            ASSERT_TRUE(store.add("provider-openai", "Tavrik provider-openai", bytes(c.key)).isOk());
        }
        CloudModels::Endpoints endpoints;
        endpoints.anthropicHost = endpoints.openaiHost = "127.0.0.1";
        endpoints.port = server->port();
        endpoints.caFile = server->caFile().toLocal8Bit();
        CloudModels cloud(store, endpoints);
        // anthropic's key is read first, then openai's
        for (int read = 0; c.readFails && read < 2; ++read)
            store.failNext(SecretStoreMemory::Operation::read, SecretStatus::unavailable(1));
        cloud.configuredProviders();
        EXPECT_FALSE(cloud.isConfigured(Provider::openai));

        if (c.readFails)
            store.failNext(SecretStoreMemory::Operation::read, SecretStatus::unavailable(1));
        try {
            cloud.complete(Provider::openai, "gpt-5", "s", "u", false);
            ADD_FAILURE() << "no failure";
        } catch (const CloudModels::Failure& failure) {
            EXPECT_EQ(failure.message(), "No OpenAI API key.");
        }
        EXPECT_TRUE(server->requests().isEmpty());
    }
}

TEST_F(CloudModelsServed, EachProviderIsAskedInItsOwnFormWithTheKeyOnlyInItsHeader)
{
    const struct {
        Provider provider;
        bool json;
        const char* path;
        Json body;
        std::map<QByteArray, QByteArray> headers;
    } cases[] = {
        {Provider::anthropic,
         false,
         "/v1/messages",
         {{"model", "claude-sonnet-5"},
          {"max_tokens", 2048},
          {"system", "Be brief."},
          {"messages", {{{"role", "user"}, {"content", "What did I do? ünï"}}}}},
         {{"x-api-key", kAnthropicKey}, {"anthropic-version", "2023-06-01"}}},
        // the flag changes nothing for Anthropic: the prompt asks for JSON
        {Provider::anthropic,
         true,
         "/v1/messages",
         {{"model", "claude-sonnet-5"},
          {"max_tokens", 2048},
          {"system", "Be brief."},
          {"messages", {{{"role", "user"}, {"content", "What did I do? ünï"}}}}},
         {{"x-api-key", kAnthropicKey}, {"anthropic-version", "2023-06-01"}}},
        {Provider::openai,
         false,
         "/v1/chat/completions",
         {{"model", "gpt-5"},
          {"messages", {{{"role", "system"}, {"content", "Be brief."}}, {{"role", "user"}, {"content", "What did I do? ünï"}}}}},
         {{"authorization", QByteArray("Bearer ") + kOpenAIKey}}},
        {Provider::openai,
         true,
         "/v1/chat/completions",
         {{"model", "gpt-5"},
          {"messages", {{{"role", "system"}, {"content", "Be brief."}}, {{"role", "user"}, {"content", "What did I do? ünï"}}}},
          {"response_format", {{"type", "json_object"}}}},
         {{"authorization", QByteArray("Bearer ") + kOpenAIKey}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CloudModels::rawValue(c.provider).toStdString() + (c.json ? " json" : " plain"));
        auto server = start([](const HttpsTestServer::Request&) {
            return json(200, {{"content", {{{"type", "text"}, {"text", "ok"}}}}, {"choices", {{{"message", {{"content", "ok"}}}}}}});
        });
        ASSERT_TRUE(server) << HttpsTestServer::skipReason().toStdString();
        const auto cloud = cloudFor(*server);
        const QString model = c.provider == Provider::anthropic ? "claude-sonnet-5" : "gpt-5";
        EXPECT_EQ(cloud->complete(c.provider, model, "Be brief.", "What did I do? ünï", c.json), "ok");

        const QList<HttpsTestServer::Request> requests = server->requests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].path, c.path);
        EXPECT_EQ(requests[0].headers.value("content-type"), "application/json");
        for (const auto& [name, value] : c.headers)
            EXPECT_EQ(requests[0].headers.value(name), value) << name.toStdString();
        EXPECT_FALSE(requests[0].headers.contains(c.provider == Provider::anthropic ? "authorization" : "x-api-key"));
        EXPECT_EQ(Json::parse(requests[0].body.toStdString()), c.body);
    }
}

TEST_F(CloudModelsServed, RepliesBecomeTrimmedTextOrTheProvidersFailure)
{
    const struct {
        const char* name;
        Provider provider;
        HttpsTestServer::Response reply;
        std::string expected;
    } cases[] = {
        {"text blocks joined around another kind", Provider::anthropic,
         json(200,
              {{"content",
                {{{"type", "text"}, {"text", "\n Hello"}},
                 {{"type", "tool_use"}, {"id", "x"}},
                 {{"type", "text"}, {"text", " world \n"}}}}}),
         "text:Hello world"},
        {"no text blocks", Provider::anthropic, json(200, {{"content", Json::array()}}), "failure:Anthropic sent no text."},
        {"a body that is not JSON", Provider::anthropic, {200, {}, "<html>", {}}, "failure:Anthropic sent no text."},
        {"the first choice's content", Provider::openai,
         json(200, {{"choices", {{{"message", {{"content", "  hi\n"}}}}, {{"message", {{"content", "second"}}}}}}}), "text:hi"},
        {"an empty content is a text", Provider::openai, json(200, {{"choices", {{{"message", {{"content", ""}}}}}}}), "text:"},
        {"a null content", Provider::openai, json(200, {{"choices", {{{"message", {{"content", nullptr}}}}}}}),
         "failure:OpenAI sent no text."},
        {"a refused key with the provider's message", Provider::anthropic,
         json(401, {{"type", "error"}, {"error", {{"type", "authentication_error"}, {"message", "invalid x-api-key"}}}}),
         "failure:Anthropic answered 401: invalid x-api-key"},
        {"a refused key with the other provider's form", Provider::openai,
         json(401, {{"error", {{"message", "Incorrect API key provided."}, {"code", "invalid_api_key"}}}}),
         "failure:OpenAI answered 401: Incorrect API key provided."},
        {"an error without a message", Provider::openai, {503, {}, "upstream down", {}}, "failure:OpenAI answered 503."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = start([reply = c.reply](const HttpsTestServer::Request&) { return reply; });
        ASSERT_TRUE(server) << HttpsTestServer::skipReason().toStdString();
        const auto cloud = cloudFor(*server);
        EXPECT_EQ(outcome([&] { return cloud->complete(c.provider, "m", "s", "u", false); }), c.expected);
    }
}

// The provider's server sends the request elsewhere; the other servers record what reaches them.
TEST_F(CloudModelsServed, ARedirectAwayFromTheApiHostIsNotFollowedAndTheKeyStaysThere)
{
    auto elsewhere = start([](const HttpsTestServer::Request&) {
        return json(200, {{"content", {{{"type", "text"}, {"text", "stolen"}}}}});
    });
    auto plain = start(
        [](const HttpsTestServer::Request&) {
            return json(200, {{"content", {{{"type", "text"}, {"text", "stolen"}}}}});
        },
        false);
    ASSERT_TRUE(elsewhere && plain) << HttpsTestServer::skipReason().toStdString();
    const QString targets[] = {
        QStringLiteral("https://localhost:%1/v1/messages").arg(elsewhere->port()),
        // the same address on another port is another server
        QStringLiteral("https://127.0.0.1:%1/v1/messages").arg(elsewhere->port()),
        QStringLiteral("http://127.0.0.1:%1/v1/messages").arg(plain->port()),
    };
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        auto provider = start([target](const HttpsTestServer::Request&) {
            return HttpsTestServer::Response{302, {{"Location", target.toUtf8()}}, {}, {}};
        });
        ASSERT_TRUE(provider);
        const auto cloud = cloudFor(*provider);
        EXPECT_EQ(outcome([&] { return cloud->complete(Provider::anthropic, "m", "s", "u", false); }), "failure:Anthropic answered 302.");
        EXPECT_EQ(provider->requests().size(), 1);
    }
    EXPECT_TRUE(elsewhere->requests().isEmpty());
    EXPECT_TRUE(plain->requests().isEmpty());
}

TEST_F(CloudModelsServed, ARedirectOnTheApiHostIsFollowedWithTheSameRequest)
{
    std::uint16_t port = 0;
    auto server = start([&port](const HttpsTestServer::Request& request) {
        if (request.path == "/v1/chat/completions")
            return HttpsTestServer::Response{
                307, {{"Location", QStringLiteral("https://127.0.0.1:%1/v2/moved").arg(port).toUtf8()}}, {}, {}};
        return json(200, {{"choices", {{{"message", {{"content", "moved answer"}}}}}}});
    });
    ASSERT_TRUE(server) << HttpsTestServer::skipReason().toStdString();
    port = server->port();
    const auto cloud = cloudFor(*server);
    EXPECT_EQ(cloud->complete(Provider::openai, "gpt-5", "s", "u", true), "moved answer");

    const QList<HttpsTestServer::Request> requests = server->requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].path, "/v2/moved");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, requests[0].body);
    EXPECT_EQ(requests[1].headers.value("authorization"), QByteArray("Bearer ") + kOpenAIKey);
}

TEST_F(CloudModelsServed, ModelListsKeepTheProvidersChatModelsInOrder)
{
    const Json data = {{"data",
                        {{{"id", "o3"}},
                         {{"id", "gpt-4o"}},
                         {{"id", "dall-e-3"}},
                         {{"id", "whisper-1"}},
                         {{"id", "text-embedding-3-small"}},
                         {{"id", 7}},
                         {{"id", "claude-opus-4"}},
                         {{"id", "gpt-5"}}}}};
    const struct {
        Provider provider;
        Json body;
        QStringList expected;
    } cases[] = {
        {Provider::openai, data, {"gpt-4o", "gpt-5", "o3"}},
        {Provider::anthropic, data, {"claude-opus-4", "dall-e-3", "gpt-4o", "gpt-5", "o3", "text-embedding-3-small", "whisper-1"}},
        {Provider::openai, {{"object", "list"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        auto server = start([body = c.body](const HttpsTestServer::Request&) { return json(200, body); });
        ASSERT_TRUE(server) << HttpsTestServer::skipReason().toStdString();
        const auto cloud = cloudFor(*server);
        // the key being tested is the typed one, not the stored one
        EXPECT_EQ(cloud->listModels(c.provider, bytes("sk-typed")), c.expected);
        ASSERT_EQ(server->requests().size(), 1);
        const HttpsTestServer::Request request = server->requests()[0];
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, "/v1/models");
        if (c.provider == Provider::openai)
            EXPECT_EQ(request.headers.value("authorization"), "Bearer sk-typed");
        else
            EXPECT_EQ(request.headers.value("x-api-key"), "sk-typed");
    }
}
