#include "support/AtspiSession.h"

#include "support/XvfbSession.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>

namespace tavrik::test {

namespace {

const char* const kLauncher = "/usr/libexec/at-spi-bus-launcher";
const char* const kPython = "/usr/bin/python3";

} // namespace

std::unique_ptr<AtspiSession> AtspiSession::start()
{
    std::unique_ptr<AtspiSession> session(new AtspiSession);
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        session->m_skipReason = QStringLiteral("dbus-daemon is not installed (Debian package dbus)");
        return session;
    }
    if (!QFileInfo::exists(QString::fromLatin1(kLauncher))) {
        session->m_skipReason = QStringLiteral("at-spi-bus-launcher is not installed (Debian package at-spi2-core)");
        return session;
    }
    if (!session->launch() && session->m_skipReason.isEmpty())
        session->m_skipReason = QStringLiteral("the accessibility bus did not start");
    return session;
}

AtspiSession* AtspiSession::shared()
{
    static std::unique_ptr<AtspiSession> session = start();
    return session.get();
}

bool AtspiSession::launch()
{
    if (!m_runtime.isValid())
        return false;
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon->setStandardErrorFile(QProcess::nullDevice());
    m_daemon->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon->waitForStarted(5000))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (!m_daemon->canReadLine() && timer.elapsed() < 10'000)
        m_daemon->waitForReadyRead(100);
    m_address = QString::fromUtf8(m_daemon->readLine().trimmed());
    if (m_address.isEmpty())
        return false;

    m_previousAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    m_previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    qunsetenv("NO_AT_BRIDGE");

    m_launcher = std::make_unique<QProcess>();
    m_launcher->setProcessEnvironment(environment());
    m_launcher->setStandardOutputFile(QProcess::nullDevice());
    m_launcher->setStandardErrorFile(QProcess::nullDevice());
    m_launcher->start(QString::fromLatin1(kLauncher), {QStringLiteral("--launch-immediately")});
    if (!m_launcher->waitForStarted(5000))
        return false;

    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("tavrik-test-atspi"));
    const bool answered = waitUntil([&] {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().value(0).toString().isEmpty();
    });
    if (!answered) {
        m_skipReason = QStringLiteral("at-spi-bus-launcher did not answer");
        return false;
    }
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    bus.call(set, QDBus::Block, 2000);
    QDBusConnection::disconnectFromBus(QStringLiteral("tavrik-test-atspi"));
    m_running = true;
    return true;
}

AtspiSession::~AtspiSession()
{
    stopProcess(m_launcher);
    stopProcess(m_daemon);
    if (m_running) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_previousAddress);
        qputenv("XDG_RUNTIME_DIR", m_previousRuntime);
    }
}

QProcessEnvironment AtspiSession::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.remove(QStringLiteral("NO_AT_BRIDGE"));
    return env;
}

std::unique_ptr<AccessibleFixture> AccessibleFixture::open(const AtspiSession& session, const Options& options, QString* why)
{
    const auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return nullptr;
    };
    if (!QFileInfo::exists(QString::fromLatin1(kPython)))
        return fail(QStringLiteral("the system python3 is not installed"));
    QProcess probe;
    probe.start(QString::fromLatin1(kPython), {QStringLiteral("-c"), QStringLiteral("import gi; gi.require_version('Gtk', '3.0')")});
    if (!probe.waitForFinished(10'000) || probe.exitCode() != 0)
        return fail(QStringLiteral("GTK 3 for python is not installed (Debian packages python3-gi, gir1.2-gtk-3.0)"));

    std::unique_ptr<AccessibleFixture> fixture(new AccessibleFixture);
    fixture->m_process = std::make_unique<QProcess>();
    fixture->m_process->setProcessEnvironment(session.environment());
    fixture->m_process->setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments{QStringLiteral(TAVRIK_ATSPI_FIXTURE_PATH), QStringLiteral("--title"), options.title};
    for (const QString& label : options.labels)
        arguments << QStringLiteral("--label") << label;
    if (!options.body.isEmpty())
        arguments << QStringLiteral("--body") << options.body;
    if (options.rows > 0)
        arguments << QStringLiteral("--rows") << QString::number(options.rows);
    if (options.grid > 0)
        arguments << QStringLiteral("--grid") << QString::number(options.grid);
    if (!options.password.isEmpty())
        arguments << QStringLiteral("--password") << options.password;
    for (const QString& button : options.buttons)
        arguments << QStringLiteral("--button") << button;
    const QRect& g = options.geometry;
    arguments << QStringLiteral("--geometry") << QStringLiteral("%1,%2,%3,%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    fixture->m_process->start(QString::fromLatin1(kPython), arguments);
    if (!fixture->m_process->waitForStarted(5000))
        return fail(QStringLiteral("the fixture did not start"));
    QString line;
    if (!fixture->readLine(line, 20'000) || !line.startsWith(QStringLiteral("ready ")))
        return fail(QStringLiteral("the fixture did not come up: ") + QString::fromLocal8Bit(fixture->m_process->readAllStandardError()));
    fixture->m_windowID = line.section(u' ', 1, 1);
    return fixture;
}

AccessibleFixture::~AccessibleFixture()
{
    if (!m_process)
        return;
    freeze(false);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->write("quit\n");
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
}

QString AccessibleFixture::standardError()
{
    // Waiting on the output pipe drains the error pipe too; the warnings are
    // written before the call they are about is answered.
    m_process->waitForReadyRead(200);
    return QString::fromLocal8Bit(m_process->readAllStandardError());
}

bool AccessibleFixture::readLine(QString& line, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_process->canReadLine()) {
        if (m_process->state() != QProcess::Running || timer.elapsed() > timeoutMs)
            return false;
        m_process->waitForReadyRead(100);
    }
    line = QString::fromUtf8(m_process->readLine()).trimmed();
    return true;
}

bool AccessibleFixture::command(const QString& line)
{
    m_process->write(line.toUtf8() + '\n');
    QString answer;
    return readLine(answer, 10'000) && answer == u"ok";
}

void AccessibleFixture::freeze(bool frozen)
{
    if (m_process && m_process->processId() > 0)
        ::kill(pid_t(m_process->processId()), frozen ? SIGSTOP : SIGCONT);
}

} // namespace tavrik::test
