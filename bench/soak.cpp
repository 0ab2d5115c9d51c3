// A long day of the real `tavrik` program, squeezed: `make soak MINUTES=n`
// (30 by default). On a private Xvfb with openbox, a private D-Bus session
// with an unlocked keyring and a private sound server, the program records
// (started as at login, the local API on) while two terminals side by side
// print a line of four words every 3 s each, the front one changes every
// 15 s and the pointer moves a pixel every 700 ms, as a person's hand does.
// During the first and the last run a call app holds the microphone; the
// program asks whether to record it, the soak answers Record on the
// notification, and tones play into the microphone and the speakers. The
// program records a meeting only with a speech model installed; the soak's
// store has one when TAVRIK_SOAK_MODELS names a folder of installed models
// to copy, and otherwise a call goes unrecorded, as it says. Every
// 5 s the local API is asked for a search and the recent moments, and the
// real tavrik-mcp, spoken to over its standard input as an AI client does,
// for a search. Three times early on (each eighth of the time, or each
// quarter up to 2 min for a short soak) the program is killed with SIGKILL and
// started again, so the last run is long enough to show growth past its
// warm-up; at the end it quits normally.
//
// It fails when:
// - resident memory after a run's warm-up (below) passes a ceiling, so even
//   CI's 3-minute soak judges memory; --memory-ceiling MB sets another.
// - resident memory grows by more than 10 MB per half hour after warm-up:
//   RSS is sampled every 10 s; within each run of the program, samples after
//   its own warm-up (5 min after capture starts, a third of the run for runs
//   under 15 min) are fitted by one least-squares slope shared by all runs,
//   each run keeping its own level, so a restart's drop or a new run's
//   start-up is never read as growth. The first minutes are not growth: the
//   recogniser's dictionaries, the encoder's per-quality tables and the
//   store's page caches fill as new text, pictures and pages come, up to
//   their bounds. Judged once at least 10 minutes of samples were fitted; a
//   shorter soak prints the slope unjudged.
// - a line that was on screen for at least 15 s while the program ran (the
//   writer's 10 s batch, plus capture's own delay) is not in the store after
//   the next start: any of its words is not found by a search bounded to
//   the moment of the kill (a misread word loses what the person saw).
// - a plain segment or meeting file, or a plaintext database, that was on
//   disk at a kill is still there when the next run has been recording for
//   40 s, or anything plain is left after the normal quit; or a meeting's
//   audio was not kept (sealed).
// - an API or MCP answer takes longer than 2 s, or fails while the program
//   runs; a JSON-RPC `error` from tavrik-mcp is a failed answer.
//
// It restarts itself inside tests/support/with-keyring. Without Xvfb,
// openbox, xterm, xdotool or pulseaudio, or when the sound server does not
// start, it says why and skips (exit 0, as a benchmark's skip); under CI=true
// that fails instead, as a skipped soak would let CI pass with no soak.
// TAVRIK_SOAK_LOG=1 prints the program's log.
#include "common/LocalApiClient.h"
#include "PrivateXDisplay.h"
#include "ProcessFigures.h"
#include "storage/StoragePaths.h"
#include "support/FakeNotificationServer.h"
#include "support/PulseSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tavrik;
using namespace tavrik::bench;
using tavrik::test::PulseSession;

namespace {

constexpr int kRows = 24;
constexpr int kTerminals = 2;
constexpr int kWordsPerLine = 4;
constexpr qint64 kLineMs = 3000; // each terminal's
constexpr qint64 kPointerMs = 700;
constexpr qint64 kFrontWindowMs = 15'000;
constexpr qint64 kProbeMs = 5000;
constexpr qint64 kSampleMs = 10'000;
constexpr qint64 kToneMs = 3000;
constexpr qint64 kClickDelayMs = 2000;
// The writer stores a batch 10 s after its first row; capture itself takes a
// few seconds to read a changed window.
constexpr qint64 kShownLongEnoughMs = 15'000;
constexpr qint64 kDrainMs = 15'000;
constexpr qint64 kLeftoverGraceMs = 40'000; // recording time after a start before leftovers count
constexpr qint64 kWarmUpMs = 5 * 60'000;
constexpr qint64 kJudgedSpanMs = 10 * 60'000;
constexpr double kGrowthLimitMBPerHalfHour = 10;
// 1.5 times the highest resident memory after warm-up that a healthy 3-minute
// soak reached (358 MB, RelWithDebInfo at -O2, no speech model): room for
// caches that fill over a longer run, not for a leak of a frame a sample.
constexpr double kResidentCeilingMB = 540;
constexpr double kAnswerLimitMs = 2000;
constexpr qint64 kMinimumAudioBytes = 4096;
const QLatin1StringView kRecordAction{"tavrik.meeting.record"}; // the notification's Record
const QLatin1StringView kCallApp{"us.zoom.Zoom"};
const QString kSealed = QStringLiteral(".enc");

PrivateXDisplay* g_display = nullptr;
volatile std::sig_atomic_t g_stop = 0; // SIGINT or SIGTERM: end early, tidily, with the figures so far

// Word `index` of the run: four syllables, letters only (recognition reads
// digits inside words badly), and different for every index below 65536.
QString wordFor(int index)
{
    static const char* const kSyllables[] = {"ba", "ke", "lo", "mu", "ni", "po", "ra", "si", "tu", "ve", "do", "fa", "gi", "hu", "ja", "zo"};
    // An odd multiplier is a bijection modulo 2^16, so neighbours look unlike.
    std::uint32_t code = (std::uint32_t(index) * 40503u + 7u) & 0xFFFFu;
    QString word;
    for (int syllable = 0; syllable < 4; ++syllable, code >>= 4)
        word += QLatin1StringView(kSyllables[code & 15]);
    return word;
}

struct Line {
    int terminal = 0;
    QStringList words;
    qint64 printedAt = 0; // ms since the soak began
    qint64 scrolledAt = -1; // when it left the screen, if it did
};

// One run of the program, from start to kill or quit.
struct Life {
    qint64 pid = 0;
    qint64 startedAt = 0;
    qint64 captureAt = -1;
    qint64 apiAt = -1;
    qint64 endedAt = -1;
    QDateTime endedWall;
    double cpuSeconds = 0;
    std::vector<std::pair<qint64, double>> resident; // (ms, MiB)
    bool killed = false;
    QSet<QString> plainAtEnd; // plain files on disk when it ended, relative to the data folder
    QList<qint64> meetings; // recorded in this run
};

struct Answer {
    QString what;
    double milliseconds = 0;
    bool ok = false;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

qint64 folderBytes(const QString& folder)
{
    qint64 total = 0;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories); it.hasNext();)
        total += it.nextFileInfo().size();
    return total;
}

// A 16-bit mono WAV of rising and falling tones, so the meeting has sound.
QByteArray toneWav()
{
    constexpr int kRate = 16'000;
    constexpr int kSamples = kRate * 2;
    QByteArray pcm(kSamples * 2, Qt::Uninitialized);
    for (int i = 0; i < kSamples; ++i) {
        const double t = double(i) / kRate;
        const double frequency = 220 + 330 * std::fabs(std::sin(t * 1.7));
        const double envelope = std::min(1.0, std::min(t, 2.0 - t) * 8);
        const auto sample = qint16(9000 * envelope * std::sin(2 * M_PI * frequency * t));
        std::memcpy(pcm.data() + 2 * i, &sample, 2);
    }
    QByteArray wav("RIFF");
    const auto put32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    put32(quint32(36 + pcm.size()));
    wav.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    wav.append("data");
    put32(quint32(pcm.size()));
    return wav + pcm;
}

class Soak {
public:
    Soak(int minutes, double ceilingMB, PulseSession& pulse)
        : m_runMs(qint64(minutes) * 60'000)
        , m_ceilingMB(ceilingMB)
        , m_pulse(pulse)
    {
        QDir(m_folder.path()).mkpath(QStringLiteral("config/Tavrik"));
        QFile settings(m_folder.filePath(QStringLiteral("config/Tavrik/Tavrik.ini")));
        settings.open(QIODevice::WriteOnly);
        settings.write("[General]\nisRecordingEnabled=true\ndidCompleteOnboarding=true\nlocalAPIEnabled=true\n");
        QFile tone(m_folder.filePath(QStringLiteral("tone.wav")));
        tone.open(QIODevice::WriteOnly);
        tone.write(toneWav());
        qputenv("TAVRIK_API_CONFIG", apiConfig().toUtf8());
    }

    ~Soak()
    {
        stopProgram(false);
        endCall();
        if (m_mcp.state() != QProcess::NotRunning) {
            m_mcp.closeWriteChannel();
            if (!m_mcp.waitForFinished(3000))
                m_mcp.kill();
        }
        for (int fd : m_lines)
            if (fd >= 0)
                ::close(fd);
        for (auto& terminal : m_terminals) {
            if (!terminal.waitForFinished(3000))
                terminal.kill();
            terminal.waitForFinished(3000);
        }
    }

    // Runs the whole soak; false when something failed (said in the report).
    bool run()
    {
        m_clock.start();
        if (const QString error = prepare(); !error.isEmpty()) {
            fail(error);
            return false;
        }
        // Early kills leave a long last run; a short soak keeps its runs long
        // enough to record for the leftover check.
        constexpr int kills = 3;
        const qint64 interval = std::max(m_runMs / 8, std::min(m_runMs / 4, qint64(2 * 60'000)));
        std::vector<qint64> killAt;
        for (int k = 1; k <= kills; ++k)
            killAt.push_back(interval * k);
        m_printing = true;
        if (!startProgram())
            return report();
        startCall();
        std::size_t nextKill = 0;
        while (m_clock.elapsed() < m_runMs && m_failures.size() < 20 && !g_stop) {
            tick();
            if (nextKill < killAt.size() && m_clock.elapsed() >= killAt[nextKill]) {
                ++nextKill;
                const bool lastRun = nextKill == killAt.size();
                endLife(true);
                if (!startProgram())
                    return report();
                checkLines(m_lives[m_lives.size() - 2]);
                if (lastRun)
                    startCall();
            }
        }
        if (g_stop)
            fail(QStringLiteral("stopped by a signal before its time was up"));
        // The person stops; the last batch goes out, then every line is looked for.
        m_printing = false;
        m_stoppedAt = m_clock.elapsed();
        const qint64 drainUntil = m_clock.elapsed() + kDrainMs;
        while (m_clock.elapsed() < drainUntil)
            tick();
        m_lives.back().endedWall = QDateTime::currentDateTimeUtc();
        m_lives.back().endedAt = m_clock.elapsed();
        checkLines(m_lives.back());
        m_storedMoments = storedMoments();
        endLife(false);
        return report();
    }

private:
    QString dataRoot() const { return m_folder.filePath(QStringLiteral("data")); }
    QString apiConfig() const { return StoragePaths(dataRoot()).apiConfig(); }
    Life& life() { return m_lives.back(); }
    bool programRunning() const { return m_app.state() == QProcess::Running; }

    void fail(const QString& why)
    {
        std::fprintf(stderr, "soak: FAIL at %s: %s\n", qPrintable(when()), qPrintable(why));
        m_failures.append(why);
    }
    void note(const QString& what) const { std::fprintf(stderr, "soak: %s %s\n", qPrintable(when()), qPrintable(what)); }
    QString when() const
    {
        const qint64 s = m_clock.isValid() ? m_clock.elapsed() / 1000 : 0;
        return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    }

    static QProcessEnvironment displayEnvironment() { return g_display->environment(); }

    QString prepare()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!m_notifications.registerOn(bus))
            return QStringLiteral("could not serve notifications on the private session bus");
        if (!waitUntil([] { return g_display->xdotool({QStringLiteral("get_num_desktops")}); }, 20'000))
            return QStringLiteral("the window manager did not start");
        for (int t = 0; t < kTerminals; ++t) {
            const QString fifo = m_folder.filePath(QStringLiteral("lines%1").arg(t));
            if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
                return QStringLiteral("could not make a terminal's input");
            QProcess& terminal = m_terminals[t];
            terminal.setProcessEnvironment(displayEnvironment());
            terminal.setStandardErrorFile(QProcess::nullDevice());
            terminal.start(QStringLiteral("xterm"),
                           {QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"), QStringLiteral("14"),
                            QStringLiteral("-geometry"), QStringLiteral("72x24+%1+60").arg(20 + 940 * t), QStringLiteral("+sb"),
                            QStringLiteral("-T"), title(t), QStringLiteral("-e"), QStringLiteral("cat"), fifo});
            int& fd = m_lines[t];
            if (!waitUntil([&] { return (fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
                           20'000))
                return QStringLiteral("a terminal did not start");
            for (int row = 1; row < kRows; ++row)
                printLine(t);
            if (!waitUntil([&] { return g_display->xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                                             QStringLiteral("^%1$").arg(title(t))}); },
                           20'000))
                return QStringLiteral("a terminal's window did not show");
        }
        // The program records a meeting only with a speech model to
        // transcribe it; the soak's store has one only when given one.
        if (const QString models = qEnvironmentVariable("TAVRIK_SOAK_MODELS"); !models.isEmpty()) {
            QDir().mkpath(dataRoot());
            if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), models, StoragePaths(dataRoot()).models()}) != 0)
                return QStringLiteral("could not copy the models of TAVRIK_SOAK_MODELS");
            m_speechModel = true;
        }
        m_mcp.setProgram(QStringLiteral(TAVRIK_MCP_PATH));
        m_mcp.setStandardErrorFile(QProcess::nullDevice());
        m_mcp.start();
        if (!m_mcp.waitForStarted(10'000))
            return QStringLiteral("tavrik-mcp did not start");
        const auto initialized = mcpCall(QStringLiteral("initialize"),
                                         QJsonObject{{QStringLiteral("protocolVersion"), QStringLiteral("2025-06-18")},
                                                     {QStringLiteral("capabilities"), QJsonObject{}},
                                                     {QStringLiteral("clientInfo"), QJsonObject{{QStringLiteral("name"), QStringLiteral("soak")},
                                                                                                {QStringLiteral("version"), QStringLiteral("1")}}}});
        if (const QString fault = mcpFault(initialized); !fault.isEmpty())
            return QStringLiteral("tavrik-mcp did not take its initialize: ") + fault;
        m_mcp.write(R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n");
        return {};
    }

    static QString title(int terminal) { return QStringLiteral("soak%1").arg(terminal); }

    void printLine(int terminal)
    {
        Line line;
        line.terminal = terminal;
        line.printedAt = m_clock.elapsed();
        for (int w = 0; w < kWordsPerLine; ++w)
            line.words += wordFor(m_nextWord++);
        const QByteArray text = line.words.join(u' ').toUtf8() + '\n';
        if (::write(m_lines[terminal], text.constData(), size_t(text.size())) != text.size())
            note(QStringLiteral("a line did not reach terminal %1").arg(terminal));
        // The line printed kRows - 1 lines ago leaves the screen now.
        int later = 0;
        for (auto it = m_printed.rbegin(); it != m_printed.rend(); ++it) {
            if (it->terminal != terminal)
                continue;
            if (++later == kRows - 1) {
                if (it->scrolledAt < 0)
                    it->scrolledAt = line.printedAt;
                break;
            }
        }
        m_printed.push_back(line);
    }

    // ---- the program --------------------------------------------------------

    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment environment = displayEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
        environment.insert(QString::fromLatin1(StoragePaths::kDataDirVariable), dataRoot());
        environment.remove(QStringLiteral("TAVRIK_API_CONFIG"));
        if (!environment.contains(QStringLiteral("OMP_THREAD_LIMIT")))
            environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        return environment;
    }

    QString log()
    {
        const QByteArray bytes = m_app.readAll();
        m_log += QString::fromUtf8(bytes);
        if (qEnvironmentVariableIsSet("TAVRIK_SOAK_LOG") && !bytes.isEmpty())
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        return m_log;
    }

    // Starts a run and waits for capture and the local API; false (with a
    // failure said) when either does not come.
    bool startProgram()
    {
        m_log.clear();
        Life next;
        next.startedAt = m_clock.elapsed();
        m_app.setProcessEnvironment(programEnvironment());
        m_app.setProcessChannelMode(QProcess::MergedChannels);
        m_app.start(QStringLiteral(TAVRIK_APP_PATH), {QStringLiteral("--autostart")});
        if (!m_app.waitForStarted(10'000)) {
            fail(QStringLiteral("the program did not start"));
            return false;
        }
        next.pid = m_app.processId();
        m_lives.push_back(next);
        note(QStringLiteral("run %1 started (pid %2)").arg(m_lives.size()).arg(next.pid));
        const auto captured = [&] { return log().contains(QLatin1StringView("Capture started")) || !programRunning(); };
        if (!waitWhileBusy(captured, 90'000) || !log().contains(QLatin1StringView("Capture started"))) {
            fail(QStringLiteral("capture did not start in run %1:\n%2").arg(m_lives.size()).arg(log()));
            return false;
        }
        life().captureAt = m_clock.elapsed();
        if (!waitWhileBusy([&] { return health() || !programRunning(); }, 60'000) || !programRunning()) {
            fail(QStringLiteral("the local API did not answer in run %1:\n%2").arg(m_lives.size()).arg(log()));
            return false;
        }
        life().apiAt = m_clock.elapsed();
        return true;
    }

    bool health()
    {
        const auto config = localapi::loadConfig();
        if (!config)
            return false;
        try {
            return localapi::fetch(*config, {"GET", "/v1/health", {}, std::nullopt, std::chrono::seconds(5)}).status == 200;
        } catch (const localapi::TransportError&) {
            return false;
        }
    }

    // Ends the run: SIGKILL, as a crash, or a normal quit.
    void endLife(bool kill)
    {
        Life& current = life();
        if (current.endedAt < 0) {
            current.endedAt = m_clock.elapsed();
            current.endedWall = QDateTime::currentDateTimeUtc();
        }
        current.cpuSeconds = cpuSeconds(current.pid);
        checkLeftovers(current);
        current.killed = kill;
        if (kill) {
            ::kill(pid_t(current.pid), SIGKILL);
            m_app.waitForFinished(10'000);
            current.plainAtEnd = plainFiles();
            note(QStringLiteral("run %1 killed; plain files on disk: %2")
                     .arg(m_lives.size())
                     .arg(current.plainAtEnd.isEmpty() ? QStringLiteral("none") : QStringList(current.plainAtEnd.values()).join(u' ')));
            ++m_restarts;
        } else {
            stopProgram(true);
            const QSet<QString> plain = plainFiles();
            if (!plain.isEmpty())
                fail(QStringLiteral("plain files left after the program quit: ") + QStringList(plain.values()).join(u' '));
            checkMeetingAudio(current);
        }
        endCall();
    }

    void stopProgram(bool reportSlowQuit)
    {
        if (m_app.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_app.processId()), SIGTERM);
        if (!m_app.waitForFinished(60'000)) {
            if (reportSlowQuit)
                fail(QStringLiteral("the program did not quit within 60 s of SIGTERM"));
            m_app.kill();
            m_app.waitForFinished(5000);
        }
        log();
    }

    // Plain files that must not stay on disk: media not sealed, a plaintext
    // database; relative to the data folder.
    QSet<QString> plainFiles() const
    {
        QSet<QString> plain;
        const QDir root(dataRoot());
        for (QDirIterator it(dataRoot(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();) {
            const QFileInfo file = it.nextFileInfo();
            const QString name = file.fileName();
            const QString relative = root.relativeFilePath(file.filePath());
            if (name.endsWith(kSealed))
                continue;
            const bool media = name.contains(StoragePaths::kSegmentExtension) || name.contains(StoragePaths::kMeetingAudioExtension)
                               || name.endsWith(QLatin1StringView(".wav")) || name.endsWith(QLatin1StringView(".pcm"));
            if (media || name.startsWith(StoragePaths::kPlaintextPrefix) || isPlaintextSQLite(file.filePath()))
                plain.insert(relative);
        }
        return plain;
    }

    static bool isPlaintextSQLite(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3\0", 16);
    }

    // The plain files the last kill left must be sealed or gone once this
    // run has recorded for a while.
    void checkLeftovers(const Life& current)
    {
        if (m_lives.size() < 2)
            return;
        const Life& previous = m_lives[m_lives.size() - 2];
        if (current.captureAt < 0 || m_clock.elapsed() - current.captureAt < kLeftoverGraceMs) {
            note(QStringLiteral("run %1 recorded too briefly to judge what the last kill left").arg(m_lives.size()));
            return;
        }
        const QSet<QString> still = previous.plainAtEnd & plainFiles();
        if (!still.isEmpty())
            fail(QStringLiteral("plain files the kill of run %1 left are still there in run %2: %3")
                     .arg(m_lives.size() - 1)
                     .arg(m_lives.size())
                     .arg(QStringList(still.values()).join(u' ')));
        checkMeetingAudio(previous);
    }

    // Each meeting recorded in `run` keeps its audio, sealed.
    void checkMeetingAudio(const Life& run)
    {
        const StoragePaths paths(dataRoot());
        for (const qint64 id : run.meetings) {
            const QFileInfo sealed(paths.meetingAudioFile(id) + kSealed);
            if (!sealed.exists() || sealed.size() < kMinimumAudioBytes)
                fail(QStringLiteral("meeting %1's audio was not kept (sealed file %2)")
                         .arg(id)
                         .arg(sealed.exists() ? QString::number(sealed.size()) + QStringLiteral(" bytes") : QStringLiteral("missing")));
            else
                m_meetingAudioBytes[id] = sealed.size();
        }
    }

    // ---- the person ---------------------------------------------------------

    // Spins until `done` holds or `milliseconds` pass, the person at work meanwhile.
    bool waitWhileBusy(const std::function<bool()>& done, qint64 milliseconds)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > milliseconds)
                return false;
            tick(false);
        }
        return true;
    }

    // One step of the person's day; `probing` also asks the API and samples memory.
    void tick(bool probing = true)
    {
        const qint64 now = m_clock.elapsed();
        if (m_printing) {
            for (int t = 0; t < kTerminals; ++t) {
                if (now >= m_nextLineAt[t]) {
                    printLine(t);
                    m_nextLineAt[t] = now + kLineMs;
                }
            }
        }
        if (now - m_lastPointer >= kPointerMs) {
            m_lastPointer = now;
            m_pointerStep = -m_pointerStep;
            g_display->xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QString::number(m_pointerStep), QStringLiteral("0")});
        }
        if (now - m_lastFront >= kFrontWindowMs) {
            m_lastFront = now;
            m_front = (m_front + 1) % kTerminals;
            g_display->xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                QStringLiteral("^%1$").arg(title(m_front)), QStringLiteral("windowactivate")});
        }
        answerCall();
        playTone(now);
        if (probing && programRunning() && !m_lives.empty() && life().apiAt >= 0) {
            if (now - m_lastSample >= kSampleMs) {
                m_lastSample = now;
                life().resident.emplace_back(now, residentMB(life().pid));
            }
            if (now - m_lastProbe >= kProbeMs) {
                m_lastProbe = now;
                probe();
            }
        }
        if (!m_lives.empty() && life().apiAt >= 0 && !programRunning() && life().endedAt < 0) {
            fail(QStringLiteral("the program ended by itself in run %1:\n%2").arg(m_lives.size()).arg(log()));
            life().endedAt = now;
        }
        log();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(10);
    }

    // ---- the meeting --------------------------------------------------------

    void endCall()
    {
        if (m_callApp) {
            m_callApp->terminate();
            if (!m_callApp->waitForFinished(3000))
                m_callApp->kill();
            m_callApp->waitForFinished(3000);
        }
        m_callApp.reset();
    }

    void startCall()
    {
        m_callApp = m_pulse.startMeetingApp(QString(kCallApp));
        m_answeredCalls = m_notifications.calls.size();
        m_question.reset();
        note(QStringLiteral("a call app takes the microphone"));
    }

    // Clicks Record on the program's question, once per call, a moment after
    // it shows: a click at once could reach the program before the answer
    // that numbers its notification.
    void answerCall()
    {
        if (!m_callApp)
            return;
        const qint64 now = m_clock.elapsed();
        while (!m_question && m_answeredCalls < m_notifications.calls.size()) {
            const qsizetype index = m_answeredCalls++;
            if (m_notifications.calls[index].actions.contains(QString(kRecordAction))) {
                m_question = index;
                m_questionAt = now;
            }
        }
        if (!m_question || now - m_questionAt < kClickDelayMs)
            return;
        const uint id = notificationID(*m_question);
        m_question.reset();
        QDBusConnection::sessionBus().send(test::FakeNotificationServer::actionInvoked(id, QString(kRecordAction)));
        const std::optional<qint64> meeting = waitForNewMeeting();
        if (meeting) {
            life().meetings.append(*meeting);
            note(QStringLiteral("recording meeting %1").arg(*meeting));
        } else if (m_speechModel) {
            fail(QStringLiteral("Record on the call's notification started no meeting"));
        } else {
            ++m_refusedMeetings;
            note(QStringLiteral("no meeting recorded: the program records one only with a speech model installed "
                                "(TAVRIK_SOAK_MODELS names a models folder to copy)"));
        }
    }

    // The id the fake daemon gave notification `index`: its next number for
    // each new one, the replaced one's otherwise.
    uint notificationID(qsizetype index) const
    {
        const test::NotifyCall& call = m_notifications.calls[index];
        if (call.replacesID != 0)
            return call.replacesID;
        uint id = test::FakeNotificationServer().nextID;
        for (qsizetype i = 0; i <= index; ++i)
            id += m_notifications.calls[i].replacesID == 0 ? 1 : 0;
        return id;
    }

    std::optional<qint64> newestMeeting()
    {
        const auto answer = apiJSON("meetings", "/v1/meetings", {{"limit", "1"}});
        if (!answer || !answer->is_array() || answer->empty())
            return std::nullopt;
        return (*answer)[0].value("id", qint64(0));
    }

    std::optional<qint64> waitForNewMeeting()
    {
        const std::optional<qint64> before = m_lastMeeting;
        std::optional<qint64> found;
        QElapsedTimer asked;
        waitWhileBusy(
            [&] {
                if (asked.isValid() && asked.elapsed() < 500)
                    return false;
                asked.start();
                found = newestMeeting();
                return found && found != before;
            },
            15'000);
        if (!found || found == before)
            return std::nullopt;
        m_lastMeeting = found;
        return found;
    }

    void playTone(qint64 now)
    {
        if (!m_callApp || life().meetings.isEmpty() || now - m_lastTone < kToneMs || !programRunning())
            return;
        m_lastTone = now;
        m_toneSink = m_toneSink == PulseSession::kSpeakers ? PulseSession::kMicrophoneSink : PulseSession::kSpeakers;
        auto player = std::make_unique<QProcess>();
        player->setStandardOutputFile(QProcess::nullDevice());
        player->setStandardErrorFile(QProcess::nullDevice());
        player->start(QStringLiteral("paplay"),
                      {QStringLiteral("--device=") + QString::fromLatin1(m_toneSink), m_folder.filePath(QStringLiteral("tone.wav"))});
        std::erase_if(m_players, [](const std::unique_ptr<QProcess>& p) { return p->state() == QProcess::NotRunning; });
        m_players.push_back(std::move(player));
    }

    // ---- the clients --------------------------------------------------------

    // A timed GET to the local API; nothing when it failed (counted).
    std::optional<localapi::json> apiJSON(const char* what, const std::string& path, const localapi::Query& query)
    {
        const auto config = localapi::loadConfig();
        QElapsedTimer timer;
        timer.start();
        localapi::Reply reply;
        QString error;
        if (!config) {
            error = QStringLiteral("no api.json");
        } else {
            try {
                reply = localapi::fetch(*config, {"GET", localapi::target(path, query), {}, std::nullopt, std::chrono::seconds(10)});
                if (reply.status != 200)
                    error = QStringLiteral("HTTP %1: %2").arg(reply.status).arg(QString::fromStdString(reply.body).left(200));
            } catch (const localapi::TransportError& e) {
                error = QString::fromStdString(e.message);
            }
        }
        return timed(QString::fromLatin1(what), timer, error, [&] { return localapi::json::parse(reply.body, nullptr, false); });
    }

    template <typename Make>
    auto timed(const QString& what, const QElapsedTimer& timer, const QString& error, Make make) -> std::optional<decltype(make())>
    {
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        m_answers.push_back({what, ms, error.isEmpty()});
        if (!error.isEmpty()) {
            fail(QStringLiteral("%1 failed while the program ran: %2").arg(what, error));
            return std::nullopt;
        }
        if (ms > kAnswerLimitMs)
            fail(QStringLiteral("%1 took %2 ms").arg(what).arg(ms, 0, 'f', 0));
        return make();
    }

    // One JSON-RPC request to tavrik-mcp and its answer, within 10 s.
    std::optional<QJsonObject> mcpCall(const QString& method, const QJsonObject& params)
    {
        const int id = ++m_mcpID;
        const QJsonObject message{
            {QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
        m_mcp.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10'000) {
            while (m_mcp.canReadLine()) {
                const QJsonObject answer = QJsonDocument::fromJson(m_mcp.readLine()).object();
                if (answer.value(QStringLiteral("id")).toInt() == id)
                    return answer;
            }
            if (m_mcp.state() != QProcess::Running)
                return std::nullopt;
            m_mcp.waitForReadyRead(50);
        }
        return std::nullopt;
    }

    // Why a tavrik-mcp reply is no answer, or nothing when it is one: a
    // JSON-RPC `error` is as much a failure as a tool's own isError.
    static QString mcpFault(const std::optional<QJsonObject>& answer)
    {
        if (!answer)
            return QStringLiteral("no answer");
        if (answer->contains(QStringLiteral("error")) || !answer->value(QStringLiteral("result")).isObject()
            || answer->value(QStringLiteral("result")).toObject().value(QStringLiteral("isError")).toBool())
            return QString::fromUtf8(QJsonDocument(*answer).toJson(QJsonDocument::Compact));
        return {};
    }

    // A word printed a while ago, as a person looks something up.
    QString someWord()
    {
        const qint64 before = m_clock.elapsed() - 30'000;
        std::vector<const Line*> candidates;
        for (const Line& line : m_printed)
            if (line.printedAt <= before)
                candidates.push_back(&line);
        if (candidates.empty())
            return wordFor(0);
        const Line& line = *candidates[std::size_t(m_probes * 7919) % candidates.size()];
        return line.words.at(m_probes % kWordsPerLine);
    }

    void probe()
    {
        ++m_probes;
        const QString word = someWord();
        apiJSON("search", "/v1/search", {{"q", word.toStdString()}, {"limit", "10"}});
        apiJSON("recent", "/v1/recent", {{"limit", "20"}});
        QElapsedTimer timer;
        timer.start();
        const auto answer = mcpCall(QStringLiteral("tools/call"),
                                    QJsonObject{{QStringLiteral("name"), QStringLiteral("search_memory")},
                                                {QStringLiteral("arguments"), QJsonObject{{QStringLiteral("query"), word}}}});
        timed(QStringLiteral("mcp search_memory"), timer, mcpFault(answer), [] { return true; });
    }

    // Every line `run` had on screen long enough is in the store, found by
    // a search bounded to the run's end.
    void checkLines(const Life& run)
    {
        if (!programRunning() || run.captureAt < 0)
            return;
        const std::string to = run.endedWall.toUTC().toString(Qt::ISODateWithMs).toStdString();
        int due = 0;
        int lost = 0; // a word or more not found
        int unread = 0; // not one word found
        // The person goes on meanwhile, so lines are added behind this walk.
        for (std::size_t i = 0, printed = m_printed.size(); i < printed; ++i) {
            const Line line = m_printed[i];
            const qint64 shownUntil = line.scrolledAt >= 0 ? std::min(line.scrolledAt, run.endedAt) : run.endedAt;
            if (shownUntil - std::max(line.printedAt, run.captureAt) < kShownLongEnoughMs || line.printedAt > run.endedAt)
                continue;
            tick(false);
            ++due;
            QStringList missing;
            for (const QString& word : line.words) {
                const auto hits = apiJSON("search", "/v1/search", {{"q", word.toStdString()}, {"limit", "1"}, {"to", to}});
                if (!hits || !hits->is_array() || hits->empty())
                    missing.append(word);
            }
            if (missing.isEmpty())
                continue;
            ++lost;
            unread += missing.size() == line.words.size() ? 1 : 0;
            if (lost <= 5)
                fail(QStringLiteral("the line \"%1\" (terminal %2, printed at %3 s) was on screen long enough in run %4 but the store "
                                    "lacks %5")
                         .arg(line.words.join(u' '))
                         .arg(line.terminal)
                         .arg(line.printedAt / 1000)
                         .arg(runNumber(run))
                         .arg(missing.size() == line.words.size() ? QStringLiteral("all of it") : QStringLiteral("\"%1\"").arg(missing.join(u' '))));
        }
        if (lost > 5)
            fail(QStringLiteral("%1 lines of run %2 in all are not wholly in the store").arg(lost).arg(runNumber(run)));
        m_linesDue += due;
        m_linesLost += lost;
        m_linesUnread += unread;
        note(QStringLiteral("run %1: %2 lines due, %3 lost (%4 with no word found)").arg(runNumber(run)).arg(due).arg(lost).arg(unread));
    }

    int runNumber(const Life& run) const { return int(&run - m_lives.data()) + 1; }

    qint64 storedMoments()
    {
        const auto config = localapi::loadConfig();
        if (!config)
            return -1;
        try {
            const std::string body = R"({"sql":"SELECT count(*) FROM capture"})";
            const localapi::Reply reply = localapi::fetch(*config, {"POST", "/v1/sql", {"Content-Type: application/json"}, body, std::chrono::seconds(30)});
            const localapi::json value = localapi::json::parse(reply.body, nullptr, false);
            const auto rows = value.find("rows");
            if (rows != value.end() && rows->is_array() && !rows->empty() && (*rows)[0].is_array() && !(*rows)[0].empty()) {
                const localapi::json& cell = (*rows)[0][0];
                return cell.is_string() ? std::stoll(cell.get<std::string>()) : cell.get<qint64>();
            }
        } catch (const std::exception&) {
        } catch (const localapi::TransportError&) {
        }
        return -1;
    }

    // ---- the figures --------------------------------------------------------

    bool report()
    {
        std::printf("\n== soak: %lld min planned, %.1f min run, %d restarts after SIGKILL survived\n", m_runMs / 60'000,
                    double(m_clock.elapsed()) / 60'000, m_restarts);

        // Memory: the curve, then one slope within runs after their warm-up.
        std::printf("-- resident memory (run, minute, MB)\n");
        qint64 nextMinute = 0;
        for (const Life& run : m_lives)
            for (const auto& [ms, mb] : run.resident)
                if (ms >= nextMinute) {
                    std::printf("   %d  %5.1f  %6.1f\n", runNumber(run), double(ms) / 60'000, mb);
                    nextMinute = (ms / 60'000 + 1) * 60'000;
                }
        double sxy = 0;
        double sxx = 0;
        qint64 fittedMs = 0;
        double peak = 0;
        double warmPeak = -1; // after warm-ups
        for (const Life& run : m_lives) {
            const qint64 lifeMs = (run.endedAt >= 0 ? run.endedAt : m_clock.elapsed()) - run.captureAt;
            const qint64 warmUp = std::min(kWarmUpMs, lifeMs / 3);
            std::vector<std::pair<double, double>> kept;
            for (const auto& [ms, mb] : run.resident) {
                peak = std::max(peak, mb);
                // Once the person stops the program settles and gives back
                // memory: that is not the use being judged.
                if (ms - run.captureAt >= warmUp && (m_stoppedAt < 0 || ms < m_stoppedAt)) {
                    kept.emplace_back(double(ms) / 60'000, mb);
                    warmPeak = std::max(warmPeak, mb);
                }
            }
            if (kept.size() < 2)
                continue;
            double mx = 0;
            double my = 0;
            for (const auto& [x, y] : kept) {
                mx += x;
                my += y;
            }
            mx /= double(kept.size());
            my /= double(kept.size());
            for (const auto& [x, y] : kept) {
                sxy += (x - mx) * (y - my);
                sxx += (x - mx) * (x - mx);
            }
            fittedMs += qint64((kept.back().first - kept.front().first) * 60'000);
        }
        if (warmPeak < 0) {
            std::printf("   (no sample after a warm-up: the ceiling of %.0f MB not judged)\n", m_ceilingMB);
        } else {
            std::printf("   peak after warm-up %.1f MB (ceiling %.0f)\n", warmPeak, m_ceilingMB);
            if (warmPeak > m_ceilingMB)
                fail(QStringLiteral("resident memory reached %1 MB after warm-up, over its ceiling of %2 MB")
                         .arg(warmPeak, 0, 'f', 1)
                         .arg(m_ceilingMB, 0, 'f', 0));
        }
        const double perHalfHour = sxx > 0 ? 30 * sxy / sxx : 0;
        std::printf("   peak %.1f MB; growth after warm-up %.2f MB per half hour over %.1f min of samples (limit %.0f)\n", peak, perHalfHour,
                    double(fittedMs) / 60'000, kGrowthLimitMBPerHalfHour);
        if (fittedMs >= kJudgedSpanMs) {
            if (perHalfHour > kGrowthLimitMBPerHalfHour)
                fail(QStringLiteral("resident memory grows by %1 MB per half hour after warm-up").arg(perHalfHour, 0, 'f', 1));
        } else {
            std::printf("   (growth not judged: it needs %lld min of samples after warm-ups; make soak MINUTES=30)\n", kJudgedSpanMs / 60'000);
        }

        double cpu = 0;
        qint64 ranMs = 0;
        for (const Life& run : m_lives) {
            cpu += run.cpuSeconds;
            ranMs += (run.endedAt >= 0 ? run.endedAt : m_clock.elapsed()) - run.startedAt;
        }
        std::printf("-- CPU: %.1f %% of one core over %.1f min of runs (start-ups included)\n", ranMs > 0 ? 100.0 * cpu / (double(ranMs) / 1000) : 0,
                    double(ranMs) / 60'000);

        std::printf("-- stored moments: %lld; lines printed %zu, due %d, lost %d (a word or more missing; %d with none found)\n", m_storedMoments,
                    m_printed.size(), m_linesDue, m_linesLost, m_linesUnread);

        std::map<QString, std::vector<double>> byKind;
        std::map<QString, int> failedByKind;
        for (const Answer& answer : m_answers) {
            byKind[answer.what].push_back(answer.milliseconds);
            failedByKind[answer.what] += answer.ok ? 0 : 1;
        }
        std::printf("-- answers (count, failed, median ms, max ms; limit %.0f ms)\n", kAnswerLimitMs);
        for (const auto& [what, times] : byKind)
            std::printf("   %-18s %5zu %3d %8.1f %8.1f\n", qPrintable(what), times.size(), failedByKind[what], median(times),
                        *std::max_element(times.begin(), times.end()));

        const StoragePaths paths(dataRoot());
        const qint64 store = QFileInfo(paths.database()).size() + QFileInfo(paths.database() + StoragePaths::kWalSuffix).size();
        const qint64 video = folderBytes(paths.segments());
        const qint64 audio = folderBytes(paths.meetings());
        const double hours = double(m_clock.elapsed()) / 3'600'000;
        std::printf("-- disk: store %s, video %s, audio %s (%d meetings kept", qPrintable(megabytes(store)), qPrintable(megabytes(video)),
                    qPrintable(megabytes(audio)), int(m_meetingAudioBytes.size()));
        if (m_refusedMeetings > 0)
            std::printf("; %d calls not recorded for want of a speech model", m_refusedMeetings);
        std::printf(")\n");
        if (hours > 0)
            std::printf("   per hour of this use: store %s, video %s, audio %s\n", qPrintable(megabytes(qint64(double(store) / hours))),
                        qPrintable(megabytes(qint64(double(video) / hours))), qPrintable(megabytes(qint64(double(audio) / hours))));

        if (m_failures.isEmpty()) {
            std::printf("== soak: passed\n");
            return true;
        }
        std::printf("== soak: FAILED (%lld)\n", qint64(m_failures.size()));
        for (const QString& failure : m_failures)
            std::printf("   - %s\n", qPrintable(failure.left(2000)));
        return false;
    }

    const qint64 m_runMs;
    const double m_ceilingMB;
    PulseSession& m_pulse;
    QTemporaryDir m_folder;
    QElapsedTimer m_clock;
    QProcess m_terminals[kTerminals];
    int m_lines[kTerminals] = {-1, -1};
    qint64 m_nextLineAt[kTerminals] = {0, kLineMs / 2};
    std::vector<Line> m_printed;
    int m_nextWord = 0;
    bool m_printing = false;
    qint64 m_stoppedAt = -1; // when the printing stopped for good
    qint64 m_lastPointer = 0;
    int m_pointerStep = 1;
    qint64 m_lastFront = 0;
    int m_front = 0;
    qint64 m_lastSample = 0;
    qint64 m_lastProbe = 0;
    int m_probes = 0;

    QProcess m_app;
    QString m_log;
    std::vector<Life> m_lives;
    int m_restarts = 0;

    test::FakeNotificationServer m_notifications;
    std::unique_ptr<QProcess> m_callApp;
    qsizetype m_answeredCalls = 0;
    std::optional<qsizetype> m_question; // the notification that asks to record, not yet clicked
    qint64 m_questionAt = 0;
    bool m_speechModel = false;
    int m_refusedMeetings = 0;
    std::optional<qint64> m_lastMeeting;
    std::map<qint64, qint64> m_meetingAudioBytes;
    qint64 m_lastTone = 0;
    const char* m_toneSink = PulseSession::kSpeakers;
    std::vector<std::unique_ptr<QProcess>> m_players;

    QProcess m_mcp;
    int m_mcpID = 0;
    std::vector<Answer> m_answers;

    int m_linesDue = 0;
    int m_linesLost = 0;
    int m_linesUnread = 0;
    qint64 m_storedMoments = -1;
    QStringList m_failures;
};

QString missingTool()
{
    for (const char* tool : {"Xvfb", "openbox", "xterm", "xdotool", "pulseaudio", "pactl", "paplay", "parecord"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    }
    return {};
}

// The soak cannot run here: a skip on a developer's machine, a failure in CI.
int cannotRun(const QString& why)
{
    if (qEnvironmentVariable("CI") == QLatin1StringView("true")) {
        std::printf("soak: FAILED: %s (CI must run the soak)\n", qPrintable(why));
        return 1;
    }
    std::printf("soak: skipped: %s\n", qPrintable(why));
    return 0;
}

// The positive number after `option`, `fallback` without the option, -1 when it is not one.
double numberAfter(const QStringList& arguments, const QString& option, double fallback)
{
    const qsizetype at = arguments.indexOf(option);
    if (at < 0)
        return fallback;
    bool ok = false;
    const double value = arguments.value(at + 1).toDouble(&ok);
    return ok && value > 0 ? value : -1;
}

} // namespace

int main(int argc, char** argv)
{
    // Into a private session first, so no run touches the user's keyring or screen.
    if (!inPrivateSession()) {
        restartInside(TAVRIK_WITH_KEYRING, argc, argv);
        return 1;
    }
    QCoreApplication app(argc, argv);
    const double minutes = numberAfter(app.arguments(), QStringLiteral("--minutes"), 30);
    const double ceilingMB = numberAfter(app.arguments(), QStringLiteral("--memory-ceiling"), kResidentCeilingMB);
    if (minutes < 1 || minutes != std::floor(minutes) || ceilingMB <= 0) {
        std::fprintf(stderr, "usage: %s [--minutes N] [--memory-ceiling MB]   (N >= 1, 30 by default; MB %.0f by default)\n", argv[0],
                     kResidentCeilingMB);
        return 2;
    }
    if (const QString missing = missingTool(); !missing.isEmpty())
        return cannotRun(missing + QStringLiteral(" is missing; scripts/setup-deps installs it"));
    const std::unique_ptr<PulseSession> pulse = PulseSession::start();
    if (!pulse->isRunning())
        return cannotRun(pulse->skipReason());
    PrivateXDisplay display;
    if (!display.start()) {
        std::printf("soak: FAILED: Xvfb or openbox did not start\n");
        return 1;
    }
    g_display = &display;
    for (const int signal : {SIGINT, SIGTERM})
        std::signal(signal, [](int) { g_stop = 1; });
    Soak soak(int(minutes), ceilingMB, *pulse);
    const bool passed = soak.run();
    return passed ? 0 : 1;
}
