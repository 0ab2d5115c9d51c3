// The real `tavrik` program recording a busy screen: an 80x24 terminal at
// 14 pt (xterm, DejaVu Sans Mono) on a private Xvfb with openbox, printing a
// line of six words every 2 s, while the X pointer moves a pixel every 700 ms
// as a person's hand does, else the X server's idle time would pause capture.
// A terminal gives no text through accessibility, so every frame the program
// keeps is read from its pixels: a build running, a log being followed, a
// chat scrolling look like this, whereas the still screen of bench_startup
// and the scripted minute of bench_wayland, whose window gives its text
// through accessibility, cost little.
//
// The terminal is full before the program starts (a terminal already on
// screen) and scrolls from then on. After a warm-up of at least 20 s, over
// 60 s: the program's CPU share of one core, its mean and peak resident
// memory, the moments stored (capture rows taken in that minute), and the
// frames that the recognition throttle dropped, from the program's report of
// frames that stored nothing, which it logs once a minute from the start of
// capture: the warm-up ends when such a minute begins, so that the measured
// minute is the report's. Then the terminal stops, and 12 s later, when the
// writer's last batch is out, every line printed is looked for through the
// local API as `tavrik search` does: its six words as one phrase. Each line
// has a word of its own, its number spelled in letters (recognition reads
// digits inside words badly), and five words of a fixed list, drawn alike in
// every run.
// A line also found by its own word alone tells a misread word from a line
// never stored. Every line stays on screen for 46 s, far longer than a batch.
//
// Targets: at most 5 % of one core and 150 MB, and every line found. The
// figures are printed as measured; a missed target is not hidden.
// TAVRIK_BENCH_LOG=1 also prints the program's log and each thread's CPU over
// the minute.
//
// It restarts itself inside tests/support/with-keyring (a D-Bus session with
// an unlocked keyring and a temporary home) and starts its own Xvfb. Without
// xterm, Xvfb, openbox or xdotool it says which is missing and skips.
#include "PrivateXDisplay.h"
#include "ProcessFigures.h"
#include "database/Database.h"
#include "platform/secrets/SecretStoreLibsecret.h"
#include "storage/KeychainKey.h"
#include "storage/StoragePaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

constexpr int kRows = 24;
constexpr int kLineMilliseconds = 2000;
constexpr int kPointerMilliseconds = 700;
constexpr int kWarmUpSeconds = 20;
constexpr int kMeasuredSeconds = 60;
constexpr int kDrainSeconds = 12; // the writer stores a batch 10 s after its first row
constexpr double kCpuTargetPercent = 5;
constexpr double kResidentTargetMB = 150;
// The program reports the frames that stored nothing once a minute from the
// start of capture; a second's margin for its clock and the log's delay.
constexpr qint64 kReportMilliseconds = 60'000;
constexpr qint64 kReportLagMilliseconds = 1000;
const QString kTerminalTitle = QStringLiteral("build");

PrivateXDisplay* g_display = nullptr;

// Line `number`'s six words: its number spelled as two digits in one word
// ("onetwo" for 12, "zeroone" for 1; a run prints fewer than 100 lines), and
// five distinct words of the list, drawn the same in every run.
QStringList wordsFor(int number)
{
    static const QStringList kDigits{QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
                                     QStringLiteral("four"), QStringLiteral("five"), QStringLiteral("six"), QStringLiteral("seven"),
                                     QStringLiteral("eight"), QStringLiteral("nine")};
    static const QStringList kWords{
        QStringLiteral("harbour"), QStringLiteral("lantern"), QStringLiteral("orchard"), QStringLiteral("pelican"), QStringLiteral("meadow"),
        QStringLiteral("copper"),  QStringLiteral("walnut"),  QStringLiteral("saffron"), QStringLiteral("glacier"), QStringLiteral("timber"),
        QStringLiteral("velvet"),  QStringLiteral("marble"),  QStringLiteral("canyon"),  QStringLiteral("falcon"),  QStringLiteral("thistle"),
        QStringLiteral("juniper"), QStringLiteral("cobalt"),  QStringLiteral("lagoon"),  QStringLiteral("quarry"),  QStringLiteral("beacon"),
        QStringLiteral("cedar"),   QStringLiteral("willow"),  QStringLiteral("badger"),  QStringLiteral("kettle"),  QStringLiteral("parsnip"),
        QStringLiteral("tundra"),  QStringLiteral("garnet"),  QStringLiteral("basalt"),  QStringLiteral("heron"),   QStringLiteral("mosaic"),
        QStringLiteral("pewter"),  QStringLiteral("sorrel"),  QStringLiteral("bramble"), QStringLiteral("nectar"),  QStringLiteral("ribbon"),
        QStringLiteral("sable"),   QStringLiteral("tinsel"),  QStringLiteral("zephyr"),  QStringLiteral("almond"),  QStringLiteral("dolphin")};
    std::mt19937 draw(std::uint32_t(number) * 7919u + 11u);
    QStringList words{kDigits.at(number / 10 % 10) + kDigits.at(number % 10)};
    QStringList pool = kWords;
    std::shuffle(pool.begin(), pool.end(), draw);
    words += pool.mid(0, 5);
    return words;
}

struct BusyFigures {
    double cpuPercent = 0;
    double residentMeanMB = 0;
    double residentPeakMB = 0;
    int moments = 0;
    double throttledPerMinute = 0;
    int linesPrinted = 0;
    int linesFound = 0;
    int linesFoundByNumber = 0;
};

// The terminal, the program and a reader of its store, for one run.
class BusyRun {
public:
    BusyRun()
    {
        QDir(m_folder.path()).mkpath(QStringLiteral("config/Tavrik"));
        QFile settings(m_folder.filePath(QStringLiteral("config/Tavrik/Tavrik.ini")));
        settings.open(QIODevice::WriteOnly);
        settings.write("[General]\nisRecordingEnabled=true\ndidCompleteOnboarding=true\nlocalAPIEnabled=true\n");
    }
    ~BusyRun()
    {
        m_store.reset();
        if (m_app.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_app.processId()), SIGTERM);
            if (!m_app.waitForFinished(60'000))
                m_app.kill();
            m_app.waitForFinished(5000);
        }
        // The terminal's `cat` ends at the end of its input, and the terminal with it.
        if (m_lines >= 0)
            ::close(m_lines);
        if (!m_terminal.waitForFinished(5000))
            m_terminal.kill();
        m_terminal.waitForFinished(3000);
    }

    // Empty when the full terminal is on screen, the program records, its
    // first row is in the store and its local API is up; else why not.
    QString start()
    {
        const QString fifo = m_folder.filePath(QStringLiteral("lines"));
        if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
            return QStringLiteral("could not make the terminal's input");
        // A window mapped while openbox is still starting can stay unmapped;
        // the desktops' count is set once it manages the screen.
        if (!waitUntil([] { return xdotool({QStringLiteral("get_num_desktops")}); }, 20'000))
            return QStringLiteral("the window manager did not start");
        m_terminal.setProcessEnvironment(displayEnvironment());
        m_terminal.setStandardErrorFile(QProcess::nullDevice());
        m_terminal.start(QStringLiteral("xterm"), {QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"),
                                                   QStringLiteral("14"), QStringLiteral("-geometry"), QStringLiteral("80x24+60+60"),
                                                   QStringLiteral("+sb"), QStringLiteral("-T"), kTerminalTitle, QStringLiteral("-e"),
                                                   QStringLiteral("cat"), fifo});
        // Opening for writing without blocking succeeds once `cat` reads.
        if (!waitUntil([&] { return (m_lines = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
                       20'000))
            return QStringLiteral("the terminal did not start");
        for (int row = 1; row < kRows; ++row)
            printLine();
        if (!waitUntil([] { return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                            QStringLiteral("^%1$").arg(kTerminalTitle)}); },
                       20'000))
            return QStringLiteral("the terminal's window did not show");

        m_app.setProcessEnvironment(programEnvironment());
        m_app.setProcessChannelMode(QProcess::MergedChannels);
        m_app.start(QStringLiteral(TAVRIK_APP_PATH), {QStringLiteral("--autostart")});
        if (!waitUntil([&] { return log().contains("Capture started") || m_app.state() == QProcess::NotRunning; }, 90'000)
            || !log().contains("Capture started"))
            return QStringLiteral("capture did not start:\n") + log();
        m_captureStarted.start();

        const QString database = StoragePaths(dataRoot()).database();
        SecretStoreLibsecret keyring;
        std::optional<SecureBytes> key;
        waitUntil(
            [&] {
                key = KeychainKey(keyring).read(QString(KeychainKey::kDatabaseKeyAccount));
                return key && QFile::exists(database);
            },
            30'000);
        if (!key)
            return QStringLiteral("the program made no store key");
        try {
            m_store = std::make_unique<Database>(database, key);
        } catch (const std::exception& e) {
            return QStringLiteral("the store did not open: ") + QString::fromUtf8(e.what());
        }
        if (!waitUntil(
                [&] {
                    touchPointer();
                    return captureRows(QDateTime::fromMSecsSinceEpoch(0), QDateTime::currentDateTimeUtc().addDays(1)) > 0;
                },
                45'000))
            return QStringLiteral("no moment reached the store:\n") + log();
        if (!waitUntil([&] { return QFile::exists(apiConfig()); }, 30'000))
            return QStringLiteral("the local API did not start:\n") + log();
        return {};
    }

    void measure(BusyFigures& figures)
    {
        // The warm-up lasts until a minute of the program's report begins, so
        // that the measured minute is the one that report covers.
        const qint64 warmedUp = m_captureStarted.elapsed() + kWarmUpSeconds * 1000;
        const qint64 reportMinute = (warmedUp - kReportLagMilliseconds + kReportMilliseconds - 1) / kReportMilliseconds;
        m_beat.start();
        busyFor(reportMinute * kReportMilliseconds + kReportLagMilliseconds - m_captureStarted.elapsed(), true);

        const qint64 pid = m_app.processId();
        const std::map<qint64, ThreadCpu> threadsBefore = threadCpu(pid);
        const double cpuBefore = cpuSeconds(pid);
        const qsizetype logBefore = log().size();
        const QDateTime minuteStart = QDateTime::currentDateTimeUtc();
        QElapsedTimer wall;
        wall.start();
        double residentSum = 0;
        int residentSamples = 0;
        for (int second = 1; second <= kMeasuredSeconds; ++second) {
            busyFor(second * 1000 - wall.elapsed(), true);
            const double resident = residentMB(pid);
            residentSum += resident;
            ++residentSamples;
            figures.residentPeakMB = std::max(figures.residentPeakMB, resident);
        }
        figures.residentMeanMB = residentSum / std::max(1, residentSamples);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const double cpuUsed = cpuSeconds(pid) - cpuBefore;
        figures.cpuPercent = 100.0 * cpuUsed / seconds;
        const QDateTime minuteEnd = QDateTime::currentDateTimeUtc();
        const std::map<qint64, ThreadCpu> threadsAfter = threadCpu(pid);

        // The person is still there while the last batch goes out.
        busyFor(kDrainSeconds * 1000, false);
        figures.moments = int(captureRows(minuteStart, minuteEnd));
        figures.throttledPerMinute = throttled(log().mid(logBefore));
        figures.linesPrinted = m_printed;
        for (int number = 1; number <= m_printed; ++number) {
            const QStringList words = wordsFor(number);
            if (found(words.join(u' ')))
                ++figures.linesFound;
            if (found(words.first()))
                ++figures.linesFoundByNumber;
        }
        if (qEnvironmentVariableIsSet("TAVRIK_BENCH_LOG")) {
            std::fprintf(stderr, "--- the program's log ---\n%s\n", qPrintable(log()));
            logThreads(threadsBefore, threadsAfter, cpuUsed, seconds);
        }
    }

    bool stillRecording() { return m_app.state() == QProcess::Running && !log().contains("Capture stopped"); }
    QString log()
    {
        m_log += QString::fromUtf8(m_app.readAll());
        return m_log;
    }

private:
    QString dataRoot() const { return m_folder.filePath(QStringLiteral("data")); }
    QString apiConfig() const { return QDir(dataRoot()).filePath(QStringLiteral("api.json")); }

    static QProcessEnvironment displayEnvironment() { return g_display->environment(); }

    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment environment = displayEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
        environment.insert(QString::fromLatin1(StoragePaths::kDataDirVariable), dataRoot());
        // As scripts/run-tavrik and the autostart entry start it.
        if (!environment.contains(QStringLiteral("OMP_THREAD_LIMIT")))
            environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        return environment;
    }

    static bool xdotool(const QStringList& arguments) { return g_display->xdotool(arguments); }

    void printLine()
    {
        const QByteArray line = wordsFor(++m_printed).join(u' ').toUtf8() + '\n';
        // A few dozen bytes into an empty pipe: written whole.
        if (::write(m_lines, line.constData(), size_t(line.size())) != line.size())
            std::fprintf(stderr, "bench_busy_screen: line %d did not reach the terminal\n", m_printed);
    }

    // A pixel's move of the X pointer, which the X server counts as input.
    void touchPointer()
    {
        if (m_lastTouch.isValid() && m_lastTouch.elapsed() < kPointerMilliseconds)
            return;
        m_lastTouch.start();
        m_pointerStep = -m_pointerStep;
        xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QString::number(m_pointerStep), QStringLiteral("0")});
    }

    // The person at work for `milliseconds`: a line every 2 s on the beat
    // that started with the warm-up while `printing`, and the hand on the pointer.
    void busyFor(qint64 milliseconds, bool printing)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            if (printing && m_beat.elapsed() >= m_nextLineMs) {
                printLine();
                m_nextLineMs += kLineMilliseconds;
            }
            touchPointer();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(10);
        }
    }

    qint64 captureRows(const QDateTime& from, const QDateTime& to)
    {
        return m_store->read([&](Connection& reader) {
            Statement rows = reader.prepare("SELECT count(*) FROM capture WHERE capturedAt >= ?1 AND capturedAt < ?2");
            rows.bind(1, from);
            rows.bind(2, to);
            rows.step();
            return rows.get<qint64>(0);
        });
    }

    // Whether `tavrik search` finds a moment with `phrase`, its words in
    // that order: each word alone would be found on any screen that shows
    // it in another line.
    bool found(const QString& phrase) const
    {
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TAVRIK_API_CONFIG"), apiConfig());
        cli.setProcessEnvironment(environment);
        cli.start(QStringLiteral(TAVRIK_CLI_PATH),
                  {QStringLiteral("search"), u'"' + phrase + u'"', QStringLiteral("--limit"), QStringLiteral("1"), QStringLiteral("--json")});
        if (!cli.waitForFinished(20'000))
            return false;
        return !QJsonDocument::fromJson(cli.readAllStandardOutput()).array().isEmpty();
    }

    // The frames the throttle dropped in the program's report of the
    // frames that stored nothing, logged in `text`; none when it logged none.
    static double throttled(const QString& text)
    {
        static const QRegularExpression kThrottled(QStringLiteral("Frames that stored nothing in the last minute:.*\\bocrThrottled \\+(\\d+)"));
        qint64 throttled = 0;
        for (auto it = kThrottled.globalMatch(text); it.hasNext();)
            throttled += it.next().captured(1).toLongLong();
        return double(throttled);
    }

    // Each kind of thread's share of one core over the minute, the largest
    // first; the process's `cpuUsed` also counts threads that ended in it.
    static void logThreads(const std::map<qint64, ThreadCpu>& before, const std::map<qint64, ThreadCpu>& after, double cpuUsed,
                           double seconds)
    {
        std::map<QString, std::pair<int, double>> byName;
        double living = 0;
        for (const auto& [tid, thread] : after) {
            const auto earlier = before.find(tid);
            auto& [count, used] = byName[thread.name];
            const double grown = thread.seconds - (earlier != before.end() ? earlier->second.seconds : 0);
            ++count;
            used += grown;
            living += grown;
        }
        std::vector<std::pair<double, QString>> shares;
        for (const auto& [name, figures] : byName)
            shares.emplace_back(100.0 * figures.second / seconds, QStringLiteral("%1 (%2)").arg(name).arg(figures.first));
        std::sort(shares.rbegin(), shares.rend());
        std::fprintf(stderr, "--- threads over the minute: %% of one core (threads of that name) ---\n");
        for (const auto& [share, name] : shares) {
            if (share > 0)
                std::fprintf(stderr, "%6.2f %s\n", share, qPrintable(name));
        }
        std::fprintf(stderr, "%6.2f threads that ended in the minute\n", 100.0 * std::max(0.0, cpuUsed - living) / seconds);
    }

    QTemporaryDir m_folder;
    QProcess m_terminal;
    QProcess m_app;
    QString m_log;
    std::unique_ptr<Database> m_store;
    int m_lines = -1; // the terminal's input, written here
    int m_printed = 0;
    int m_pointerStep = 1;
    QElapsedTimer m_lastTouch;
    QElapsedTimer m_captureStarted; // the program's report of stored nothing runs on a minute from then
    QElapsedTimer m_beat; // the lines' beat, from the warm-up on
    qint64 m_nextLineMs = 0;
};

// The tools the run needs, or the first one missing.
QString missingTool()
{
    for (const char* tool : {"xterm", "Xvfb", "openbox", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    }
    return {};
}

struct Figures {
    QString error; // why the run gave no figures
    BusyFigures busy;
};

const Figures& figures()
{
    static const Figures measured = [] {
        Figures f;
        if (const QString missing = missingTool(); !missing.isEmpty())
            f.error = missing + QStringLiteral(" is missing; scripts/setup-deps installs it");
        else if (!g_display)
            f.error = QStringLiteral("Xvfb or openbox did not start");
        if (!f.error.isEmpty())
            return f;
        BusyRun run;
        f.error = run.start();
        if (!f.error.isEmpty())
            return f;
        run.measure(f.busy);
        if (!run.stillRecording())
            f.error = QStringLiteral("capture stopped during the run:\n") + run.log();
        return f;
    }();
    return measured;
}

void BM_BusyTerminal(benchmark::State& state)
{
    for (auto _ : state) {
        if (!figures().error.isEmpty()) {
            state.SkipWithError(figures().error.toStdString().c_str());
            return;
        }
        state.SetIterationTime(kMeasuredSeconds);
    }
    const BusyFigures& f = figures().busy;
    state.counters["busy_cpu_pct"] = f.cpuPercent;
    state.counters["target_busy_cpu_pct"] = kCpuTargetPercent;
    state.counters["busy_rss_MB_mean"] = f.residentMeanMB;
    state.counters["busy_rss_MB_peak"] = f.residentPeakMB;
    state.counters["target_busy_rss_MB_peak"] = kResidentTargetMB;
    state.counters["moments"] = f.moments;
    state.counters["throttled_per_min"] = f.throttledPerMinute;
    state.counters["lines_printed"] = f.linesPrinted;
    state.counters["lines_found"] = f.linesFound;
    state.counters["min_lines_found"] = f.linesPrinted;
    state.counters["lines_found_by_number"] = f.linesFoundByNumber;
}

BENCHMARK(BM_BusyTerminal)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Into a private session first, so no run touches the user's keyring or screen.
    if (!inPrivateSession()) {
        restartInside(TAVRIK_WITH_KEYRING, argc, argv);
        return 1;
    }
    QCoreApplication app(argc, argv);
    PrivateXDisplay display;
    if (missingTool().isEmpty() && display.start())
        g_display = &display;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
