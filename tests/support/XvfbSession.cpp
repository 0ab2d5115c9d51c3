#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace tavrik::test {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

namespace {

bool displayFree(int number)
{
    return !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))
        && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number));
}

// Reads up to a line end from the pipe, waiting at most `timeout`; what came
// before EOF or the time-out otherwise.
QByteArray readLine(int fd, std::chrono::milliseconds timeout)
{
    QByteArray line;
    QElapsedTimer timer;
    timer.start();
    while (!line.endsWith('\n')) {
        const qint64 left = timeout.count() - timer.elapsed();
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0)
            break;
        char c = 0;
        if (::read(fd, &c, 1) != 1)
            break; // EOF: the server went away without announcing itself
        line += c;
    }
    return line;
}

// Servers and windows die with the test program, even one killed by a timeout.
std::unique_ptr<QProcess> childProcess()
{
    auto process = std::make_unique<QProcess>();
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    return process;
}

} // namespace

std::unique_ptr<QProcess> startGtkWindow(const QString& kind, const QString& title, QPoint topLeft, const QStringList& lines)
{
    // The system's interpreter: GTK's bindings are Debian's.
    const QString python = QStringLiteral("/usr/bin/python3");
    static const bool hasGtk = QFileInfo::exists(python)
        && QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import gi; gi.require_version('Gtk', '3.0')")}) == 0;
    if (!hasGtk)
        return nullptr;
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(
        python,
        QStringList{QStringLiteral(TAVRIK_DESKTOP_WINDOW_SCRIPT), kind, title, QString::number(topLeft.x()), QString::number(topLeft.y())}
            + lines);
    if (!process->waitForStarted(5000))
        return nullptr;
    return process;
}

void stopProcess(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    process.reset();
}

std::unique_ptr<XvfbSession> XvfbSession::start(Options options)
{
    std::unique_ptr<XvfbSession> session(new XvfbSession);
    session->m_hadDisplay = qEnvironmentVariableIsSet("DISPLAY");
    session->m_previousDisplay = qgetenv("DISPLAY");
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        session->m_skipReason = QStringLiteral("Xvfb is not installed (Debian package xvfb)");
        return session;
    }
    if (options.windowManager && !options.compositing && QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
        session->m_skipReason = QStringLiteral("openbox is not installed (Debian package openbox)");
        return session;
    }
    if (options.windowManager && options.compositing && QStandardPaths::findExecutable(QStringLiteral("xfwm4")).isEmpty()) {
        session->m_skipReason = QStringLiteral("xfwm4 is not installed (Debian package xfwm4)");
        return session;
    }
    if (!session->launch(options) && session->m_skipReason.isEmpty())
        session->m_skipReason = QStringLiteral("Xvfb did not start");
    return session;
}

bool XvfbSession::launch(const Options& options)
{
    // Spread parallel test programs over the numbers. Two programs may still
    // pick the same free number at once: only one Xvfb gets it, and only that
    // one writes the number to its -displayfd pipe once it listens, so each
    // program knows whether the server answering on the number is its own.
    const int base = 200 + int(::getpid() % 500);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int number = base + attempt * 7;
        if (!displayFree(number))
            continue;
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return false;
        const int readEnd = pipe[0];
        const int writeEnd = pipe[1];
        auto xvfb = childProcess();
        xvfb->setChildProcessModifier([writeEnd] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::fcntl(writeEnd, F_SETFD, 0); // inherited by Xvfb
        });
        xvfb->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        xvfb->setStandardOutputFile(QProcess::nullDevice());
        xvfb->start(QStringLiteral("Xvfb"),
                    {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("%1x%2x24").arg(options.width).arg(options.height), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                     QStringLiteral("-noreset"), QStringLiteral("-displayfd"), QString::number(writeEnd)});
        ::close(writeEnd);
        const bool started = xvfb->waitForStarted(5000);
        const QByteArray announced = started ? readLine(readEnd, std::chrono::seconds(10)) : QByteArray();
        ::close(readEnd);
        if (!started)
            return false;
        if (announced.trimmed() != QByteArray::number(number)) {
            stopProcess(xvfb);
            continue; // lost the race for this number
        }
        m_xvfb = std::move(xvfb);
        m_display = QStringLiteral(":%1").arg(number);
        break;
    }
    if (!m_xvfb)
        return false;
    qputenv("DISPLAY", m_display.toLocal8Bit());

    if (options.windowManager) {
        m_windowManager = childProcess();
        m_windowManager->setProcessChannelMode(QProcess::MergedChannels);
        m_windowManager->setStandardOutputFile(QProcess::nullDevice());
        if (options.compositing)
            m_windowManager->start(QStringLiteral("xfwm4"), {QStringLiteral("--compositor=on"), QStringLiteral("--vblank=off")});
        else
            m_windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // Started for sure without an event loop too, as before a GUI
        // application exists to connect to this display.
        m_windowManager->waitForStarted(5000);
        // Ready once it announces itself on the root window.
        const bool ready = waitUntil([&] {
            QString out;
            return m_windowManager->state() == QProcess::Running
                && run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, &out)
                && out.contains(QStringLiteral("window id"));
        });
        if (!ready) {
            m_skipReason = options.compositing ? QStringLiteral("xfwm4 did not start") : QStringLiteral("openbox did not start");
            return false;
        }
    }
    m_running = true;
    return true;
}

XvfbSession::~XvfbSession()
{
    stopProcess(m_windowManager);
    stopProcess(m_xvfb);
    if (m_hadDisplay)
        qputenv("DISPLAY", m_previousDisplay);
    else
        qunsetenv("DISPLAY");
}

bool XvfbSession::run(const QString& program, const QStringList& arguments, QString* output) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForStarted(5000) || !process.waitForFinished(10'000))
        return false;
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool XvfbSession::setMonitors(const std::vector<Monitor>& monitors) const
{
    bool first = true;
    for (const Monitor& m : monitors) {
        // Millimetres only matter for DPI; 96 dpi is about 0.2646 mm a pixel.
        const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                     .arg(m.frame.width())
                                     .arg(int(m.frame.width() * 0.2646))
                                     .arg(m.frame.height())
                                     .arg(int(m.frame.height() * 0.2646))
                                     .arg(m.frame.x())
                                     .arg(m.frame.y());
        const QString name = (m.primary ? QStringLiteral("*") : QString()) + m.name;
        if (!run(QStringLiteral("xrandr"),
                 {QStringLiteral("--setmonitor"), name, geometry, first ? QStringLiteral("screen") : QStringLiteral("none")}))
            return false;
        first = false;
    }
    return true;
}

bool XvfbSession::movePointer(QPoint to) const
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())})
        && waitUntil([&] { return QCursor::pos() == to; });
}

bool XvfbSession::markAsOurs(const QString& windowID) const
{
    return run(QStringLiteral("xprop"),
               {QStringLiteral("-id"), windowID, QStringLiteral("-f"), QStringLiteral("_NET_WM_PID"), QStringLiteral("32c"),
                QStringLiteral("-set"), QStringLiteral("_NET_WM_PID"), QString::number(::getpid())});
}

int runGuiTests(int& argc, char** argv, const XvfbSession& session)
{
    ::setenv("QT_QPA_PLATFORM", session.isRunning() ? "xcb" : "offscreen", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

std::unique_ptr<TestWindow> TestWindow::open(const Options& options)
{
    std::unique_ptr<TestWindow> window(new TestWindow);
    window->m_process = childProcess();
    window->m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), options.wayland ? QStringLiteral("wayland") : QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    // No session bus: Qt would otherwise look for an accessibility bus there,
    // or have libdbus launch a bus for the display, and wait for it.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    // The compositor's socket lies in the desktop's own runtime folder.
    if (window->m_runtime.isValid() && !options.wayland)
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), window->m_runtime.path());
    window->m_process->setProcessEnvironment(env);
    const QRect& g = options.geometry;
    QStringList arguments{QStringLiteral("--wm-class"), options.wmClass,
                          QStringLiteral("--caption"),  options.title,
                          QStringLiteral("--fill"),     options.color.name(QColor::HexRgb)};
    if (options.wayland)
        arguments << QStringLiteral("--fullscreen");
    else
        arguments << QStringLiteral("--rect") << QStringLiteral("%1,%2,%3,%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    window->m_process->start(QStringLiteral(TAVRIK_TEST_WINDOW_PATH), arguments);
    if (!window->m_process->waitForStarted(5000) || !window->readReport())
        return nullptr;
    return window;
}

TestWindow::~TestWindow()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->write("quit\n");
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
}

qint64 TestWindow::pid() const
{
    return m_process->processId();
}

bool TestWindow::readReport()
{
    // "ready <id> x y w h" or "ok <id> x y w h"
    QElapsedTimer timer;
    timer.start();
    while (!m_process->canReadLine()) {
        if (m_process->state() != QProcess::Running || timer.elapsed() > 20'000)
            return false;
        m_process->waitForReadyRead(100);
    }
    const QStringList words = QString::fromUtf8(m_process->readLine()).trimmed().split(u' ');
    if (words.size() != 6)
        return false;
    m_windowID = words.at(1);
    m_geometry = QRect(words.at(2).toInt(), words.at(3).toInt(), words.at(4).toInt(), words.at(5).toInt());
    return true;
}

bool TestWindow::command(const QString& line)
{
    m_process->write(line.toUtf8() + '\n');
    return readReport();
}

bool TestWindow::fill(const QColor& color)
{
    return command(QStringLiteral("fill ") + color.name(QColor::HexRgb));
}

bool TestWindow::fillRect(const QColor& color, const QRect& r)
{
    return command(
        QStringLiteral("rect %1 %2 %3 %4 %5").arg(color.name(QColor::HexRgb)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
}

bool TestWindow::fillStrokes(const QColor& color, const QRect& r)
{
    return command(
        QStringLiteral("strokes %1 %2 %3 %4 %5").arg(color.name(QColor::HexRgb)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
}

bool TestWindow::showText(const QString& text)
{
    return command(QStringLiteral("text ") + text);
}

bool TestWindow::move(const QPoint& topLeft)
{
    return command(QStringLiteral("move %1 %2").arg(topLeft.x()).arg(topLeft.y()));
}

bool TestWindow::raise()
{
    return command(QStringLiteral("raise"));
}

std::optional<QStringList> TestWindow::typedKeys()
{
    m_process->write("keys\n");
    QElapsedTimer timer;
    timer.start();
    while (!m_process->canReadLine()) {
        if (m_process->state() != QProcess::Running || timer.elapsed() > 20'000)
            return std::nullopt;
        m_process->waitForReadyRead(100);
    }
    const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
    if (!line.startsWith(u"keys"))
        return std::nullopt;
    return line.mid(4).split(u' ', Qt::SkipEmptyParts);
}

} // namespace tavrik::test
