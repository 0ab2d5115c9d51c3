#pragma once

#include "storage/StoragePaths.h"
#include "support/XvfbSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>

namespace tavrik::test {

// One run of the `tavrik` program, its standard output and error merged.
class AppProcess {
public:
    explicit AppProcess(const QProcessEnvironment& environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~AppProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    bool start(const QString& program, const QStringList& arguments = {})
    {
        m_process.start(program, arguments);
        return m_process.waitForStarted(10'000);
    }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }

    QString log()
    {
        m_log += QString::fromUtf8(m_process.readAll());
        return m_log;
    }
    bool waitForLog(const QString& text, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        return waitUntil([&] { return log().contains(text); }, timeout);
    }
    bool waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        const bool ended = waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeout);
        log();
        return ended;
    }
    // SIGTERM, as a session's end or `kill` sends it.
    bool terminate()
    {
        signal(SIGTERM);
        return waitForExit();
    }

    qint64 pid() const { return m_process.processId(); }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }

private:
    QProcess m_process;
    QString m_log;
};

// The real program's surroundings: a private X display, a temporary data
// folder and config folder, and the private D-Bus session with an unlocked
// keyring that the KEYRING test wrapper provides.
class RealAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs the private session bus and keyring of tests/support/with-keyring";
        m_display = XvfbSession::start();
        if (!m_display->isRunning())
            GTEST_SKIP() << m_display->skipReason().toStdString();
        ASSERT_TRUE(m_folder.isValid());
        QDir(m_folder.path()).mkpath(QStringLiteral("config/Tavrik"));
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("DISPLAY"), m_display->display());
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
        m_environment.insert(QString::fromLatin1(StoragePaths::kDataDirVariable), dataRoot());
    }

    QString dataRoot() const { return m_folder.filePath(QStringLiteral("data")); }

    void writeSettings(const QByteArray& lines)
    {
        QFile file(m_folder.filePath(QStringLiteral("config/Tavrik/Tavrik.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\n" + lines);
    }

    std::unique_ptr<XvfbSession> m_display;
    QTemporaryDir m_folder;
    QProcessEnvironment m_environment;
};

} // namespace tavrik::test
