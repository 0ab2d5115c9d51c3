// The application's start-up and its idle cost, measured on the real `tavrik`
// program: from launch to "Bootstrap complete" with an empty store and with a
// generated store of a million captures, then the CPU share and resident
// memory of a minute with recording on and a static screen, started as the
// login item starts it (no window), and the resident memory after the home
// window opens and after it closes again. Targets: start-up as it was before
// the windows came (674 ms), at most 0.2 % of one core and 100 MB idle.
//
// It runs in a private session of its own: it restarts itself inside
// tests/support/with-keyring (a D-Bus session with an unlocked keyring and a
// temporary home) and starts a private Xvfb with openbox.
#include "PrivateXDisplay.h"
#include "ProcessFigures.h"
#include "StoreGenerator.h"
#include "platform/secrets/SecretStoreLibsecret.h"
#include "storage/KeychainKey.h"
#include "storage/StoragePaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <functional>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

constexpr std::int64_t kDefaultCaptures = 1'000'000;
constexpr std::int64_t kEmbeddings = 100'000; // as bench_database, so both share one cached store
constexpr int kDimensions = 768;
constexpr int kIdleSeconds = 60;
constexpr int kWarmUpSeconds = 5;
constexpr int kWindowSettleSeconds = 5;
// A still screen settles: the first frames are read, and the recognition
// engine's language data goes a minute after the last read.
constexpr int kStillSettleSeconds = 80;
constexpr double kStartupTargetMs = 674;
constexpr double kIdleCpuTargetPercent = 0.2;
constexpr double kIdleResidentTargetMB = 100;

PrivateXDisplay* g_display = nullptr;

// A data folder and a config folder for runs of the program.
struct Sandbox {
    QTemporaryDir folder;

    QString dataRoot() const { return folder.filePath(QStringLiteral("data")); }

    void writeSettings(bool recording) const
    {
        QDir(folder.path()).mkpath(QStringLiteral("config/Tavrik"));
        QFile file(folder.filePath(QStringLiteral("config/Tavrik/Tavrik.ini")));
        file.open(QIODevice::WriteOnly);
        file.write(recording ? "[General]\nisRecordingEnabled=true\ndidCompleteOnboarding=true\n"
                             : "[General]\ndidCompleteOnboarding=true\n");
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), g_display->display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
        environment.insert(QString::fromLatin1(StoragePaths::kDataDirVariable), dataRoot());
        // As scripts/run-tavrik and the autostart entry start it.
        if (!environment.contains(QStringLiteral("OMP_THREAD_LIMIT")))
            environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        return environment;
    }
};

// One run of the program; `startupSeconds` is launch to "Bootstrap complete".
class AppRun {
public:
    explicit AppRun(const Sandbox& sandbox)
    {
        m_process.setProcessEnvironment(sandbox.environment());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~AppRun() { stop(); }

    bool start(const QStringList& arguments = {})
    {
        QElapsedTimer timer;
        timer.start();
        m_process.start(QStringLiteral(TAVRIK_APP_PATH), arguments);
        if (!m_process.waitForStarted(10'000))
            return false;
        const bool ready = waitUntil(
            [&] {
                m_log += m_process.readAll();
                return m_log.contains("Bootstrap complete") || m_process.state() == QProcess::NotRunning;
            },
            120'000);
        m_startupSeconds = double(timer.nsecsElapsed()) / 1e9;
        // TAVRIK_BENCH_LOG=1 shows what the program logged up to then.
        if (qEnvironmentVariableIsSet("TAVRIK_BENCH_LOG"))
            std::fprintf(stderr, "%s", m_log.constData());
        return ready && m_log.contains("Bootstrap complete");
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(60'000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    double startupSeconds() const { return m_startupSeconds; }
    qint64 pid() const { return m_process.processId(); }
    const QByteArray& log() const { return m_log; }

private:
    QProcess m_process;
    QByteArray m_log;
    double m_startupSeconds = 0;
};

bool xdotool(const QStringList& arguments)
{
    return g_display->xdotool(arguments);
}

const QStringList kHomeWindow{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              QStringLiteral("^Tavrik$")};

bool homeWindowShown()
{
    return xdotool(kHomeWindow);
}

// As a person does from the launcher: a second launch asks the running copy
// to come forward, which opens the home window.
bool openHomeWindow(const Sandbox& sandbox)
{
    QProcess second;
    second.setProcessEnvironment(sandbox.environment());
    second.start(QStringLiteral(TAVRIK_APP_PATH), {});
    if (!second.waitForFinished(30'000))
        return false;
    return waitUntil(homeWindowShown, 30'000);
}

// Alt+F4, which the window manager turns into a close request.
bool closeHomeWindow()
{
    xdotool(kHomeWindow
            + QStringList{QStringLiteral("windowactivate"), QStringLiteral("--sync"), QStringLiteral("key"), QStringLiteral("alt+F4")});
    return waitUntil([] { return !homeWindowShown(); }, 30'000);
}

void putDatabaseKey(const SecureBytes& key)
{
    SecretStoreLibsecret keyring;
    const KeychainKey keychain(keyring);
    keychain.remove(QString(KeychainKey::kDatabaseKeyAccount));
    keychain.add(key, QString(KeychainKey::kDatabaseKeyAccount));
}

// `beforeEach` runs before every launch, outside the measured time.
void measureStartups(benchmark::State& state, Sandbox& sandbox, const std::function<void()>& beforeEach = {})
{
    double total = 0;
    for (auto _ : state) {
        if (beforeEach)
            beforeEach();
        AppRun run(sandbox);
        if (!run.start()) {
            state.SkipWithError(("tavrik did not start:\n" + run.log().toStdString()).c_str());
            return;
        }
        state.SetIterationTime(run.startupSeconds());
        total += run.startupSeconds();
    }
    state.counters["startup_ms"] = benchmark::Counter(total * 1000.0 / double(state.iterations()));
    state.counters["target_startup_ms"] = kStartupTargetMs;
}

void BM_StartupEmptyStore(benchmark::State& state)
{
    Sandbox sandbox;
    sandbox.writeSettings(false);
    // Every iteration is a first launch: no data folder, no keys yet.
    measureStartups(state, sandbox, [&] {
        QDir(sandbox.dataRoot()).removeRecursively();
        SecretStoreLibsecret keyring;
        KeychainKey(keyring).remove(QString(KeychainKey::kDatabaseKeyAccount));
        KeychainKey(keyring).remove(QString(KeychainKey::kSegmentKeyAccount));
    });
}

void BM_StartupMillionCaptures(benchmark::State& state)
{
    const std::int64_t captures = StoreGenerator::captureCount(kDefaultCaptures);
    const StoreGenerator::Store store = StoreGenerator::prepare({captures, std::min(kEmbeddings, captures), kDimensions, 42});

    Sandbox sandbox;
    sandbox.writeSettings(false);
    // A copy: the program's runs must not change the cached store.
    StoragePaths::createDirectories(sandbox.dataRoot());
    if (!QFile::copy(store.path, StoragePaths(sandbox.dataRoot()).database())) {
        state.SkipWithError("could not copy the generated store");
        return;
    }
    putDatabaseKey(StoreGenerator::key());
    measureStartups(state, sandbox);
    state.counters["captures"] = benchmark::Counter(double(store.captures));
}

// CPU share of one core and mean and peak resident MB over `seconds`.
struct IdleFigures {
    double cpuPercent = 0;
    double residentMean = 0;
    double residentPeak = 0;
    double seconds = 0;
};

IdleFigures measureIdle(qint64 pid, int seconds)
{
    IdleFigures figures;
    const double cpuBefore = bench::cpuSeconds(pid);
    QElapsedTimer wall;
    wall.start();
    double sum = 0;
    for (int second = 0; second < seconds; ++second) {
        QThread::sleep(1);
        const double rss = bench::residentMB(pid);
        sum += rss;
        figures.residentPeak = std::max(figures.residentPeak, rss);
    }
    figures.seconds = double(wall.nsecsElapsed()) / 1e9;
    figures.cpuPercent = 100.0 * (bench::cpuSeconds(pid) - cpuBefore) / figures.seconds;
    figures.residentMean = sum / seconds;
    return figures;
}

// Recording all day from login with nothing on screen changing: started as
// the login item starts it, so no window opens by itself, and measured once
// the still screen has settled. Then the home
// window opens and closes as a person would, and a shorter still spell after
// the close shows what a hidden window keeps awake.
void BM_IdleRecordingStaticScreen(benchmark::State& state)
{
    Sandbox sandbox;
    sandbox.writeSettings(true);
    for (auto _ : state) {
        AppRun run(sandbox);
        if (!run.start({QStringLiteral("--autostart")})) {
            state.SkipWithError(("tavrik did not start:\n" + run.log().toStdString()).c_str());
            return;
        }
        QThread::sleep(kWarmUpSeconds);
        const double afterStart = bench::residentMB(run.pid());
        QThread::sleep(kStillSettleSeconds - kWarmUpSeconds);
        const IdleFigures idle = measureIdle(run.pid(), kIdleSeconds);
        state.SetIterationTime(idle.seconds);
        state.counters["cpu_percent_of_core"] = idle.cpuPercent;
        state.counters["target_cpu_percent_of_core"] = kIdleCpuTargetPercent;
        state.counters["rss_MB_mean"] = idle.residentMean;
        state.counters["rss_MB_peak"] = idle.residentPeak;
        state.counters["target_rss_MB_peak"] = kIdleResidentTargetMB;
        state.counters["rss_MB_after_start"] = afterStart;
        if (!run.log().contains("recordingActive=true"))
            state.SkipWithError("recording did not start");

        if (!openHomeWindow(sandbox)) {
            state.SkipWithError("the home window did not open");
            return;
        }
        QThread::sleep(kWindowSettleSeconds);
        state.counters["rss_MB_home_open"] = bench::residentMB(run.pid());
        if (!closeHomeWindow()) {
            state.SkipWithError("the home window did not close");
            return;
        }
        QThread::sleep(kWindowSettleSeconds);
        state.counters["rss_MB_home_closed"] = bench::residentMB(run.pid());
        state.counters["cpu_percent_home_closed"] = measureIdle(run.pid(), kIdleSeconds / 2).cpuPercent;
    }
}

BENCHMARK(BM_StartupEmptyStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartupMillionCaptures)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IdleRecordingStaticScreen)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Into a private session first, so no run touches the user's keyring.
    if (!inPrivateSession()) {
        restartInside(TAVRIK_WITH_KEYRING, argc, argv);
        return 1;
    }
    QCoreApplication app(argc, argv);
    PrivateXDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "bench_startup: Xvfb or openbox did not start (Debian packages xvfb, openbox)\n");
        return 77;
    }
    g_display = &display;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
