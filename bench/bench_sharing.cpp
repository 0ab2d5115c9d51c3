// The sharing client over loopback TLS: a 50 MB recording streamed to the
// upload address (throughput, peak memory the upload adds: target 8 MB,
// progress at least every 1 MB) and an authorised item read (p50/p95; target
// p95 30 ms, a fresh connection and TLS handshake each time).
//
// The server runs in a child copy of this program (`--serve`), so the body
// it collects does not count against the client's memory.
#include "platform/secrets/SecretStoreMemory.h"
#include "sharing/ShareClient.h"
#include "storage/KeychainKey.h"
#include "support/HttpsTestServer.h"
#include "support/Latency.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <iostream>

#include <unistd.h>

using namespace tavrik;

namespace {

constexpr qint64 kUploadBytes = 50 * 1024 * 1024;

// A /proc/self/status figure in MiB ("VmRSS", "VmHWM").
double statusMB(const char* name)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(qsizetype(std::strlen(name)) + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Starts the peak (VmHWM) again from the present size.
void resetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

// The serving child: answers a creation with an upload address on "localhost",
// everything else with a small item; prints "<port> <CA file>" and serves
// until its input closes.
int serve()
{
    std::unique_ptr<test::HttpsTestServer> server;
    quint16 port = 0;
    server = test::HttpsTestServer::start([&port](const test::HttpsTestServer::Request& request) {
        QByteArray body = R"({"slug":"b1","title":"Bench","visibility":"private","url":"u","views":3,"invites":[]})";
        if (request.method == "POST")
            body = R"({"slug":"b1","url":"u","uploadUrl":"https://localhost:)" + QByteArray::number(port) + R"(/store/b1"})";
        else if (request.method == "PUT")
            body.clear();
        else if (request.method == "PATCH")
            body = "{}";
        return test::HttpsTestServer::Response{200, {{"Content-Type", "application/json"}}, body, {}};
    });
    if (!server) {
        std::cout << "none " << test::HttpsTestServer::skipReason().toStdString() << std::endl;
        return 1;
    }
    port = server->port();
    std::cout << port << ' ' << server->caFile().toStdString() << std::endl;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(0, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

// The serving child, and a client of it with a token in memory.
struct Site {
    QProcess child;
    ShareClient::Config config;
    SecretStoreMemory secrets;
    bool ready = false;
    QString problem;

    ShareClient client() { return ShareClient(config, secrets); }
    // False, with the benchmark skipped, when the child did not serve.
    bool usable(benchmark::State& state) const
    {
        if (!ready)
            state.SkipWithError(problem.toStdString().c_str());
        return ready;
    }

    Site()
    {
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
        if (!child.waitForStarted() || !child.waitForReadyRead(30'000)) {
            problem = QStringLiteral("the serving child did not start");
            return;
        }
        const QList<QByteArray> line = child.readLine().trimmed().split(' ');
        if (line.value(0) == "none") {
            problem = QString::fromUtf8(child.readAll());
            return;
        }
        const QByteArray port = line.value(0);
        config.siteBase = QUrl("https://127.0.0.1:" + port);
        config.uploadHost = QStringLiteral("localhost");
        config.appVersion = QStringLiteral("bench");
        config.caFile = line.value(1);
        config.connectTo = {"localhost:" + port + ":127.0.0.1:" + port};
        const QByteArray token = "bench-token";
        KeychainKey(secrets).store(SecureBytes(reinterpret_cast<const std::uint8_t*>(token.constData()), std::size_t(token.size())),
                                   KeychainKey::kLibraryTokenAccount);
        ready = true;
    }
    ~Site()
    {
        child.closeWriteChannel();
        if (!child.waitForFinished(10'000))
            child.kill();
    }
};

void BM_UploadRecording(benchmark::State& state)
{
    Site site;
    if (!site.usable(state))
        return;
    const ShareClient client = site.client();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("recording.mp4"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, 'x');
        for (qint64 at = 0; at < kUploadBytes; at += block.size())
            file.write(block);
    }

    double addedMB = 0;
    double largestGapMB = 0;
    double seconds = 0;
    for (auto _ : state) {
        double last = 0;
        double gap = 0;
        resetPeak();
        const double before = statusMB("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        client.uploadRecording(path, QStringLiteral("Bench"), 60, [&](double fraction) {
            gap = std::max(gap, (fraction - last) * double(kUploadBytes) / (1024.0 * 1024.0));
            last = fraction;
        });
        const double elapsed = bench::millisSince(start) / 1000;
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        addedMB = std::max(addedMB, statusMB("VmHWM:") - before);
        largestGapMB = std::max(largestGapMB, gap);
    }
    state.counters["MB_per_s"] = double(kUploadBytes) * double(state.iterations()) / (1024.0 * 1024.0) / seconds;
    state.counters["peak_added_MB"] = addedMB;
    state.counters["target_peak_added_MB"] = 8;
    state.counters["largest_progress_gap_MB"] = largestGapMB;
    state.counters["target_largest_progress_gap_MB"] = 1;
}
BENCHMARK(BM_UploadRecording)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AuthorisedItemRead(benchmark::State& state)
{
    Site site;
    if (!site.usable(state))
        return;
    const ShareClient client = site.client();
    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(client.item(QStringLiteral("b1")));
        millis.push_back(bench::millisSince(start));
        state.SetIterationTime(millis.back() / 1000);
    }
    bench::reportP95Latency(state, millis, 30);
}
BENCHMARK(BM_AuthorisedItemRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::string_view(argv[1]) == "--serve")
        return serve();
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
