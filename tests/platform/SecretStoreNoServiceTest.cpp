// What the keyring calls do when no Secret Service can answer. GLib connects to the
// session bus once per process, so the suites below run in their written order:
// first with no bus at all, then on a private bus without the service, then with a
// service that takes the name and never replies. A bus that never answers at all is
// SecretStoreHungBusTest.
#include "platform/secrets/SecretStoreLibsecret.h"

#include "platform/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace tavrik;
using namespace std::chrono_literals;

namespace {

constexpr auto kShortTimeout = 300ms;
const QString kAccount = QStringLiteral("database-key");

// Every operation reports noService, and none of them waits for long.
void expectNoService(SecretStoreLibsecret& store, std::optional<int> detail)
{
    QElapsedTimer clock;
    clock.start();
    const SecretStore::ReadResult read = store.read(kAccount);
    EXPECT_EQ(read.status.code, SecretStatus::Code::noService);
    EXPECT_FALSE(read.bytes);
    EXPECT_EQ(store.add(kAccount, QStringLiteral("Tavrik database-key"), SecureBytes(32)).code, SecretStatus::Code::noService);
    EXPECT_EQ(store.remove(kAccount).code, SecretStatus::Code::noService);
    if (detail) {
        EXPECT_EQ(read.status.detail, *detail);
    }
    // Three calls; each gives up after at most twice the timeout.
    EXPECT_LT(clock.elapsed(), 10'000);
}

// Owns "org.freedesktop.secrets" on the bus and swallows every call without a reply,
// like a Secret Service hung behind a dialog. Lives on its own thread so it keeps
// receiving while the test thread waits inside libsecret.
class SilentService : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

class SilentServiceThread : public QThread {
public:
    explicit SilentServiceThread(QString address)
        : m_address(std::move(address))
    {
    }
    ~SilentServiceThread() override
    {
        quit();
        wait();
    }
    bool waitUntilRegistered() { return m_ready.tryAcquire(1, 10'000) && m_registered; }

protected:
    void run() override
    {
        {
            QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("silent-secrets"));
            SilentService service;
            m_registered = bus.isConnected() && bus.registerService(QStringLiteral("org.freedesktop.secrets"))
                && bus.registerVirtualObject(QStringLiteral("/"), &service, QDBusConnection::SubPath);
            m_ready.release();
            exec();
            bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("silent-secrets"));
    }

private:
    QString m_address;
    QSemaphore m_ready;
    bool m_registered = false;
};

} // namespace

TEST(SecretStoreWithoutBus, FailsAtOnceWithNoService)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // A socket path nobody listens on; never unset the variable, which would let GLib
    // autolaunch a bus with the user's real keyring behind it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(temp.filePath(QStringLiteral("no-bus"))));
    SecretStoreLibsecret store(kShortTimeout);
    expectNoService(store, std::nullopt);
}

class SecretStoreOnPrivateBus : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        s_folder = new QTemporaryDir;
        s_bus = new PrivateBus;
        if (s_bus->start(s_folder->path()))
            qputenv("DBUS_SESSION_BUS_ADDRESS", s_bus->address().toUtf8());
    }
    static void TearDownTestSuite()
    {
        delete s_bus;
        delete s_folder;
    }
    void SetUp() override
    {
        if (!s_bus || s_bus->address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is not available (Debian package dbus)";
    }

    static inline QTemporaryDir* s_folder = nullptr;
    static inline PrivateBus* s_bus = nullptr;
};

TEST_F(SecretStoreOnPrivateBus, NoSecretServiceOnTheBusGivesNoService)
{
    SecretStoreLibsecret store(kShortTimeout);
    expectNoService(store, std::nullopt);
}

TEST_F(SecretStoreOnPrivateBus, ASilentServiceIsGivenUpOnAfterTheTimeout)
{
    SilentServiceThread silent(s_bus->address());
    silent.start();
    ASSERT_TRUE(silent.waitUntilRegistered());

    SecretStoreLibsecret store(kShortTimeout);
    expectNoService(store, SecretStoreLibsecret::kTimedOut);
}
