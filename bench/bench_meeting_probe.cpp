// Call detection's probe tick on a private sound server: what the activity
// loop asks once a second while nothing is recorded (who records from a
// microphone, then whether the default input, or failing that any input,
// runs), with five recording clients standing: three meeting apps on the
// microphone, one app on the speakers' monitor and one corked stream.
//
//   tick        one warm tick on a connected probe; target at most 10 ms
//   question/N  one question alone: 0 processes, 1 default input, 2 any input
//   tick/cold   a new probe each time: loop thread, connection and tick
//
// Real time per tick, and process CPU (every thread, libpulse's included).
// Figures are printed, never asserted.
#include "meetings/MeetingDetection.h"
#include "platform/audio/MicrophoneProbePulse.h"
#include "support/PulseSession.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace tavrik;

namespace {

struct Server {
    std::unique_ptr<test::PulseSession> session;
    std::vector<std::unique_ptr<QProcess>> clients;
};

Server* server = nullptr;

bool ready(benchmark::State& state)
{
    if (server->session && server->session->isRunning())
        return true;
    state.SkipWithError(server->session ? server->session->skipReason().toStdString().c_str() : "no sound server");
    return false;
}

void tick(const MicrophoneProbe& probe)
{
    const MicrophoneProbe::Reading reading = probe.read();
    benchmark::DoNotOptimize(MeetingDetection::microphoneProcesses(reading));
    benchmark::DoNotOptimize(MeetingDetection::microphoneInUse(reading));
}

void BM_Tick(benchmark::State& state)
{
    if (!ready(state))
        return;
    MicrophoneProbePulse probe;
    const auto users = MeetingDetection::microphoneProcesses(probe.read());
    for (auto _ : state)
        tick(probe);
    state.counters["mic_users"] = users ? double(users->size()) : -1;
    state.counters["target_real_time_ms"] = 10;
}

void BM_Question(benchmark::State& state)
{
    if (!ready(state))
        return;
    MicrophoneProbePulse probe;
    probe.anyInputInUse(); // connected before timing
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            benchmark::DoNotOptimize(probe.microphoneProcesses());
            break;
        case 1:
            benchmark::DoNotOptimize(probe.defaultInputInUse());
            break;
        default:
            benchmark::DoNotOptimize(probe.anyInputInUse());
            break;
        }
    }
}

void BM_TickCold(benchmark::State& state)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        MicrophoneProbePulse probe;
        tick(probe);
    }
}

} // namespace

BENCHMARK(BM_Tick)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Question)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_TickCold)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Server all;
    server = &all;
    all.session = test::PulseSession::start();
    if (all.session->isRunning()) {
        const QString mic = QString::fromLatin1(test::PulseSession::kMicrophone);
        for (const char* id : {"us.zoom.Zoom", "com.slack.Slack", "teams-for-linux"})
            all.clients.push_back(all.session->startRecorder(QStringLiteral("application.id=") + QLatin1String(id), mic));
        all.clients.push_back(all.session->startRecorder(QStringLiteral("application.id=com.discordapp.Discord"),
                                                         QString::fromLatin1(test::PulseSession::kSpeakers) + QStringLiteral(".monitor")));
        all.clients.push_back(all.session->startCorkedRecorder(QStringLiteral("application.id=com.skype.Client")));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& client : all.clients) {
        if (client)
            client->kill();
    }
    for (auto& client : all.clients) {
        if (client)
            client->waitForFinished(3000);
    }
    return 0;
}
