#include "common/Clock.h"
#include "connectors/ConnectorClient.h"
#include "platform/secrets/SecretStoreLibsecret.h"
#include "storage/KeychainKey.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace tavrik {
namespace {

// What another client of the keyring prints for `secret-tool <arguments>`.
QByteArray secretTool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("secret-tool"), arguments);
    if (!process.waitForStarted() || !process.waitForFinished(30'000))
        return {};
    return process.readAllStandardOutput() + process.readAllStandardError();
}

SecureBytes bytesOf(const QByteArray& text)
{
    return SecureBytes(reinterpret_cast<const std::uint8_t*>(text.constData()), std::size_t(text.size()));
}

TEST(ConnectorKeyring, SettingsAreOneItemOtherKeyringClientsSee)
{
    if (QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty())
        GTEST_SKIP() << "secret-tool is not installed (Debian package libsecret-tools)";
    SecretStoreLibsecret keyring(std::chrono::seconds(20));
    ManualClock clock;
    const ConnectorClient client({&keyring, &clock, QStringLiteral("1.0"), {}});

    client.save({{"webhook", "https://hooks.slack.com/services/A"}}, ConnectorKind::slack);
    client.save({{"webhook", "https://hooks.slack.com/services/B"}}, ConnectorKind::slack);
    EXPECT_EQ(secretTool({"lookup", "account", "connector-slack"}), R"({"webhook":"https://hooks.slack.com/services/B"})");
    const QByteArray found = secretTool({"search", "--all", "account", "connector-slack"});
    EXPECT_EQ(found.count("label = Tavrik connector-slack"), 1) << found.constData();

    // An item of another shape is not connected; the others still are.
    keyring.replace(KeychainKey::connectorAccount("notion"), KeychainKey::label("connector-notion"), bytesOf("plain text"));
    keyring.replace(KeychainKey::connectorAccount("github"), KeychainKey::label("connector-github"), bytesOf(R"({"token":7})"));
    keyring.replace(KeychainKey::connectorAccount("webhook"), KeychainKey::label("connector-webhook"), bytesOf("{}"));
    EXPECT_EQ(client.connectedKinds(), (std::set<ConnectorKind>{ConnectorKind::slack, ConnectorKind::webhook}));

    client.remove(ConnectorKind::slack);
    EXPECT_TRUE(secretTool({"lookup", "account", "connector-slack"}).isEmpty());
    EXPECT_EQ(ConnectorClient::connectedCache(), std::set<ConnectorKind>{ConnectorKind::webhook});
}

} // namespace
} // namespace tavrik
