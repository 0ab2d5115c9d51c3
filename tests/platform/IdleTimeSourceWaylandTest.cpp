// Idle time on a Wayland session: the desktops' idle services, asked on a
// private bus with stand-ins, and the still-screen fallback.
#include "platform/wayland/IdleTimeSourceWayland.h"

#include "platform/PrivateBus.h"

#include <QDBusMessage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace tavrik;

namespace {

// One idle service: answers `method` with `value` (as the D-Bus type the
// desktop uses), or with an error when `value` is empty.
class FakeIdleService : public QDBusVirtualObject {
public:
    FakeIdleService(QString method, std::optional<qulonglong> value, bool asUint32)
        : m_method(std::move(method))
        , m_value(value)
        , m_asUint32(asUint32)
    {
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != m_method)
            return false;
        if (!m_value)
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("not now")));
        else if (m_asUint32)
            connection.send(message.createReply(uint(*m_value)));
        else
            connection.send(message.createReply(*m_value));
        return true;
    }

private:
    QString m_method;
    std::optional<qulonglong> m_value;
    bool m_asUint32;
};

struct Desktop {
    const char* name;
    // absent: no such service; nullopt inside: the service answers with an error
    std::optional<std::optional<qulonglong>> mutterMs;
    std::optional<std::optional<qulonglong>> screenSaverSeconds;
    const char* chosen;
    std::optional<double> seconds;
};

class IdleTimeSourceWaylandTest : public ::testing::TestWithParam<Desktop> {};

TEST_P(IdleTimeSourceWaylandTest, TakesTheFirstSourceThatAnswers)
{
    const Desktop& desktop = GetParam();
    // The compositor's protocol is tried on the private Wayland desktop (FrontWindowWaylandTest).
    qunsetenv("WAYLAND_DISPLAY");
    QTemporaryDir folder;
    PrivateBus bus;
    if (!bus.start(folder.path()))
        GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus)";
    std::unique_ptr<FakeIdleService> mutter;
    std::unique_ptr<StandInService> mutterService;
    if (desktop.mutterMs) {
        mutter = std::make_unique<FakeIdleService>(QStringLiteral("GetIdletime"), *desktop.mutterMs, false);
        mutterService =
            std::make_unique<StandInService>(bus.address(), QStringLiteral("mutter"), QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                                             QStringLiteral("org.gnome.Mutter.IdleMonitor"), *mutter);
        ASSERT_TRUE(mutterService->startAndRegister());
    }
    std::unique_ptr<FakeIdleService> screenSaver;
    std::unique_ptr<StandInService> screenSaverService;
    if (desktop.screenSaverSeconds) {
        screenSaver = std::make_unique<FakeIdleService>(QStringLiteral("GetSessionIdleTime"), *desktop.screenSaverSeconds, true);
        screenSaverService =
            std::make_unique<StandInService>(bus.address(), QStringLiteral("screensaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                                             QStringLiteral("org.freedesktop.ScreenSaver"), *screenSaver);
        ASSERT_TRUE(screenSaverService->startAndRegister());
    }
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("client"));
    ASSERT_TRUE(client.isConnected());

    int frameReads = 0;
    IdleTimeSourceWayland source(
        [&]() -> std::optional<double> {
            ++frameReads;
            return 12.5;
        },
        client);
    const std::optional<double> seconds = source.idleSeconds();
    EXPECT_EQ(source.chosenSource(), QString::fromLatin1(desktop.chosen));
    ASSERT_EQ(seconds.has_value(), desktop.seconds.has_value());
    if (seconds) {
        EXPECT_DOUBLE_EQ(*seconds, *desktop.seconds);
    }
    EXPECT_EQ(frameReads, desktop.chosen == std::string("the time since the screen last changed") ? 1 : 0);

    // The choice holds: a desktop service that goes away is not replaced by
    // the fallback behind the caller's back.
    mutterService.reset();
    screenSaverService.reset();
    const std::optional<double> later = source.idleSeconds();
    EXPECT_EQ(source.chosenSource(), QString::fromLatin1(desktop.chosen));
    EXPECT_EQ(later, frameReads == 0 ? std::nullopt : std::optional<double>(12.5));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
}

constexpr auto kNone = std::nullopt;
const std::optional<qulonglong> kError = std::nullopt;

INSTANTIATE_TEST_SUITE_P(Desktops, IdleTimeSourceWaylandTest,
                         ::testing::Values(
                             // GNOME, milliseconds; asked before KDE's service even where both run
                             Desktop{"gnome", std::optional<qulonglong>(4200), std::optional<qulonglong>(9), "org.gnome.Mutter.IdleMonitor",
                                     4.2},
                             // KDE, seconds
                             Desktop{"kde", kNone, std::optional<qulonglong>(9), "org.freedesktop.ScreenSaver", 9.0},
                             // a service that errors falls through to the next
                             Desktop{"mutterFails", kError, std::optional<qulonglong>(7), "org.freedesktop.ScreenSaver", 7.0},
                             // wlroots and the like: neither service, so the screen's stillness
                             Desktop{"none", kNone, kNone, "the time since the screen last changed", 12.5},
                             Desktop{"bothFail", kError, kError, "the time since the screen last changed", 12.5}),
                         [](const ::testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

TEST(IdleTimeSourceWaylandFallbackTest, AnUnconnectedScreenGivesNothing)
{
    QTemporaryDir folder;
    PrivateBus bus;
    if (!bus.start(folder.path()))
        GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus)";
    qunsetenv("WAYLAND_DISPLAY");
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("bare"));
    IdleTimeSourceWayland source({}, client);
    EXPECT_EQ(source.idleSeconds(), std::nullopt);
    QDBusConnection::disconnectFromBus(QStringLiteral("bare"));
}

} // namespace
