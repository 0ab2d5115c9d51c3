#include "PrivateXDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace tavrik::bench {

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
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    m_windowManager.setProcessEnvironment(environment);
    m_windowManager.start(QStringLiteral("openbox"), {});
    return m_windowManager.waitForStarted(10'000);
}

PrivateXDisplay::~PrivateXDisplay()
{
    for (QProcess* process : {&m_windowManager, &m_xvfb}) {
        process->terminate();
        process->waitForFinished(3000);
    }
}

} // namespace tavrik::bench
