// The sync server announced through a real avahi-daemon on a private system
// bus, read back with avahi-browse: the announcement waits for a daemon that
// is not there yet, comes back after the daemon restarts, and keeps its name
// (the stored sync id) when the server is started again.
//
// The daemon runs in its own mount and network namespaces (its runtime folder
// on a private /run, only the loopback with multicast on), which needs root:
// without it, or without the tools, the test says why and skips.
#include "common/Log.h"
#include "phone/SyncServer.h"
#include "platform/mdns/ServiceAdvertiser.h"
#include "platform/secrets/SecretStoreMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

namespace tavrik {
namespace {

class PrivateAvahi {
public:
    static std::optional<QString> missingTool()
    {
        for (const char* tool : {"dbus-daemon", "avahi-daemon", "avahi-browse", "unshare", "ip", "mount"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()
                && QStandardPaths::findExecutable(QString::fromLatin1(tool), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                       .isEmpty())
                return QStringLiteral("needs %1 (Debian packages dbus, avahi-daemon, avahi-utils, util-linux, iproute2)")
                    .arg(QString::fromLatin1(tool));
        }
        if (::geteuid() != 0)
            return QStringLiteral("needs root to give avahi-daemon its own /run and loopback");
        return std::nullopt;
    }

    ~PrivateAvahi()
    {
        stopDaemon();
        m_bus.terminate();
        m_bus.waitForFinished(5'000);
    }

    // The bus's address, or an empty text.
    QString startBus()
    {
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)")
                       .arg(m_dir.filePath(QStringLiteral("bus")))
                       .toUtf8());
        file.close();
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_bus.waitForStarted(5'000) || !m_bus.waitForReadyRead(5'000))
            return {};
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        return m_address;
    }

    bool startDaemon()
    {
        const QString config = m_dir.filePath(QStringLiteral("avahi.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("[server]\nhost-name=tavrik-test\ndomain-name=local\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\nenable-dbus=yes\n"
                   "[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\npublish-workstation=no\n");
        file.close();
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
        m_daemon.setProcessEnvironment(environment);
        // The script is fixed; the configuration's path comes in as $1.
        m_daemon.start(QStringLiteral("unshare"),
                       {QStringLiteral("-mn"), QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral("ip link set lo up && ip link set lo multicast on && mount -t tmpfs tmpfs /run && "
                                       "exec avahi-daemon -f \"$1\" --no-drop-root --no-chroot --no-rlimits"),
                        QStringLiteral("sh"), config});
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10'000 && m_daemon.state() != QProcess::NotRunning) {
            m_daemon.waitForReadyRead(100);
            m_log += m_daemon.readAll();
            if (m_log.contains("Server startup complete"))
                return true;
        }
        return false;
    }

    void stopDaemon()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.terminate();
        m_daemon.waitForFinished(5'000);
        m_log.clear();
    }

    QString daemonLog() const { return QString::fromUtf8(m_log); }

    // The resolved announcements of the type: "name;port" each.
    QStringList browse()
    {
        QProcess browser;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
        browser.setProcessEnvironment(environment);
        browser.start(QStringLiteral("avahi-browse"), {QStringLiteral("-rpt"), QString::fromLatin1(SyncServer::kServiceType)});
        browser.waitForFinished(15'000);
        QStringList found;
        for (const QString& line : QString::fromUtf8(browser.readAllStandardOutput()).split(u'\n')) {
            const QStringList fields = line.split(u';');
            if (fields.size() >= 9 && fields[0] == u"=")
                found.append(fields[3] + u';' + fields[8]);
        }
        found.removeDuplicates();
        return found;
    }

    // Browses until `expected` is what is announced, for up to 20 seconds.
    QStringList browseUntil(const QStringList& expected)
    {
        QStringList found;
        for (int attempt = 0; attempt < 20; ++attempt) {
            found = browse();
            if (found == expected)
                break;
            QThread::msleep(500);
        }
        return found;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_daemon;
    QString m_address;
    QByteArray m_log;
};

QStringList g_logged;
void keepLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_logged.append(message);
}

TEST(AvahiAdvertiser, TheServerIsAnnouncedUnderItsSyncIdWheneverTheDaemonRuns)
{
    if (const std::optional<QString> missing = PrivateAvahi::missingTool())
        GTEST_SKIP() << missing->toStdString();
    PrivateAvahi avahi;
    const QString address = avahi.startBus();
    if (address.isEmpty())
        GTEST_SKIP() << "dbus-daemon did not start a private system bus";
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());

    QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    SecretStoreMemory secrets;
    const auto makeServer = [&] {
        SyncServer::Config config;
        config.macID = SyncServer::macID(store);
        config.macName = QStringLiteral("Test computer");
        config.secrets = &secrets;
        config.listenAddress = QHostAddress::LocalHost;
        config.advertiser = makeAvahiAdvertiser();
        return std::make_unique<SyncServer>(std::move(config));
    };
    const QString macID = SyncServer::macID(store);

    // No daemon yet: said once in the log, announced once it is there.
    const QtMessageHandler previous = qInstallMessageHandler(keepLog);
    auto server = makeServer();
    ASSERT_TRUE(server->start());
    const QString first = macID + u';' + QString::number(server->port());
    QThread::msleep(300);
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_logged.count(QStringLiteral("Phone sync: not advertised")), 1) << g_logged.join(u'\n').toStdString();

    if (!avahi.startDaemon())
        GTEST_SKIP() << "avahi-daemon did not start here: " << avahi.daemonLog().toStdString();
    EXPECT_EQ(avahi.browseUntil({first}), QStringList{first});

    avahi.stopDaemon();
    ASSERT_TRUE(avahi.startDaemon()) << avahi.daemonLog().toStdString();
    EXPECT_EQ(avahi.browseUntil({first}), QStringList{first}) << "announced again after the daemon came back";

    server->stop();
    EXPECT_EQ(avahi.browseUntil({}), QStringList{}) << "withdrawn when the server stops";
    server = makeServer();
    ASSERT_TRUE(server->start());
    const QString second = macID + u';' + QString::number(server->port());
    EXPECT_EQ(avahi.browseUntil({second}), QStringList{second}) << "the same name after a restart";
}

} // namespace
} // namespace tavrik
