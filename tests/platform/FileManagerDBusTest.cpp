// Revealing a file through the desktop's file manager, against a stand-in
// FileManager1 service on a private bus.
#include "platform/files/FileManagerDBus.h"

#include "platform/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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

// Without a file manager on the bus, xdg-open's own answer decides: one that
// fails (no handler for folders) is reported, not pretended; one that exits
// cleanly, or is still showing the folder when the wait ends, opened it.
TEST(FileManagerDBusTest, theFolderFallbackTellsWhenXdgOpenFails)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QByteArray path = qgetenv("PATH");
    ::setenv("PATH", QFile::encodeName(bin.path()).constData(), 1);
    struct Case {
        const char* name;
        QByteArray script; // none: no xdg-open at all
        bool opened;
    };
    const Case cases[] = {
        {"missing", {}, false},
        {"no handler", "#!/bin/sh\necho 'no method available for opening' >&2\nexit 3\n", false},
        {"handed over", "#!/bin/sh\n[ -d \"$1\" ] || exit 2\nexit 0\n", true},
        {"runs the file manager itself", "#!/bin/sh\nexec /bin/sleep 1\n", true},
    };
    const QDBusConnection noBus(QStringLiteral("no bus"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile program(bin.filePath(QStringLiteral("xdg-open")));
        program.remove();
        if (!c.script.isEmpty()) {
            ASSERT_TRUE(program.open(QIODevice::WriteOnly));
            program.write(c.script);
            program.close();
            program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        EXPECT_EQ(FileManagerDBus(noBus, true, std::chrono::milliseconds(300)).reveal(bin.filePath(QStringLiteral("export"))), c.opened);
    }
    ::setenv("PATH", path.constData(), 1);
}

} // namespace
