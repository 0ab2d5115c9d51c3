// The sharing token as the desktop's keyring holds it: the item
// "library-token" is what goes out, and without the item nothing does.
#include "platform/secrets/SecretStoreLibsecret.h"
#include "sharing/ShareClient.h"
#include "sharing/ShareError.h"
#include "storage/KeychainKey.h"
#include "support/HttpsTestServer.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using Server = test::HttpsTestServer;

TEST(ShareKeyring, TheStoredTokenIsSentAndItsAbsenceStopsTheRequest)
{
    const auto server = Server::start([](const Server::Request&) { return Server::Response{200, {}, R"({"email":"me@x.y"})", {}}; });
    if (!server)
        GTEST_SKIP() << Server::skipReason().toStdString();
    SecretStoreLibsecret keyring(std::chrono::seconds(20));
    ShareClient::Config config;
    config.siteBase = server->url(QString());
    config.caFile = QFile::encodeName(server->caFile());
    const ShareClient client(config, keyring);

    const QByteArray token = "tok-from-keyring";
    ASSERT_TRUE(KeychainKey(keyring)
                    .store(SecureBytes(reinterpret_cast<const std::uint8_t*>(token.constData()), std::size_t(token.size())),
                           KeychainKey::kLibraryTokenAccount)
                    .isOk());
    EXPECT_EQ(client.account().email, "me@x.y");
    ASSERT_EQ(server->requests().size(), 1);
    EXPECT_EQ(server->requests()[0].headers.value("authorization"), "Bearer tok-from-keyring");

    KeychainKey(keyring).remove(KeychainKey::kLibraryTokenAccount);
    try {
        client.account();
        ADD_FAILURE() << "a request went out without a token";
    } catch (const ShareError& error) {
        EXPECT_EQ(error.message(), ShareError::kConnectFirst);
        EXPECT_TRUE(error.forgetsAccount());
    }
    EXPECT_EQ(server->requests().size(), 1);
}

} // namespace
} // namespace tavrik
