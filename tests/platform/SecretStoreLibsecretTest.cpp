// Runs inside a private D-Bus session with its own unlocked gnome-keyring
// (tests/support/with-keyring), never against the user's keyring.
#include "platform/secrets/SecretStoreLibsecret.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <gtest/gtest.h>

#include <chrono>

using namespace tavrik;
using namespace std::chrono_literals;

namespace {

SecureBytes awkwardBytes()
{
    // NUL, line feed and high bytes: the store must keep raw bytes, not text.
    const std::uint8_t bytes[] = {0x00, 0x0a, 0xff, 0x80, 0x00, 't', 'a', 'v', 0x0d, 0x00, 0xc3, 0x28};
    return SecureBytes(bytes, sizeof bytes);
}

bool lockDefaultCollection()
{
    const auto call = [](const QString& method) {
        return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                                              QStringLiteral("org.freedesktop.Secret.Service"), method);
    };
    const QDBusReply<QDBusObjectPath> alias =
        QDBusConnection::sessionBus().call(call(QStringLiteral("ReadAlias")) << QStringLiteral("default"));
    if (!alias.isValid() || alias.value().path() == QLatin1String("/"))
        return false;
    const QDBusMessage locked =
        QDBusConnection::sessionBus().call(call(QStringLiteral("Lock")) << QVariant::fromValue(QList<QDBusObjectPath>{alias.value()}));
    return locked.type() == QDBusMessage::ReplyMessage;
}

} // namespace

TEST(SecretStoreLibsecret, KeepsRawBytesAndNeverReplacesOnAdd)
{
    SecretStoreLibsecret store;
    const QString account = QStringLiteral("test-raw-bytes");
    store.remove(account);

    ASSERT_EQ(store.add(account, QStringLiteral("Tavrik test-raw-bytes"), awkwardBytes()), SecretStatus::success());
    SecretStore::ReadResult read = store.read(account);
    ASSERT_EQ(read.status, SecretStatus::success());
    ASSERT_TRUE(read.bytes);
    EXPECT_TRUE(*read.bytes == awkwardBytes());

    SecureBytes other(32);
    EXPECT_EQ(store.add(account, QStringLiteral("Tavrik test-raw-bytes"), other), SecretStatus::duplicate());
    read = SecretStoreLibsecret().read(account);
    ASSERT_TRUE(read.bytes);
    EXPECT_TRUE(*read.bytes == awkwardBytes()) << "a duplicate add must leave the stored bytes alone";

    EXPECT_EQ(store.remove(account), SecretStatus::success());
    EXPECT_EQ(store.remove(account), SecretStatus::notFound());
    read = store.read(account);
    EXPECT_EQ(read.status, SecretStatus::notFound());
    EXPECT_FALSE(read.bytes);
}

TEST(SecretStoreLibsecret, AccountsAreSeparateItems)
{
    SecretStoreLibsecret store;
    const QString a = QStringLiteral("test-a");
    const QString b = QStringLiteral("test-a-longer");
    store.remove(a);
    store.remove(b);
    SecureBytes first(4), second(4);
    first.data()[0] = 1;
    second.data()[0] = 2;
    ASSERT_TRUE(store.add(a, QStringLiteral("Tavrik test-a"), first).isOk());
    ASSERT_TRUE(store.add(b, QStringLiteral("Tavrik test-a-longer"), second).isOk());
    EXPECT_TRUE(*store.read(a).bytes == first);
    EXPECT_TRUE(*store.read(b).bytes == second);
    EXPECT_TRUE(store.remove(a).isOk());
    EXPECT_TRUE(*store.read(b).bytes == second);
}

// Last in this program: it leaves the keyring locked.
TEST(SecretStoreLibsecret, ALockedKeyringIsNoServiceNeverAMissingItem)
{
    // The unlock prompt fails at once without a display, or goes unanswered until the timeout.
    SecretStoreLibsecret store(2s);
    const QString account = QStringLiteral("test-locked");
    store.remove(account);
    ASSERT_TRUE(store.add(account, QStringLiteral("Tavrik test-locked"), awkwardBytes()).isOk());
    ASSERT_TRUE(lockDefaultCollection());

    const SecretStore::ReadResult read = store.read(account);
    EXPECT_EQ(read.status.code, SecretStatus::Code::noService) << "a locked key must not read as absent";
    EXPECT_FALSE(read.bytes);
    EXPECT_EQ(store.add(account, QStringLiteral("Tavrik test-locked"), SecureBytes(32)), SecretStatus::duplicate());
    EXPECT_EQ(store.add(QStringLiteral("test-locked-new"), QStringLiteral("Tavrik test-locked-new"), SecureBytes(32)).code,
              SecretStatus::Code::noService);
}
