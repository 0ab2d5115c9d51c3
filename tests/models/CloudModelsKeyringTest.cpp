// Runs inside a private D-Bus session with its own unlocked gnome-keyring
// (tests/support/with-keyring), never against the user's keyring.
#include "models/CloudModels.h"

#include "platform/secrets/SecretStoreLibsecret.h"

#include <gtest/gtest.h>

using namespace tavrik;
using Provider = CloudModels::Provider;

TEST(CloudModelsKeyring, AKeyStoredInTheKeyringIsFoundByTheNextStart)
{
    const QByteArray key = "sk-proj-ünï-123";
    const SecureBytes keyBytes(reinterpret_cast<const std::uint8_t*>(key.data()), std::size_t(key.size()));
    {
        SecretStoreLibsecret store;
        CloudModels cloud(store);
        cloud.setKey(keyBytes, Provider::openai);
        cloud.setKey(keyBytes, Provider::openai);
        EXPECT_TRUE(cloud.isConfigured(Provider::openai));
    }
    SecretStoreLibsecret store;
    CloudModels cloud(store);
    cloud.configuredProviders();
    EXPECT_TRUE(cloud.isConfigured(Provider::openai));
    EXPECT_FALSE(cloud.isConfigured(Provider::anthropic));
    const std::optional<SecureBytes> stored = cloud.apiKey(Provider::openai);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(*stored == keyBytes);
}
