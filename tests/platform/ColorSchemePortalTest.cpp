// The desktop's light or dark preference, against a stand-in settings portal
// on a private bus.
#include "platform/session/ColorSchemePortal.h"

#include "platform/PrivateBus.h"
#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

using namespace tavrik;

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// Answers Read for the colour scheme with the value the test sets.
class FakePortal : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("Read"))
            return false;
        const QStringList arguments{message.arguments().value(0).toString(), message.arguments().value(1).toString()};
        if (arguments != QStringList{QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")}) {
            connection.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key")));
            return true;
        }
        // The portal wraps the value in one more variant.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(uint(scheme.load())))))));
        return true;
    }
    std::atomic<uint> scheme{1};
};

TEST(ColorSchemePortalTest, ReadsThePreferenceAndFollowsItsChanges)
{
    QTemporaryDir folder;
    PrivateBus bus;
    if (!bus.start(folder.path()))
        GTEST_SKIP() << "dbus-daemon is not installed";
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("client"));
    ASSERT_TRUE(client.isConnected());

    // No portal: no preference, and no change announced once the question
    // came back unanswered (replies on one connection keep their order).
    {
        ColorSchemePortal absent(client);
        bool answered = false;
        absent.setChangedHandler([&] { answered = true; });
        client.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        QCoreApplication::processEvents();
        EXPECT_FALSE(answered);
        EXPECT_EQ(absent.prefersDark(), std::nullopt);
    }

    FakePortal fake;
    StandInService service(bus.address(), QStringLiteral("portal"), kPath, QStringLiteral("org.freedesktop.portal.Desktop"), fake);
    ASSERT_TRUE(service.startAndRegister());
    ColorSchemePortal portal(client);
    int changes = 0;
    portal.setChangedHandler([&] { ++changes; });
    // The first answer arrives like a change.
    ASSERT_TRUE(test::waitUntil([&] { return changes == 1; }));
    EXPECT_EQ(portal.prefersDark(), true);

    // The desktop switches to light: the portal says so with a signal.
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
    signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme") << QVariant::fromValue(QDBusVariant(uint(2)));
    // From the portal's own connection: the match names the portal as sender.
    QDBusConnection sender(QStringLiteral("portal"));
    ASSERT_TRUE(sender.send(signal));
    ASSERT_TRUE(test::waitUntil([&] { return changes == 2; }));
    EXPECT_EQ(portal.prefersDark(), false);

    // Another key changes nothing; "no preference" (0) is no preference.
    QDBusMessage other = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
    other << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("accent-color") << QVariant::fromValue(QDBusVariant(uint(1)));
    sender.send(other);
    QDBusMessage none = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
    none << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme") << QVariant::fromValue(QDBusVariant(uint(0)));
    sender.send(none);
    ASSERT_TRUE(test::waitUntil([&] { return changes == 3; }));
    EXPECT_EQ(portal.prefersDark(), std::nullopt);
}

} // namespace
