#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QString>
#include <QThread>

// A private dbus-daemon for one test program, with no service activation, so nothing
// can start a keyring behind the test's back. With `answersClients` false the bus takes
// connections but drops everything it would deliver to them, its own replies included:
// a client then waits forever for the reply to its Hello.
class PrivateBus {
public:
    bool start(const QString& folder, bool answersClients = true)
    {
        const QString config = folder + QStringLiteral("/bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=");
        file.write(QFile::encodeName(folder));
        file.write("</listen><policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/>");
        file.write(answersClients ? "<allow receive_sender=\"*\"/>" : "<deny receive_sender=\"*\"/>");
        file.write("</policy></busconfig>\n");
        file.close();

        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(10'000))
            return false;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10'000)) {}
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        return !m_address.isEmpty();
    }

    ~PrivateBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished();
        }
    }

    const QString& address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// A stand-in service on its own thread and bus connection: `object` answers
// calls to `path` under the bus name `service`. Calls arrive on this thread, so
// a test may block in a call to it. The connection is reachable by `name`
// (QDBusConnection(name)), for signals the service sends. With `subPaths` the
// object answers every path below `path` too.
class StandInService : public QThread {
public:
    StandInService(QString address, QString name, QString path, QString service, QDBusVirtualObject& object, bool subPaths = false)
        : m_address(std::move(address))
        , m_name(std::move(name))
        , m_path(std::move(path))
        , m_service(std::move(service))
        , m_object(object)
        , m_subPaths(subPaths)
    {
        object.moveToThread(this);
    }
    ~StandInService() override
    {
        quit();
        wait();
    }
    bool startAndRegister()
    {
        start();
        return m_ready.tryAcquire(1, 10'000) && m_registered;
    }

protected:
    void run() override
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_name);
        m_registered = bus.registerVirtualObject(m_path, &m_object, m_subPaths ? QDBusConnection::SubPath : QDBusConnection::SingleNode)
            && bus.registerService(m_service);
        m_ready.release();
        exec();
        bus.unregisterObject(m_path);
        QDBusConnection::disconnectFromBus(m_name);
    }

private:
    QString m_address;
    QString m_name;
    QString m_path;
    QString m_service;
    QDBusVirtualObject& m_object;
    bool m_subPaths = false;
    QSemaphore m_ready;
    bool m_registered = false;
};
