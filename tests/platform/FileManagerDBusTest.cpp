// Revealing a file through the desktop's file manager, against a stand-in
// FileManager1 service on a private bus.
#include "platform/files/FileManagerDBus.h"

#include "platform/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <mutex>

using namespace tavrik;

namespace {

// Answers ShowItems and remembers its arguments.
class FakeFileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("ShowItems"))
            return false;
        {
            std::lock_guard lock(mutex);
            arguments = message.arguments();
        }
        connection.send(message.createReply());
        return true;
    }
    std::mutex mutex;
    QList<QVariant> arguments;
};

TEST(FileManagerDBusTest, showsTheFileAsAnEncodedUriAndReportsAMissingManager)
{
    QTemporaryDir folder;
    PrivateBus bus;
    if (!bus.start(folder.path()))
        GTEST_SKIP() << "dbus-daemon is not installed";
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("client"));
    ASSERT_TRUE(client.isConnected());

    // No file manager on the bus and no fallback: reported, not pretended.
    EXPECT_FALSE(FileManagerDBus(client, false).reveal(folder.filePath(QStringLiteral("api.json"))));

    FakeFileManager fake;
    StandInService service(bus.address(), QStringLiteral("file-manager"), QString(FileManagerDBus::kPath),
                           QString(FileManagerDBus::kService), fake);
    ASSERT_TRUE(service.startAndRegister());
    const QString file = folder.filePath(QStringLiteral("a folder/api #1.json"));
    EXPECT_TRUE(FileManagerDBus(client, false).reveal(file));

    std::lock_guard lock(fake.mutex);
    const QList<QVariant>& arguments = fake.arguments;
    ASSERT_EQ(arguments.size(), 2);
    const QStringList uris = arguments.at(0).toStringList();
    ASSERT_EQ(uris.size(), 1);
    EXPECT_TRUE(uris.front().startsWith(QStringLiteral("file:///")));
    EXPECT_TRUE(uris.front().endsWith(QStringLiteral("/a%20folder/api%20%231.json"))) << uris.front().toStdString();
    EXPECT_EQ(arguments.at(1).toString(), QString());
}

} // namespace
