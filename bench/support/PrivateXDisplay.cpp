#include "PrivateXDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace tavrik::bench {

namespace {
constexpr const char* kSessionVariable = "TAVRIK_BENCH_SESSION";
}

bool inPrivateSession()
{
    return !qEnvironmentVariableIsEmpty(kSessionVariable);
}

void restartInside(const char* wrapper, int argc, char** argv)
{
    ::setenv(kSessionVariable, "1", 1);
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) {
        std::perror("cannot find this program to restart it in a private session");
        return;
    }
    std::vector<char*> arguments{const_cast<char*>(wrapper), self};
    for (int i = 1; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    ::execv(wrapper, arguments.data());
    std::perror("cannot start the private session");
}

bool waitUntil(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

bool PrivateXDisplay::start(const QString& size)
{
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  size + QStringLiteral("x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!m_xvfb.waitForStarted(10'000) || !waitUntil([&] { return m_xvfb.canReadLine(); }, 10'000))
        return false;
    m_display = QStringLiteral(":") + QString::fromLatin1(m_xvfb.readLine().trimmed());
    m_windowManager.setProcessEnvironment(environment());
    m_windowManager.start(QStringLiteral("openbox"), {});
    return m_windowManager.waitForStarted(10'000);
}

QProcessEnvironment PrivateXDisplay::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    return environment;
}

bool PrivateXDisplay::xdotool(const QStringList& arguments) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(15'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString PrivateXDisplay::xdotoolOutput(const QStringList& arguments) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(15'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

PrivateXDisplay::~PrivateXDisplay()
{
    for (QProcess* process : {&m_windowManager, &m_xvfb}) {
        process->terminate();
        process->waitForFinished(3000);
    }
}

} // namespace tavrik::bench
