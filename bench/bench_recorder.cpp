// The screen recorder's writer and mixdown. The writer: 1920 × 1080 frames
// of a changing picture offered at 30 a second in real time, with both
// sounds, for TAVRIK_BENCH_RECORDER_SECONDS seconds (default 20): the
// writer's own CPU (the capture's is measured with the source), frames
// written of offered (target >= 98 %) and the 95th percentile from
// appendVideo to the encoder taking the frame. The mixdown: a ten-minute raw
// movie with both sounds (made beforehand at a low frame rate) turned into
// the final file, in times real time (target >= 30 ×). Figures are printed,
// never asserted.
#include "ProcessFigures.h"
#include "recorder/Mixdown.h"
#include "recorder/RecordingWriter.h"
#include "support/RecordingMedia.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

using namespace tavrik;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Track = RecordingWriter::Track;

constexpr int kBlock = 4096; // frames of sound per buffer, as the inputs deliver

std::map<std::string, double>& figures()
{
    static std::map<std::string, double> f;
    return f;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

int writerSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("TAVRIK_BENCH_RECORDER_SECONDS");
    return seconds > 0 ? seconds : 20;
}

void BM_WriterAt30FramesASecond(benchmark::State& state)
{
    constexpr int kWidth = 1920, kHeight = 1080;
    const int seconds = writerSeconds();
    // The picture changes every frame; making it is the capture's work, so a
    // second of frames is made beforehand and copied as a capture would.
    std::vector<RecordingFramePtr> pictures;
    for (int i = 0; i < 30; ++i)
        pictures.push_back(test::gradientFrame(kWidth, kHeight, i * 7, Clock::now()));
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("raw.mov"));
        RecordingWriter writer(fileops::createExclusive(path), path, {kWidth, kHeight, true, true});
        const double cpuBefore = bench::processCpuSeconds();
        const double producerBefore = threadCpuSeconds();
        const Clock::time_point start = Clock::now();
        std::int64_t soundFrames = 0;
        for (int i = 0; i < seconds * 30; ++i) {
            const Clock::time_point due = start + i * 33'333us;
            std::this_thread::sleep_until(due);
            auto frame = std::make_shared<RecordingFrame>(*pictures[std::size_t(i % 30)]);
            frame->time = Clock::now();
            writer.appendVideo(frame);
            // The sound inputs' buffers that would have come by now.
            while ((soundFrames + kBlock) * 1'000'000 / 48'000 <= i * 33'333) {
                const auto heard = start + std::chrono::microseconds((soundFrames + kBlock) * 1'000'000 / 48'000);
                writer.appendAudio(Track::system, test::sine(RecordingWriter::kSystemFormat, 1000, soundFrames, kBlock), heard);
                writer.appendAudio(Track::microphone, test::sine(RecordingWriter::kMicrophoneFormat, 440, soundFrames, kBlock), heard);
                soundFrames += kBlock;
            }
        }
        const double producer = threadCpuSeconds() - producerBefore;
        writer.finish();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = bench::processCpuSeconds() - cpuBefore - producer;
        const auto counts = writer.counts();
        figures()["writer CPU (cores)"] = cpu / wall;
        figures()["frames written of offered (%)"] = 100.0 * double(counts.framesWritten) / double(counts.framesOffered);
        figures()["append to encoder, p95 (ms)"] = double(counts.encodeDelayP95.count()) / 1000.0;
        figures()["raw movie (MB/min)"] = double(QFileInfo(path).size()) / 1e6 * 60 / seconds;
        state.counters["cores"] = cpu / wall;
        state.counters["written_pct"] = 100.0 * double(counts.framesWritten) / double(counts.framesOffered);
        state.counters["min_written_pct"] = 98;
    }
}

// Ten minutes with both sounds, at 5 frames a second of 1280 × 720.
struct TenMinutes {
    QTemporaryDir dir;
    QString raw = dir.filePath(QStringLiteral("raw.mov"));
    static constexpr double kSeconds = 600;

    TenMinutes()
    {
        constexpr int kWidth = 1280, kHeight = 720, kFps = 5;
        RecordingWriter writer(fileops::createExclusive(raw), raw, {kWidth, kHeight, true, true});
        std::vector<RecordingFramePtr> pictures;
        for (int i = 0; i < 10; ++i)
            pictures.push_back(test::gradientFrame(kWidth, kHeight, i * 7, Clock::now()));
        const Clock::time_point start = Clock::now();
        std::int64_t soundFrames = 0;
        for (int i = 0; i < int(kSeconds) * kFps; ++i) {
            const auto at = std::chrono::microseconds(std::int64_t(i) * 1'000'000 / kFps);
            auto frame = std::make_shared<RecordingFrame>(*pictures[std::size_t(i % 10)]);
            frame->time = start + at;
            writer.appendVideo(frame);
            test::waitUntilTaken(writer);
            while ((soundFrames + kBlock) * 1'000'000 / 48'000 <= at.count()) {
                const auto heard = start + std::chrono::microseconds((soundFrames + kBlock) * 1'000'000 / 48'000);
                writer.appendAudio(Track::system, test::sine(RecordingWriter::kSystemFormat, 1000, soundFrames, kBlock), heard);
                writer.appendAudio(Track::microphone, test::sine(RecordingWriter::kMicrophoneFormat, 440, soundFrames, kBlock), heard);
                soundFrames += kBlock;
            }
        }
        writer.finish();
    }
};

void BM_MixdownOfTenMinutes(benchmark::State& state)
{
    static const TenMinutes movie;
    double seconds = 0;
    for (auto _ : state) {
        const QString output = movie.dir.filePath(QStringLiteral("final.mp4"));
        QFile::remove(output);
        QElapsedTimer timer;
        timer.start();
        mixdownRecording(movie.raw, fileops::createExclusive(output), output);
        seconds += double(timer.nsecsElapsed()) / 1e9;
    }
    figures()["mixdown of ten minutes (x real time)"] = TenMinutes::kSeconds * double(state.iterations()) / seconds;
    state.counters["times_real_time"] = TenMinutes::kSeconds * double(state.iterations()) / seconds;
    state.counters["min_times_real_time"] = 30;
}

} // namespace

BENCHMARK(BM_WriterAt30FramesASecond)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MixdownOfTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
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
    std::printf("writer: 1920 x 1080 at 30 frames a second for %d s, both sounds\n", writerSeconds());
    print("writer CPU (cores)", "%6.2f", "(target <= 1.5 with the capture)");
    print("frames written of offered (%)", "%6.1f", "(target >= 98 %)");
    print("append to encoder, p95 (ms)", "%6.1f", "");
    print("raw movie (MB/min)", "%6.1f", "");
    print("mixdown of ten minutes (x real time)", "%6.1f", "(target >= 30 x)");
    return 0;
}
