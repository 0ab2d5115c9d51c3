// The D-Bus sources of the activity monitor against stand-ins of logind, the
// screen saver and power-profiles-daemon on a private bus.
#include "platform/PrivateBus.h"
#include "platform/session/LogindLockMonitor.h"
#include "platform/session/LogindSleepMonitor.h"
#include "platform/session/PowerProfileMonitorDBus.h"
#include "platform/session/ScreenSaverMonitorDBus.h"
#include "support/FakeSessionServices.h"
#include "support/XvfbSession.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace tavrik {
namespace {

using test::FakeSessionServices;
using test::waitUntil;

class SessionSignalsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus)";
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(bus.start(folder.path()));
        services = std::make_unique<FakeSessionServices>(bus.address());
        ASSERT_TRUE(services->isReady());
        client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("session-signals-client"));
        ASSERT_TRUE(client.isConnected());
    }

    void TearDown() override
    {
        client = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(QStringLiteral("session-signals-client"));
        services.reset();
    }

    // Starts a source and records what it reports.
    void watch(SystemFlagSource& source)
    {
        source.start([this](bool v) { reported.push_back(v); });
    }
    // One round trip to the bus: the source's match rules, sent before it,
    // are in place afterwards.
    void sync() { client.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")); }
    bool reportedExactly(std::vector<bool> values)
    {
        return waitUntil([&] { return reported == values; }, std::chrono::seconds(5));
    }

    QTemporaryDir folder;
    PrivateBus bus;
    std::unique_ptr<FakeSessionServices> services;
    QDBusConnection client{QString()};
    std::vector<bool> reported;
};

TEST_F(SessionSignalsTest, SleepFollowsPrepareForSleep)
{
    LogindSleepMonitor sleep(client);
    watch(sleep);
    sync();
    services->prepareForSleep(true);
    ASSERT_TRUE(reportedExactly({true}));
    EXPECT_TRUE(sleep.value());
    services->prepareForSleep(false);
    ASSERT_TRUE(reportedExactly({true, false}));
}

TEST_F(SessionSignalsTest, SleepAlreadyUnderWayAtStart)
{
    services->prepareForSleep(true);
    LogindSleepMonitor sleep(client);
    watch(sleep);
    EXPECT_TRUE(reportedExactly({true}));
}

TEST_F(SessionSignalsTest, LockFollowsTheSessionSignalsAndHint)
{
    services->setLockedHint(true); // locked before we look
    for (const QString& sessionID : {QString(), QStringLiteral("c2")}) {
        SCOPED_TRACE(sessionID.toStdString());
        reported.clear();
        services->setLockedHint(true);
        LogindLockMonitor lock(client, sessionID);
        watch(lock);
        ASSERT_TRUE(reportedExactly({true}));
        EXPECT_EQ(lock.sessionPath(), QString::fromLatin1(FakeSessionServices::kSessionPath));
        services->unlockSignal();
        ASSERT_TRUE(reportedExactly({true, false}));
        services->lockSignal();
        ASSERT_TRUE(reportedExactly({true, false, true}));
        services->setLockedHint(false);
        ASSERT_TRUE(reportedExactly({true, false, true, false}));
        services->setLockedHint(false); // no change, no report
        services->lockSignal();
        ASSERT_TRUE(reportedExactly({true, false, true, false, true}));
    }
}

// The first LockedHint read is answered only after the service sent a Lock
// signal; the older reply must not unlock again.
TEST_F(SessionSignalsTest, ASignalWinsOverAnOlderRead)
{
    services->lockDuringNextHintRead();
    LogindLockMonitor lock(client, QString());
    watch(lock);
    ASSERT_TRUE(reportedExactly({true}));
    waitUntil([] { return false; }, std::chrono::milliseconds(300)); // the reply comes in too
    EXPECT_EQ(reported, std::vector<bool>{true});
    EXPECT_TRUE(lock.value());
}

TEST_F(SessionSignalsTest, ScreenSaverFollowsActiveChanged)
{
    ScreenSaverMonitorDBus saver(client);
    watch(saver);
    sync();
    services->setScreenSaverActive(true);
    ASSERT_TRUE(reportedExactly({true}));
    services->setScreenSaverActive(false);
    ASSERT_TRUE(reportedExactly({true, false}));
}

TEST_F(SessionSignalsTest, LowPowerIsThePowerSaverProfile)
{
    services->setPowerProfile(QStringLiteral("power-saver"));
    PowerProfileMonitorDBus power(client);
    watch(power);
    ASSERT_TRUE(reportedExactly({true}));
    services->setPowerProfile(QStringLiteral("performance"));
    ASSERT_TRUE(reportedExactly({true, false}));
    services->setPowerProfile(QStringLiteral("balanced"));
    services->setPowerProfile(QStringLiteral("power-saver"));
    ASSERT_TRUE(reportedExactly({true, false, true}));
}

TEST_F(SessionSignalsTest, MissingServicesLeaveTheFlagsFalse)
{
    services.reset(); // nobody owns the names any more
    LogindLockMonitor lock(client, QString());
    ScreenSaverMonitorDBus saver(client);
    watch(lock);
    watch(saver);
    waitUntil([] { return false; }, std::chrono::milliseconds(300)); // let the failed calls come back
    EXPECT_TRUE(reported.empty());
    EXPECT_FALSE(lock.value());
    EXPECT_TRUE(lock.sessionPath().isEmpty());
}

} // namespace
} // namespace tavrik
