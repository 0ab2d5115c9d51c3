// Runs inside a private D-Bus session with its own unlocked gnome-keyring
// (tests/support/with-keyring), never against the user's keyring.
#include "storage/KeychainKey.h"

#include "platform/secrets/SecretStoreLibsecret.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace tavrik;

namespace {

struct ToolResult {
    bool ran = false;
    int exitCode = -1;
    QByteArray output;
};

ToolResult secretTool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("secret-tool"), arguments);
    if (!process.waitForStarted() || !process.waitForFinished(30'000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit, process.exitCode(), process.readAllStandardOutput()};
}

QByteArray bytesOf(const SecureBytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

class KeychainKeyKeyring : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty())
            GTEST_SKIP() << "secret-tool is not installed (Debian package libsecret-tools)";
    }
};

} // namespace

TEST_F(KeychainKeyKeyring, KeysSurviveIntoASecondInstanceAndOtherClientsSeeThem)
{
    const QString databaseAccount(KeychainKey::kDatabaseKeyAccount);
    const QString segmentAccount(KeychainKey::kSegmentKeyAccount);

    SecretStoreLibsecret firstStore;
    const KeychainKey first(firstStore);
    const SecureBytes databaseKey = first.loadOrCreate(databaseAccount);
    const SecureBytes segmentKey = first.loadOrCreate(segmentAccount);
    ASSERT_EQ(databaseKey.size(), 32u);
    ASSERT_EQ(segmentKey.size(), 32u);
    EXPECT_FALSE(databaseKey == segmentKey);

    SecretStoreLibsecret secondStore;
    const KeychainKey second(secondStore);
    EXPECT_TRUE(second.loadOrCreate(databaseAccount) == databaseKey);
    EXPECT_TRUE(*second.read(segmentAccount) == segmentKey);

    // Another Secret Service client sees the raw 32 bytes under the account alone.
    const ToolResult lookup = secretTool({QStringLiteral("lookup"), QStringLiteral("account"), databaseAccount});
    ASSERT_TRUE(lookup.ran);
    EXPECT_EQ(lookup.exitCode, 0);
    EXPECT_EQ(lookup.output.size(), 32);
    EXPECT_TRUE(lookup.output == bytesOf(databaseKey)) << "secret-tool returned other bytes";

    // Checked by substring so a failure never prints the secret line of the listing.
    const ToolResult search = secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("account"), databaseAccount});
    ASSERT_TRUE(search.ran);
    EXPECT_EQ(search.output.count("\nlabel = "), 1) << "exactly one item per account";
    EXPECT_TRUE(search.output.contains("\nlabel = Tavrik database-key\n"));
    EXPECT_TRUE(search.output.contains("\nschema = com.tavrik.Tavrik\n"));
}

TEST_F(KeychainKeyKeyring, StoreReplacesTheOnlyItemAndRemoveLeavesNothing)
{
    SecretStoreLibsecret store;
    const KeychainKey keychain(store);
    const QString account = KeychainKey::syncPairAccount(QStringLiteral("phone-1"));
    EXPECT_FALSE(keychain.read(account).has_value());
    keychain.remove(account);

    const SecureBytes first = keychain.loadOrCreate(account);
    SecureBytes replacement(32);
    replacement.data()[0] = 0x00;
    replacement.data()[1] = '\n';
    replacement.data()[31] = 0xff;
    EXPECT_FALSE(first == replacement);
    ASSERT_TRUE(keychain.store(replacement, account).isOk());
    EXPECT_TRUE(*keychain.read(account) == replacement);

    const ToolResult search = secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("account"), account});
    EXPECT_EQ(search.output.count("\nlabel = "), 1);

    keychain.remove(account);
    EXPECT_FALSE(keychain.read(account).has_value());
    EXPECT_EQ(secretTool({QStringLiteral("lookup"), QStringLiteral("account"), account}).output, QByteArray());
}
