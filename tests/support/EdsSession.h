#pragma once

// Evolution Data Server for tests: its source registry and calendar factory
// started on the private session bus of tests/support/with-session, under the
// temporary XDG folders that hold what the test writes there. The user's own
// calendars and task lists are never touched.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <functional>

namespace tavrik::test {

inline bool insidePrivateSession()
{
    return qEnvironmentVariable("TAVRIK_PRIVATE_SESSION") == QLatin1String("1") && qEnvironmentVariableIsSet("XDG_CONFIG_HOME")
        && qEnvironmentVariableIsSet("XDG_DATA_HOME");
}

inline constexpr char kNotInsideSession[] = "needs the private session of tests/support/with-session; run it through ctest";

inline bool writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// The registry and the calendar factory (which also serves task lists). Write
// the test's sources under XDG_CONFIG_HOME before starting them.
class EdsServices {
public:
    EdsServices() = default;
    EdsServices(const EdsServices&) = delete;
    EdsServices& operator=(const EdsServices&) = delete;
    ~EdsServices()
    {
        for (QProcess* process : {&m_factory, &m_registry}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5'000)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    // Empty when both run, else why not.
    QString start()
    {
        const QString registry = serviceProgram(QStringLiteral("org.gnome.evolution.dataserver.Sources"));
        const QString factory = serviceProgram(QStringLiteral("org.gnome.evolution.dataserver.Calendar"));
        if (registry.isEmpty() || factory.isEmpty())
            return QStringLiteral("Evolution Data Server is not installed (Debian package evolution-data-server)");
        if (!start(m_registry, registry, QStringLiteral("org.gnome.evolution.dataserver.Sources"))
            || !start(m_factory, factory, QStringLiteral("org.gnome.evolution.dataserver.Calendar")))
            return QStringLiteral("the calendar service did not come up on the private bus");
        return {};
    }

private:
    // The program a D-Bus service file of the system names for the first
    // service whose name starts with `prefix` (the interface version follows
    // the name).
    static QString serviceProgram(const QString& prefix)
    {
        const QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("dbus-1/services"),
                                                              QStandardPaths::LocateDirectory);
        for (const QString& folder : folders) {
            const QStringList files = QDir(folder).entryList({prefix + QStringLiteral("*.service")}, QDir::Files);
            for (const QString& name : files) {
                QFile file(QDir(folder).filePath(name));
                if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                    continue;
                while (!file.atEnd()) {
                    const QString line = QString::fromUtf8(file.readLine()).trimmed();
                    if (line.startsWith(QLatin1String("Exec="))) {
                        const QString program = line.mid(5).section(u' ', 0, 0);
                        if (QFile::exists(program))
                            return program;
                    }
                }
            }
        }
        return {};
    }

    static bool start(QProcess& process, const QString& program, const QString& namePrefix)
    {
        process.setProgram(program);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start();
        if (!process.waitForStarted(10'000))
            return false;
        QDeadlineTimer deadline(20'000);
        while (!deadline.hasExpired() && process.state() == QProcess::Running) {
            const QStringList names = QDBusConnection::sessionBus().interface()->registeredServiceNames().value();
            if (std::any_of(names.begin(), names.end(), [&](const QString& name) { return name.startsWith(namePrefix); }))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    QProcess m_registry;
    QProcess m_factory;
};

// The services for the whole program, started once.
class SharedEdsServices {
public:
    // Starts them on the first call, after `writeSources` put the test's
    // sources in place; later calls only answer. Empty when they run, else
    // why not.
    static const QString& start(const std::function<bool()>& writeSources)
    {
        static SharedEdsServices shared(writeSources);
        return shared.m_problem;
    }
    // Whether start() was called: tests that need no service run before.
    static bool started() { return s_started; }

private:
    explicit SharedEdsServices(const std::function<bool()>& writeSources)
    {
        s_started = true;
        m_problem = writeSources() ? m_services.start() : QStringLiteral("the test's sources could not be written");
    }

    static inline bool s_started = false;
    EdsServices m_services;
    QString m_problem;
};

} // namespace tavrik::test
