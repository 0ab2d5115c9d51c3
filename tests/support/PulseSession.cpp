#include "support/PulseSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace tavrik::test {

namespace {

bool missing(const char* program)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

void finish(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// Standard output is kept only for a client that reports on it.
std::unique_ptr<QProcess> recordingClient(const QString& program, const QStringList& arguments, const QString& properties, bool keepOutput)
{
    auto client = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!properties.isEmpty())
        environment.insert(QStringLiteral("PULSE_PROP"), properties);
    client->setProcessEnvironment(environment);
    if (!keepOutput)
        client->setStandardOutputFile(QProcess::nullDevice());
    client->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client->start(program, arguments);
    client->waitForStarted(5000);
    return client;
}

} // namespace

std::unique_ptr<PulseSession> PulseSession::start()
{
    std::unique_ptr<PulseSession> session(new PulseSession);
    session->m_hadServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    session->m_previousServer = qgetenv("PULSE_SERVER");
    if (missing("pulseaudio"))
        session->m_skipReason = QStringLiteral("pulseaudio is not installed (Debian package pulseaudio)");
    else if (missing("pactl") || missing("paplay") || missing("parecord"))
        session->m_skipReason = QStringLiteral("the PulseAudio tools are not installed (Debian package pulseaudio-utils)");
    else if (missing("espeak-ng"))
        session->m_skipReason = QStringLiteral("espeak-ng is not installed (Debian package espeak-ng)");
    else if (!session->m_folder.isValid())
        session->m_skipReason = QStringLiteral("no temporary folder for the sound server");
    else if (!session->launch() && session->m_skipReason.isEmpty())
        session->m_skipReason = QStringLiteral("the private sound server did not start");
    return session;
}

bool PulseSession::launch()
{
    const QString root = m_folder.path();
    m_socket = root + QStringLiteral("/pulse/native");
    // The script runs in order: the socket comes last, so once it exists the
    // sinks and the defaults are in place.
    const QString script = root + QStringLiteral("/server.pa");
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("load-module module-null-sink sink_name=%1\n"
                              "load-module module-null-sink sink_name=%2\n"
                              "load-module module-remap-source source_name=%3 master=%2.monitor\n"
                              "set-default-sink %1\n"
                              "set-default-source %3\n"
                              "load-module module-native-protocol-unix auth-anonymous=1 socket=%4\n")
                   .arg(QLatin1String(kSpeakers), QLatin1String(kMicrophoneSink), QLatin1String(kMicrophone), m_socket)
                   .toUtf8());
    file.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), root + QStringLiteral("/pulse"));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), root + QStringLiteral("/state"));
    // No session bus for it to register on.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_server = std::make_unique<QProcess>();
    m_server->setProcessEnvironment(environment);
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    m_server->setStandardOutputFile(root + QStringLiteral("/server.log"));
    // The server never idles out, so it must end with the test program however
    // that ends: a failed assertion, a crash, or the window tests' _Exit.
    m_server->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_server->start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                     QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"),
                     QStringLiteral("--log-target=stderr"), QStringLiteral("-F"), script});
    if (!m_server->waitForStarted(5000)) {
        m_skipReason = QStringLiteral("pulseaudio did not start: ") + m_server->errorString();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(m_socket)) {
        if (m_server->state() == QProcess::NotRunning || waited.elapsed() > 10'000) {
            QFile log(root + QStringLiteral("/server.log"));
            log.open(QIODevice::ReadOnly);
            m_skipReason = QStringLiteral("pulseaudio ended before serving: ") + QString::fromUtf8(log.readAll().right(400));
            finish(*m_server);
            return false;
        }
        m_server->waitForFinished(20);
    }
    qputenv("PULSE_SERVER", serverAddress().toUtf8());
    m_running = true;
    return true;
}

PulseSession::~PulseSession()
{
    if (m_server)
        finish(*m_server);
    if (m_hadServer)
        qputenv("PULSE_SERVER", m_previousServer);
    else
        qunsetenv("PULSE_SERVER");
}

QString PulseSession::serverAddress() const
{
    return QStringLiteral("unix:") + m_socket;
}

bool PulseSession::speak(const QString& sink, const QString& text, std::chrono::milliseconds bound) const
{
    QProcess voice;
    QProcess player;
    voice.setStandardOutputProcess(&player);
    voice.setStandardErrorFile(QProcess::nullDevice());
    player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), sink});
    voice.start(QStringLiteral("espeak-ng"), {QStringLiteral("--stdout"), text});
    const int ms = static_cast<int>(bound.count());
    const bool voiced = voice.waitForFinished(ms) && voice.exitStatus() == QProcess::NormalExit && voice.exitCode() == 0;
    const bool played = player.waitForFinished(ms) && player.exitStatus() == QProcess::NormalExit && player.exitCode() == 0;
    finish(voice);
    finish(player);
    return voiced && played;
}

std::unique_ptr<QProcess> PulseSession::startMeetingApp(const QString& applicationId) const
{
    return startRecorder(QStringLiteral("application.id=") + applicationId);
}

std::unique_ptr<QProcess> PulseSession::startRecorder(const QString& properties, const QString& source) const
{
    QStringList arguments{QStringLiteral("--raw")};
    if (!source.isEmpty())
        arguments << QStringLiteral("--device=") + source;
    auto recorder = recordingClient(QStringLiteral("parecord"), arguments, properties, false);
    // Started is not yet recording: wait until the server lists its stream,
    // so a test never looks for a recorder that is still connecting.
    const QString stream = QStringLiteral("application.process.id = \"%1\"").arg(recorder->processId());
    QElapsedTimer waited;
    waited.start();
    QString listed;
    while (recorder->state() != QProcess::NotRunning && waited.elapsed() < 10'000
           && !(pactl({QStringLiteral("list"), QStringLiteral("source-outputs")}, &listed) && listed.contains(stream)))
        QThread::msleep(20);
    return recorder;
}

std::unique_ptr<QProcess> PulseSession::startCorkedRecorder(const QString& properties, const QString& source) const
{
    QStringList arguments;
    if (!source.isEmpty())
        arguments << source;
    auto recorder = recordingClient(QStringLiteral(TAVRIK_CORKED_RECORDER_PATH), arguments, properties, true);
    QElapsedTimer waited;
    waited.start();
    while (!recorder->canReadLine()) {
        if (recorder->state() == QProcess::NotRunning || waited.elapsed() > 10'000) {
            finish(*recorder);
            return nullptr;
        }
        recorder->waitForReadyRead(100);
    }
    return recorder;
}

bool PulseSession::pactl(const QStringList& arguments, QString* output) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10'000)) {
        finish(process);
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void PulseSession::kill()
{
    if (!m_server)
        return;
    m_server->kill();
    m_server->waitForFinished(3000);
    m_running = false;
}

SilentServer::SilentServer(const QString& path)
{
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toUtf8();
    std::memcpy(address.sun_path, bytes.constData(), std::min<std::size_t>(bytes.size(), sizeof address.sun_path - 1));
    m_listening = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(m_fd, 8) == 0;
}

SilentServer::~SilentServer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void PulseSessionTest::SetUp()
{
    m_pulse = PulseSession::start();
    if (!m_pulse->isRunning())
        GTEST_SKIP() << m_pulse->skipReason().toStdString();
}

bool pumpUntil(const std::function<bool()>& done, int boundMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    return true;
}

bool PulseSessionTest::waitFor(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > bound.count())
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace tavrik::test
