#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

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
