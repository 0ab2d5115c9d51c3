// The real `tavrik` program recording on a Wayland desktop (headless sway,
// the ScreenCast portal, PipeWire) beside the same program on X11 (Xvfb with
// openbox at the same 1280x720), one after the other in one run, so the two
// columns share the machine's load. Each desktop shows one Qt window with a
// line of text that the accessibility bus reads; recording is on, the
// first-run steps are done, and the desktop hands out its screen without a
// chooser. The program starts as the login item starts it; on Wayland that is
// its second start, with the screen choice of the first one saved, as on
// every day after the first.
//
// For each desktop, in this order:
//   - active use: for 60 s the window's line changes about once a second
//     (0.8 to 1.2 s apart, the same draw on both, so the changes do not lock
//     to the capture's one-second beat); the program's CPU share of one core.
//     On X11 the pointer moves a pixel with each change, as a person's hand
//     does, else the X server's idle time would pause capture; the Wayland
//     session here has no idle protocol, so its idle time is the time since
//     the screen changed and needs no hand.
//   - frame arrival to stored row, from the same changes: every line carries
//     a word of its own, and the benchmark reads new capture rows from the
//     store every 25 ms. The row's capture time is when the program's
//     receiver kept the frame (its arrival), and the read that first finds
//     the row is when it was stored, so "arrival to row" is the capture
//     chain's own delay (the batching writer included) on both desktops
//     alike; "change to arrival" (the line's change to the frame's arrival)
//     is printed beside it. Both clocks are this machine's wall clock.
//   - a still screen: 12 s after the last change (the writer's batches are
//     out by then) the program's CPU share, its mean and peak resident
//     memory, and its threads' wake-ups over 60 s. The whole still minute ends
//     before the 90 s after which a still screen counts as idle, so capture
//     is still running: on Wayland the screen-share stream is open, and its
//     thread's wake-ups show whether PipeWire sends anything when nothing
//     changes.
//
// Targets: a still screen at most 0.2 % of one core and 100 MB on Wayland,
// active use at most 2 %, and arrival to row p95 within the X11 figure x1.2.
// The figures are printed as measured; a missed target is not hidden.
//
// The benchmark restarts itself inside tests/support/with-wayland (a private
// D-Bus session with an unlocked keyring, headless sway, PipeWire and the
// portals), and starts its own Xvfb there. Without the Wayland desktop's
// tools it says which one is missing and skips.
#include "Latency.h"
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
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <unistd.h>
#include <vector>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

constexpr int kActiveSeconds = 60;
constexpr int kStillSeconds = 60;
constexpr int kDrainSeconds = 12; // the writer stores a batch 10 s after its first row
constexpr int kPollMilliseconds = 25;
constexpr double kStillCpuTargetPercent = 0.2;
constexpr double kStillResidentTargetMB = 100;
constexpr double kActiveCpuTargetPercent = 2;
constexpr double kArrivalToRowAgainstX11 = 1.2;
// The size of the Wayland desktop's output, given to Xvfb too.
const QString kScreenSize = QStringLiteral("1280x720");
// The screen share's PipeWire thread loop.
const QString kScreenShareThread = QStringLiteral("screencast");

enum class Desktop { x11, wayland };

const char* name(Desktop desktop)
{
    return desktop == Desktop::x11 ? "x11" : "wayland";
}

PrivateXDisplay* g_display = nullptr;

// Why the Wayland desktop cannot run here, or empty.
QString waylandDesktopMissing()
{
    if (qEnvironmentVariableIsSet("TAVRIK_WAYLAND_SESSION"))
        return {};
    const QString reason = qEnvironmentVariable("TAVRIK_BENCH_NO_WAYLAND");
    return reason.isEmpty() ? QStringLiteral("not inside the private Wayland desktop") : reason;
}

// The line shown for change `index`: its own word "markNNNN", and the rest
// shifted by a few words, so that the whole line redraws, as a real change of
// content does (a changed number alone is below the intake's change
// threshold), and long enough for the accessibility read to be taken without
// recognition.
QString lineFor(int index)
{
    static const QStringList kWords{QStringLiteral("quarterly"), QStringLiteral("northern"), QStringLiteral("budget"),
                                    QStringLiteral("harbour"),   QStringLiteral("figures"),  QStringLiteral("review"),
                                    QStringLiteral("pelican"),   QStringLiteral("meeting"),  QStringLiteral("summary"),
                                    QStringLiteral("lantern"),   QStringLiteral("orchard"),  QStringLiteral("schedule")};
    QStringList line{QStringLiteral("mark%1").arg(index, 4, 10, QLatin1Char('0'))};
    for (int word = 0; word < 6; ++word)
        line << kWords.at((index * 5 + word) % kWords.size());
    return line.join(u' ');
}

const QRegularExpression kMark(QStringLiteral("\\bmark(\\d{4})\\b"));

// What TAVRIK_BENCH_LOG shows of a still minute, to find a cause: each
// thread's wake-ups and CPU ticks, and the largest resident mappings.
struct ThreadReading {
    QString name;
    qint64 switches = 0;
    qint64 ticks = 0;
};

std::map<QString, ThreadReading> readThreads(qint64 pid)
{
    std::map<QString, ThreadReading> threads;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadReading& reading = threads[task];
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.contains("ctxt_switches:"))
                    reading.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
        }
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        reading.name = QString::fromUtf8(line.mid(line.indexOf('(') + 1, line.lastIndexOf(')') - line.indexOf('(') - 1));
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            reading.ticks = fields[11].toLongLong() + fields[12].toLongLong();
    }
    return threads;
}

void logThreads(const char* desktop, const std::map<QString, ThreadReading>& before, const std::map<QString, ThreadReading>& after)
{
    std::fprintf(stderr, "--- %s: threads over the still minute (wake-ups, CPU ticks) ---\n", desktop);
    for (const auto& [tid, reading] : after) {
        const auto earlier = before.find(tid);
        const qint64 switches = reading.switches - (earlier != before.end() ? earlier->second.switches : 0);
        const qint64 ticks = reading.ticks - (earlier != before.end() ? earlier->second.ticks : 0);
        if (switches > 0 || ticks > 0)
            std::fprintf(stderr, "%-16s %6lld %4lld\n", qPrintable(reading.name), static_cast<long long>(switches),
                         static_cast<long long>(ticks));
    }
}

void logLargestMappings(const char* desktop, qint64 pid)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    QHash<QString, qint64> residentKB;
    QString mapping;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':'))
            mapping = fields.size() >= 6 ? QString::fromUtf8(fields[5]) : QStringLiteral("[anonymous]");
        else if (line.startsWith("Rss:") && fields.size() >= 2)
            residentKB[mapping] += fields[1].toLongLong();
    }
    std::vector<std::pair<qint64, QString>> largest;
    for (auto it = residentKB.cbegin(); it != residentKB.cend(); ++it)
        largest.emplace_back(it.value(), it.key());
    std::sort(largest.rbegin(), largest.rend());
    std::fprintf(stderr, "--- %s: largest resident mappings (MB) ---\n", desktop);
    for (std::size_t i = 0; i < std::min<std::size_t>(12, largest.size()); ++i)
        std::fprintf(stderr, "%7.1f %s\n", double(largest[i].first) / 1024.0, qPrintable(largest[i].second));
}

struct DesktopFigures {
    double activeCpuPercent = 0;
    int changes = 0;
    std::vector<double> changeToArrivalMs;
    std::vector<double> arrivalToRowMs;
    double stillCpuPercent = 0;
    double stillResidentMeanMB = 0;
    double stillResidentPeakMB = 0;
    double stillWakeupsPerSecond = 0; // every thread of the program
    double stillScreenShareWakeups = 0; // the screen share's PipeWire thread, over the whole minute
    double activeScreenShareWakeups = 0; // the same over active use, to show that it counts
};

// One desktop's run: a data folder, the text window, the program, and a
// reader of the program's store.
class DesktopRun {
public:
    explicit DesktopRun(Desktop desktop)
        : m_desktop(desktop)
    {
        QDir(m_folder.path()).mkpath(QStringLiteral("config/Tavrik"));
        QFile settings(m_folder.filePath(QStringLiteral("config/Tavrik/Tavrik.ini")));
        settings.open(QIODevice::WriteOnly);
        settings.write("[General]\nisRecordingEnabled=true\ndidCompleteOnboarding=true\n");
        // A new store each run: no key left from the other desktop's.
        SecretStoreLibsecret keyring;
        KeychainKey(keyring).remove(QString(KeychainKey::kDatabaseKeyAccount));
        KeychainKey(keyring).remove(QString(KeychainKey::kSegmentKeyAccount));
    }
    ~DesktopRun()
    {
        m_store.reset();
        stopProgram();
        m_window.closeWriteChannel();
        if (!m_window.waitForFinished(5000))
            m_window.kill();
        m_window.waitForFinished(3000);
    }

    // Empty when the program records and its first row is in the store, else why not.
    QString start()
    {
        const QProcessEnvironment environment = this->environment();
        QProcessEnvironment windowEnvironment = environment;
        windowEnvironment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        m_window.setProcessEnvironment(windowEnvironment);
        // Its warnings go nowhere: an unread pipe that fills up would stop it.
        m_window.setStandardErrorFile(QProcess::nullDevice());
        m_window.start(QStringLiteral(TAVRIK_TEXT_WINDOW_PATH), {QStringLiteral("--title"), QStringLiteral("Figures"), lineFor(0)});
        if (!waitUntil([&] { return m_window.readAllStandardOutput().contains("ready"); }, 20'000))
            return QStringLiteral("the text window did not show");

        // On Wayland the desktop is asked for the screen once, at the first
        // start, and a login after that finds the choice saved: measured is
        // such a login, after a first start that saves it.
        if (m_desktop == Desktop::wayland) {
            if (const QString error = startProgram(environment); !error.isEmpty())
                return QStringLiteral("first start: ") + error;
            stopProgram();
            m_log.clear();
        }
        m_startedAt = QDateTime::currentMSecsSinceEpoch();
        if (const QString error = startProgram(environment); !error.isEmpty())
            return error;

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
        // The first line's row: the chain works end to end.
        m_changedAt[0] = QDateTime::currentMSecsSinceEpoch();
        const bool stored = waitUntil(
            [&] {
                touchPointer();
                redrawWindowOnWayland();
                readNewRows();
                return m_storedAt.contains(0);
            },
            45'000);
        return stored ? QString() : QStringLiteral("the first line never reached the store:\n") + log();
    }

    // Changes the line about once a second for `seconds`, reading rows as they come.
    void activeUse(DesktopFigures& figures, int seconds)
    {
        std::mt19937 draw(7); // the same gaps on both desktops
        std::uniform_int_distribution<int> gap(800, 1200);
        const qint64 pid = m_app.processId();
        const double cpuBefore = cpuSeconds(pid);
        const std::map<qint64, qint64> shareWakeupsBefore = threadSwitches(pid, kScreenShareThread);
        QElapsedTimer wall;
        wall.start();
        qint64 nextChange = gap(draw);
        int index = 0;
        while (wall.elapsed() < seconds * 1000) {
            if (wall.elapsed() >= nextChange) {
                ++index;
                m_window.write("text " + lineFor(index).toUtf8() + '\n');
                m_changedAt[index] = QDateTime::currentMSecsSinceEpoch();
                touchPointer();
                nextChange += gap(draw);
            }
            readNewRows();
            pollFor(kPollMilliseconds);
        }
        figures.activeCpuPercent = 100.0 * (cpuSeconds(pid) - cpuBefore) / (double(wall.nsecsElapsed()) / 1e9);
        figures.changes = index;
        figures.activeScreenShareWakeups = double(switchesBetween(shareWakeupsBefore, threadSwitches(pid, kScreenShareThread)));
        // The last batch is stored up to 10 s after its first row.
        QElapsedTimer drain;
        drain.start();
        while (drain.elapsed() < kDrainSeconds * 1000) {
            readNewRows();
            pollFor(kPollMilliseconds);
        }
        for (const auto& [index, storedAt] : m_storedAt) {
            if (index == 0)
                continue;
            const qint64 arrival = m_arrivedAt.value(index);
            figures.changeToArrivalMs.push_back(double(arrival - m_changedAt.value(index)));
            figures.arrivalToRowMs.push_back(double(storedAt - arrival));
        }
    }

    void stillScreen(DesktopFigures& figures, int seconds)
    {
        const qint64 pid = m_app.processId();
        const double cpuBefore = cpuSeconds(pid);
        const std::map<qint64, qint64> wakeupsBefore = threadSwitches(pid);
        const std::map<qint64, qint64> shareWakeupsBefore = threadSwitches(pid, kScreenShareThread);
        const std::map<QString, ThreadReading> threadsBefore = readThreads(pid);
        QElapsedTimer wall;
        wall.start();
        double residentSum = 0;
        for (int second = 0; second < seconds; ++second) {
            QThread::sleep(1);
            const double resident = residentMB(pid);
            residentSum += resident;
            figures.stillResidentPeakMB = std::max(figures.stillResidentPeakMB, resident);
        }
        const double elapsed = double(wall.nsecsElapsed()) / 1e9;
        figures.stillCpuPercent = 100.0 * (cpuSeconds(pid) - cpuBefore) / elapsed;
        figures.stillResidentMeanMB = residentSum / seconds;
        figures.stillWakeupsPerSecond = double(switchesBetween(wakeupsBefore, threadSwitches(pid))) / elapsed;
        // -1: the stream's thread was not there to count (no frames at all).
        const std::map<qint64, qint64> shareWakeupsAfter = threadSwitches(pid, kScreenShareThread);
        figures.stillScreenShareWakeups =
            shareWakeupsBefore.empty() || shareWakeupsAfter.empty() ? -1 : double(switchesBetween(shareWakeupsBefore, shareWakeupsAfter));
        if (qEnvironmentVariableIsSet("TAVRIK_BENCH_LOG")) {
            std::fprintf(stderr, "--- %s: the program's log ---\n%s\n", name(m_desktop), qPrintable(log()));
            logThreads(name(m_desktop), threadsBefore, readThreads(pid));
            logLargestMappings(name(m_desktop), pid);
        }
    }

    // As the login item starts it: no window of its own in front. Empty when
    // capture started, else why not.
    QString startProgram(const QProcessEnvironment& environment)
    {
        m_app.setProcessEnvironment(environment);
        m_app.setProcessChannelMode(QProcess::MergedChannels);
        m_app.start(QStringLiteral(TAVRIK_APP_PATH), {QStringLiteral("--autostart")});
        if (!waitUntil([&] { return log().contains("Capture started") || m_app.state() == QProcess::NotRunning; }, 90'000)
            || !log().contains("Capture started"))
            return QStringLiteral("capture did not start:\n") + log();
        return {};
    }

    void stopProgram()
    {
        if (m_app.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_app.processId()), SIGTERM);
        if (!m_app.waitForFinished(60'000))
            m_app.kill();
        m_app.waitForFinished(5000);
    }

    // Whether the program still records: no pause, no stopped stream since the start.
    bool stillRecording() { return m_app.state() == QProcess::Running && !log().contains("Capture stopped"); }
    QString log()
    {
        m_log += QString::fromUtf8(m_app.readAll());
        return m_log;
    }

private:
    QString dataRoot() const { return m_folder.filePath(QStringLiteral("data")); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (m_desktop == Desktop::x11) {
            for (const char* variable : {"WAYLAND_DISPLAY", "SWAYSOCK", "XDG_CURRENT_DESKTOP"})
                environment.remove(QString::fromLatin1(variable));
            environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
            environment.insert(QStringLiteral("DISPLAY"), g_display->display());
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        } else {
            environment.remove(QStringLiteral("DISPLAY"));
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        }
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
        environment.insert(QString::fromLatin1(StoragePaths::kDataDirVariable), dataRoot());
        // As scripts/run-tavrik and the autostart entry start it.
        if (!environment.contains(QStringLiteral("OMP_THREAD_LIMIT")))
            environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        return environment;
    }

    // A Wayland desktop's screen stream may send its first picture only when
    // the output is next drawn (the wlroots portal does so for a second
    // session, such as the measured start), and the pointer draws nothing
    // there: the window draws itself again, its pixels unchanged.
    void redrawWindowOnWayland()
    {
        if (m_desktop != Desktop::wayland || (m_lastRedraw.isValid() && m_lastRedraw.elapsed() < 700))
            return;
        m_lastRedraw.start();
        m_window.write("repaint\n");
    }

    // A pixel's move of the X pointer, which the X server counts as input; at
    // most one a 700 ms.
    void touchPointer()
    {
        if (m_desktop != Desktop::x11 || (m_lastTouch.isValid() && m_lastTouch.elapsed() < 700))
            return;
        m_lastTouch.start();
        QProcess xdotool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), g_display->display());
        xdotool.setProcessEnvironment(environment);
        m_pointerStep = -m_pointerStep;
        xdotool.start(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove_relative"), QStringLiteral("--"), QString::number(m_pointerStep), QStringLiteral("0")});
        xdotool.waitForFinished(5000);
    }

    void pollFor(int milliseconds)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
    }

    // The rows written since the last read; the first row of each line counts.
    void readNewRows()
    {
        if (!m_store)
            return;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        m_store->read([&](Connection& reader) {
            Statement rows = reader.prepare("SELECT id, text, capturedAt FROM capture WHERE id > ?1 ORDER BY id");
            rows.bind(1, m_lastRow);
            while (rows.step()) {
                m_lastRow = rows.get<qint64>(0);
                const QRegularExpressionMatch mark = kMark.match(rows.get<QString>(1));
                if (!mark.hasMatch())
                    continue;
                const int index = mark.captured(1).toInt();
                const qint64 arrival = rows.get<QDateTime>(2).toMSecsSinceEpoch();
                // Rows of an earlier start of the program do not count.
                if (m_storedAt.contains(index) || !m_changedAt.contains(index) || arrival < m_startedAt)
                    continue;
                m_storedAt[index] = now;
                m_arrivedAt[index] = arrival;
            }
        });
    }

    Desktop m_desktop;
    QTemporaryDir m_folder;
    QProcess m_window;
    QProcess m_app;
    QString m_log;
    std::unique_ptr<Database> m_store;
    qint64 m_lastRow = 0;
    int m_pointerStep = 1;
    QElapsedTimer m_lastTouch;
    QElapsedTimer m_lastRedraw;
    qint64 m_startedAt = 0; // of the measured start, milliseconds since the epoch
    // By line index, in milliseconds since the epoch.
    QHash<int, qint64> m_changedAt;
    QHash<int, qint64> m_arrivedAt;
    std::map<int, qint64> m_storedAt;
};

// Both desktops' figures, measured once for every benchmark below.
struct Figures {
    QString error; // why the run gave no figures
    DesktopFigures x11;
    DesktopFigures wayland;
};

QString measure(Desktop desktop, DesktopFigures& figures)
{
    DesktopRun run(desktop);
    const QString error = run.start();
    if (!error.isEmpty())
        return QString::fromLatin1(name(desktop)) + QStringLiteral(": ") + error;
    run.activeUse(figures, kActiveSeconds);
    run.stillScreen(figures, kStillSeconds);
    if (!run.stillRecording())
        return QString::fromLatin1(name(desktop)) + QStringLiteral(": capture stopped during the run:\n") + run.log();
    return {};
}

const Figures& figures()
{
    static const Figures measured = [] {
        Figures f;
        f.error = waylandDesktopMissing();
        if (f.error.isEmpty() && !g_display)
            f.error = QStringLiteral("Xvfb or openbox did not start (Debian packages xvfb, openbox)");
        if (f.error.isEmpty())
            f.error = measure(Desktop::x11, f.x11);
        if (f.error.isEmpty())
            f.error = measure(Desktop::wayland, f.wayland);
        return f;
    }();
    return measured;
}

bool skipped(benchmark::State& state)
{
    if (figures().error.isEmpty())
        return false;
    state.SkipWithError(figures().error.toStdString().c_str());
    return true;
}

void BM_StillScreen(benchmark::State& state)
{
    for (auto _ : state) {
        if (skipped(state))
            return;
        state.SetIterationTime(kStillSeconds);
    }
    const Figures& f = figures();
    state.counters["wayland_still_cpu_pct"] = f.wayland.stillCpuPercent;
    state.counters["x11_still_cpu_pct"] = f.x11.stillCpuPercent;
    state.counters["target_wayland_still_cpu_pct"] = kStillCpuTargetPercent;
    state.counters["wayland_still_rss_MB_mean"] = f.wayland.stillResidentMeanMB;
    state.counters["wayland_still_rss_MB_peak"] = f.wayland.stillResidentPeakMB;
    state.counters["x11_still_rss_MB_peak"] = f.x11.stillResidentPeakMB;
    state.counters["target_wayland_still_rss_MB_peak"] = kStillResidentTargetMB;
    state.counters["wayland_still_wakeups_per_s"] = f.wayland.stillWakeupsPerSecond;
    state.counters["x11_still_wakeups_per_s"] = f.x11.stillWakeupsPerSecond;
    state.counters["wayland_still_pipewire_wakeups"] = f.wayland.stillScreenShareWakeups;
    state.counters["wayland_active_pipewire_wakeups"] = f.wayland.activeScreenShareWakeups;
}

void BM_ActiveUse(benchmark::State& state)
{
    for (auto _ : state) {
        if (skipped(state))
            return;
        state.SetIterationTime(kActiveSeconds);
    }
    const Figures& f = figures();
    state.counters["wayland_active_cpu_pct"] = f.wayland.activeCpuPercent;
    state.counters["x11_active_cpu_pct"] = f.x11.activeCpuPercent;
    state.counters["target_wayland_active_cpu_pct"] = kActiveCpuTargetPercent;
    state.counters["wayland_lines_stored"] = double(f.wayland.arrivalToRowMs.size());
    state.counters["x11_lines_stored"] = double(f.x11.arrivalToRowMs.size());
    state.counters["lines_shown"] = double(f.x11.changes);
}

void BM_FrameArrivalToStoredRow(benchmark::State& state)
{
    for (auto _ : state) {
        if (skipped(state))
            return;
        state.SetIterationTime(percentile(figures().wayland.arrivalToRowMs, 0.95) / 1000.0);
    }
    const Figures& f = figures();
    const double x11p95 = percentile(f.x11.arrivalToRowMs, 0.95);
    state.counters["wayland_p50_ms"] = percentile(f.wayland.arrivalToRowMs, 0.50);
    state.counters["wayland_p95_ms"] = percentile(f.wayland.arrivalToRowMs, 0.95);
    state.counters["x11_p50_ms"] = percentile(f.x11.arrivalToRowMs, 0.50);
    state.counters["x11_p95_ms"] = x11p95;
    state.counters["target_wayland_p95_ms"] = x11p95 * kArrivalToRowAgainstX11;
    state.counters["wayland_change_to_arrival_p50_ms"] = percentile(f.wayland.changeToArrivalMs, 0.50);
    state.counters["wayland_change_to_arrival_p95_ms"] = percentile(f.wayland.changeToArrivalMs, 0.95);
    state.counters["x11_change_to_arrival_p50_ms"] = percentile(f.x11.changeToArrivalMs, 0.50);
    state.counters["x11_change_to_arrival_p95_ms"] = percentile(f.x11.changeToArrivalMs, 0.95);
}

// The figures come from one run of each desktop (about five minutes), shared
// by the three reports.
BENCHMARK(BM_ActiveUse)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_FrameArrivalToStoredRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StillScreen)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// The tools tests/support/with-wayland needs, or the first one missing.
QString missingDesktopTool()
{
    for (const char* tool : {"dbus-run-session", "gnome-keyring-daemon", "sway", "swaymsg", "pipewire", "wireplumber"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    }
    for (const char* program : {"/usr/libexec/xdg-desktop-portal", TAVRIK_XDPW}) {
        if (!QFileInfo(QString::fromLatin1(program)).isExecutable())
            return QString::fromLatin1(program);
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    // Into a private desktop first, so no run touches the user's keyring or screen.
    if (!inPrivateSession()) {
        const QString missing = missingDesktopTool();
        // Without the Wayland desktop, the private keyring alone, and the
        // benchmarks say why they skip.
        const char* wrapper = missing.isEmpty() ? TAVRIK_WITH_WAYLAND : TAVRIK_WITH_KEYRING;
        if (missing.isEmpty())
            ::setenv("TAVRIK_XDPW", TAVRIK_XDPW, 0);
        else
            ::setenv("TAVRIK_BENCH_NO_WAYLAND", qPrintable(missing + QStringLiteral(" is missing; scripts/setup-deps installs it")), 1);
        restartInside(wrapper, argc, argv);
        return 1;
    }
    QCoreApplication app(argc, argv);
    PrivateXDisplay display;
    if (display.start(kScreenSize))
        g_display = &display;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
