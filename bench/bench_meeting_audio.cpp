// Meeting audio: the writer's CPU while a meeting is recorded (two sources in
// the 4,096-frame blocks the inputs deliver, on a manual clock so the work is
// measured without waiting; target 1 % of one core at most), and for a
// one-hour recording: sealing it (target 0.5 s), the player's load (300 ms)
// and a seek while playing to the first block of sound (50 ms). Figures are
// printed, never asserted.
#include "ProcessFigures.h"
#include "meetings/audio/MeetingAudioWriter.h"
#include "meetings/audio/SealedMeetingAudioPlayer.h"
#include "platform/audio/AudioPlaybackFake.h"
#include "storage/SegmentCipher.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <random>
#include <string>

using namespace tavrik;

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kBlock = 4096; // 256 ms at 16 kHz
constexpr int kMeetingID = 7;

std::map<std::string, double>& figures()
{
    static std::map<std::string, double> f;
    return f;
}

// Something like a voice to the encoder: a wandering tone under noise, its
// level rising and falling with "syllables". `rate` frames a second, mono
// or more channels, float.
PcmBuffer voice(std::size_t block, int rate, int channels, unsigned seed)
{
    static std::minstd_rand random;
    random.seed(seed + unsigned(block));
    std::normal_distribution<float> noise(0.0f, 0.05f);
    const std::size_t frames = kBlock * std::size_t(rate) / 16'000;
    std::vector<float> samples(frames * std::size_t(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(block * frames + i) / rate;
        const double level = 0.3 * (0.5 + 0.5 * std::sin(2 * std::numbers::pi * 3 * t));
        const float value = float(level * std::sin(2 * std::numbers::pi * (180 + 40 * std::sin(t)) * t)) + noise(random);
        for (int c = 0; c < channels; ++c)
            samples[i * std::size_t(channels) + std::size_t(c)] = value;
    }
    return PcmBuffer::fromFloats(samples, rate, channels);
}

// Feeds `seconds` of meeting to a writer; the other source at `othersRate`
// with `othersChannels`.
void feed(MeetingAudioWriter& writer, ManualClock& clock, double seconds, int othersRate = 16'000, int othersChannels = 1)
{
    const auto blocks = std::size_t(seconds * 16'000 / kBlock);
    // Blocks repeat after a minute; making them is not the writer's work.
    std::vector<PcmBuffer> mine, others;
    for (std::size_t b = 0; b < std::min<std::size_t>(blocks, 235); ++b) {
        mine.push_back(voice(b, 16'000, 1, 1));
        others.push_back(voice(b, othersRate, othersChannels, 2));
    }
    for (std::size_t b = 0; b < blocks; ++b) {
        clock.advance(256ms);
        writer.append(mine[b % mine.size()], 0);
        writer.append(others[b % others.size()], 1);
    }
}

void writerCpu(benchmark::State& state, int othersRate, int othersChannels, const char* name)
{
    constexpr double kSeconds = 120;
    double cpu = 0;
    double audio = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        ManualClock clock;
        auto writer = std::make_unique<MeetingAudioWriter>(dir.filePath(QStringLiteral("1.m4a")), clock);
        state.ResumeTiming();
        // The process's CPU time will do: the writer works on this thread only.
        const double before = bench::processCpuSeconds();
        feed(*writer, clock, kSeconds, othersRate, othersChannels);
        cpu += bench::processCpuSeconds() - before;
        audio += kSeconds;
        state.PauseTiming();
        writer.reset();
        state.ResumeTiming();
    }
    figures()[name] = 100.0 * cpu / audio;
    state.counters["cpu_percent"] = 100.0 * cpu / audio;
    state.counters["target_cpu_percent"] = 1;
}

void BM_WriterTwoSources16kMono(benchmark::State& state)
{
    writerCpu(state, 16'000, 1, "writer CPU, both sources 16 kHz mono");
}

void BM_WriterOthersAt48kStereo(benchmark::State& state)
{
    writerCpu(state, 48'000, 2, "writer CPU, others 48 kHz stereo");
}

// One hour of meeting, written once per run.
struct Hour {
    QTemporaryDir dir;
    QString plain;
    QString sealed;
    qint64 plainBytes = 0;
    SegmentCipher cipher{SecureBytes(32)};

    Hour()
    {
        ManualClock clock;
        plain = dir.filePath(QStringLiteral("hour.m4a"));
        MeetingAudioWriter writer(plain, clock);
        feed(writer, clock, 3600);
        plainBytes = writer.finish();
        const QString copy = dir.filePath(QStringLiteral("7.m4a"));
        QFile::copy(plain, copy);
        sealed = cipher.encryptFile(copy, SegmentCipher::meetingAudioID(kMeetingID));
    }
};

const Hour& hour()
{
    static const Hour h;
    return h;
}

void BM_SealOneHour(benchmark::State& state)
{
    const Hour& h = hour();
    const QString work = h.dir.filePath(QStringLiteral("8.m4a"));
    QElapsedTimer timer;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(work + SegmentCipher::kSealedExtension);
        QFile::copy(h.plain, work);
        state.ResumeTiming();
        timer.start();
        h.cipher.encryptFile(work, SegmentCipher::meetingAudioID(8));
        seconds += double(timer.nsecsElapsed()) / 1e9;
    }
    figures()["seal of one hour (s)"] = seconds / double(state.iterations());
    state.counters["seal_s"] = seconds / double(state.iterations());
    state.counters["target_seal_s"] = 0.5;
    figures()["one hour's file (MB)"] = double(h.plainBytes) / 1e6;
}

std::unique_ptr<SealedMeetingAudioPlayer> loadedPlayer(const std::shared_ptr<AudioPlaybackFake>& playback, Clock& clock)
{
    auto player = std::make_unique<SealedMeetingAudioPlayer>(playback, clock, QString(), [](std::function<void()> work) { work(); });
    player->load(kMeetingID, hour().sealed, hour().cipher);
    while (player->loading())
        QCoreApplication::processEvents();
    return player;
}

void BM_PlayerLoadOneHour(benchmark::State& state)
{
    hour();
    auto playback = std::make_shared<AudioPlaybackFake>();
    ManualClock clock;
    QElapsedTimer timer;
    double seconds = 0;
    for (auto _ : state) {
        timer.start();
        auto player = loadedPlayer(playback, clock);
        seconds += double(timer.nsecsElapsed()) / 1e9;
        if (player->error() || player->duration() < 3500) {
            state.SkipWithError("the hour did not load");
            return;
        }
        state.PauseTiming();
        player.reset();
        state.ResumeTiming();
    }
    figures()["player load of one hour (ms)"] = 1000 * seconds / double(state.iterations());
    state.counters["load_ms"] = 1000 * seconds / double(state.iterations());
    state.counters["target_load_ms"] = 300;
}

void BM_PlayerSeekWhilePlaying(benchmark::State& state)
{
    auto playback = std::make_shared<AudioPlaybackFake>();
    ManualClock clock;
    auto player = loadedPlayer(playback, clock);
    player->togglePlay();
    std::minstd_rand random(3);
    std::uniform_real_distribution<double> anywhere(0, player->duration());
    QElapsedTimer timer;
    double seconds = 0;
    for (auto _ : state) {
        const double to = anywhere(random);
        timer.start();
        player->seek(to);
        // What the sound server asks for first: its 200 ms of latency.
        benchmark::DoNotOptimize(playback->pump(3200));
        seconds += double(timer.nsecsElapsed()) / 1e9;
    }
    player->stop();
    figures()["seek to sound (ms)"] = 1000 * seconds / double(state.iterations());
    state.counters["seek_ms"] = 1000 * seconds / double(state.iterations());
    state.counters["target_seek_ms"] = 50;
}

} // namespace

BENCHMARK(BM_WriterTwoSources16kMono)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriterOthersAt48kStereo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SealOneHour)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlayerLoadOneHour)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlayerSeekWhilePlaying)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto& f = figures();
    auto print = [&](const char* name, const char* format, const char* target) {
        if (const auto found = f.find(name); found != f.end()) {
            std::printf("%-40s ", name);
            std::printf(format, found->second);
            std::printf("  %s\n", target);
        }
    };
    print("writer CPU, both sources 16 kHz mono", "%6.2f %% of one core", "(target <= 1 %)");
    print("writer CPU, others 48 kHz stereo", "%6.2f %% of one core", "(target <= 1 %)");
    print("one hour's file (MB)", "%6.1f", "");
    print("seal of one hour (s)", "%6.3f", "(target <= 0.5 s)");
    print("player load of one hour (ms)", "%6.1f", "(target <= 300 ms)");
    print("seek to sound (ms)", "%6.2f", "(target <= 50 ms)");
    return 0;
}
