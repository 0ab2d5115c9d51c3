#include "models/CloudModels.h"

#include "LoopbackHttpServer.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "storage/KeychainKey.h"

#include <gtest/gtest.h>

using namespace tavrik;
using Provider = CloudModels::Provider;
using tavrik::test::LoopbackHttpServer;

namespace {

SecureBytes bytes(QByteArrayView text)
{
    return SecureBytes(reinterpret_cast<const std::uint8_t*>(text.data()), std::size_t(text.size()));
}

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
    store.failNext(SecretStoreMemory::Operation::add, SecretStatus::unavailable(3));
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
        LoopbackHttpServer server;
        SecretStoreMemory store;
        if (!c.key.isEmpty()) {
            ASSERT_TRUE(store.add("provider-openai", "Tavrik provider-openai", bytes(c.key)).isOk());
        }
        CloudModels::Endpoints endpoints;
        endpoints.anthropicHost = endpoints.openaiHost = "127.0.0.1";
        endpoints.port = server.port();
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
        EXPECT_EQ(server.connections(), 0);
    }
}
