// The private Wayland desktop the Wayland layers are tested on: the compositor
// answers, and the screen-cast portal offers what those layers rely on.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

QVariant portalProperty(const QString& interface, const QString& name)
{
    QDBusMessage get =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 10'000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

TEST(WaylandDesktopTest, CompositorAndScreenCastPortalAnswer)
{
    if (qEnvironmentVariableIsEmpty("TAVRIK_WAYLAND_SESSION"))
        GTEST_SKIP() << "needs tests/support/with-wayland";
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));

    QProcess outputs;
    outputs.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_outputs")});
    ASSERT_TRUE(outputs.waitForFinished(10'000));
    EXPECT_TRUE(outputs.readAllStandardOutput().contains("HEADLESS-1"));

    // Version 4 carries persist_mode and restore tokens; 1 is the monitor source type.
    EXPECT_GE(portalProperty(QStringLiteral("org.freedesktop.portal.ScreenCast"), QStringLiteral("version")).toUInt(), 4u);
    EXPECT_TRUE(portalProperty(QStringLiteral("org.freedesktop.portal.ScreenCast"), QStringLiteral("AvailableSourceTypes")).toUInt() & 1u);
}

} // namespace
