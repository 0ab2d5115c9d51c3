// The computer's name: the choice between hostnamed's pretty name and the
// host name, a stand-in hostnamed on a private bus, and the real call with
// no system bus at all.
#include "platform/session/ComputerName.h"

#include "platform/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>

using namespace tavrik;
using namespace std::chrono_literals;

namespace {

TEST(ComputerNameTest, choosesThePrettyNameThenTheHostNameThenAWord)
{
    struct Case {
        std::optional<QString> pretty;
        QString host;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("Ada’s Laptop"), QStringLiteral("ada-laptop"), QStringLiteral("Ada’s Laptop")},
        {QStringLiteral("  Ada’s Laptop \n"), QStringLiteral("ada-laptop"), QStringLiteral("Ada’s Laptop")},
        {QStringLiteral(" \t"), QStringLiteral("ada-laptop"), QStringLiteral("ada-laptop")},
        {std::nullopt, QStringLiteral(" ada-laptop "), QStringLiteral("ada-laptop")},
        {QString(), QString(), QStringLiteral("Computer")},
        {std::nullopt, QStringLiteral("  "), QStringLiteral("Computer")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pretty.value_or(QStringLiteral("<none>")).toStdString() + " / " + c.host.toStdString());
        EXPECT_EQ(chooseComputerName(c.pretty, c.host), c.expected);
    }
}

// hostnamed's PrettyHostname property, or silence when `answers` is off.
class FakeHostnamed : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.DBus.Properties") || message.member() != QLatin1String("Get")
            || message.arguments() != QList<QVariant>{QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("PrettyHostname")})
            return false;
        if (answers)
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        return true;
    }
    QVariant value;
    bool answers = true;
};

class ComputerNameBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_bus.start(m_folder.path()))
            GTEST_SKIP() << "dbus-daemon is not installed";
        m_client = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("client"));
        ASSERT_TRUE(m_client.isConnected());
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("client")); }

    bool startHostnamed()
    {
        m_service =
            std::make_unique<StandInService>(m_bus.address(), QStringLiteral("hostnamed"), QStringLiteral("/org/freedesktop/hostname1"),
                                             QStringLiteral("org.freedesktop.hostname1"), m_fake);
        return m_service->startAndRegister();
    }

    QTemporaryDir m_folder;
    PrivateBus m_bus;
    QDBusConnection m_client{QString()};
    FakeHostnamed m_fake;
    std::unique_ptr<StandInService> m_service;
};

TEST_F(ComputerNameBusTest, readsThePrettyNameAndNothingWhenTheServiceIsAbsentOrOdd)
{
    EXPECT_EQ(prettyHostname(m_client, 2s), std::nullopt);

    m_fake.value = QStringLiteral("Ada’s Laptop");
    ASSERT_TRUE(startHostnamed());
    EXPECT_EQ(prettyHostname(m_client, 2s), QStringLiteral("Ada’s Laptop"));

    m_fake.value = 7; // not a text: no name rather than "7"
    EXPECT_EQ(prettyHostname(m_client, 2s), std::nullopt);
}

TEST_F(ComputerNameBusTest, aServiceThatNeverAnswersCostsOnlyTheTimeout)
{
    m_fake.answers = false;
    ASSERT_TRUE(startHostnamed());
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(prettyHostname(m_client, 200ms), std::nullopt);
    EXPECT_LT(waited.elapsed(), 5'000);
}

TEST(ComputerNameSystemTest, withoutASystemBusTheHostNameIsUsedAtOnce)
{
    QTemporaryDir folder;
    // The system bus is opened once per process: nothing else here uses it.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QFile::encodeName(folder.filePath(QStringLiteral("no-bus"))));
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(computerName(), chooseComputerName(std::nullopt, QSysInfo::machineHostName()));
    EXPECT_LT(waited.elapsed(), 5'000);
}

} // namespace
