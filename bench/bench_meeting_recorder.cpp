// The meeting recorder's standing costs:
//
//   ring/append     one 4,096-frame buffer into a full 900 s pre-roll ring,
//                   its batch trims included; "ring_MB" is the memory a full
//                   ring holds (target at most 30 MB)
//   ring/drain      taking a full ring out as one-second buffers, which a
//                   whisper meeting's start does on the main thread
//   recording/60s   a meeting recorded for 60 s from a private sound server
//                   while a tone plays into the speakers and the microphone,
//                   into channels that do nothing; "core_%" is the share of one
//                   core the process spent (every thread; target at most 2 %),
//                   "rss_MB" and "heap_MB" what the process grew by while
//                   recording
#include "ProcessFigures.h"
#include "common/Clock.h"
#include "database/Database.h"
#include "meetings/recorder/AudioRing.h"
#include "meetings/recorder/MeetingRecorder.h"
#include "platform/audio/AudioCapturePulse.h"
#include "support/PulseSession.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <openssl/rand.h>

#include <atomic>
#include <cmath>
#include <vector>

#include <malloc.h>

using namespace tavrik;
using namespace std::chrono_literals;

namespace {

// Bytes the allocator has handed out and not taken back: unlike the resident
// size, not hidden by memory a previous run freed but the process kept.
double heapMB()
{
    const struct mallinfo2 info = ::mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

PcmBuffer speechBlock()
{
    std::vector<float> samples(AudioCapture::kFramesPerBuffer);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * std::sin(float(i) * 0.17f);
    return PcmBuffer::fromFloats(samples, 16'000, 1);
}

void fill(AudioRing& ring, const PcmBuffer& block)
{
    const std::size_t blocks = (ring.capacity() + AudioRing::kTrimSlack) / block.frameCount();
    for (std::size_t i = 0; i < blocks; ++i)
        ring.append(block);
}

void BM_RingAppend(benchmark::State& state)
{
    ManualClock clock;
    const PcmBuffer block = speechBlock();
    const double before = heapMB();
    AudioRing ring(QStringLiteral("you"), MeetingRecorder::kPreRollSeconds, clock);
    fill(ring, block);
    state.counters["ring_MB"] = heapMB() - before;
    state.counters["target_ring_MB"] = 30;
    for (auto _ : state)
        ring.append(block);
    state.counters["held_s"] = double(ring.sampleCount()) / 16'000;
}
BENCHMARK(BM_RingAppend)->Name("ring/append")->Unit(benchmark::kMicrosecond);

void BM_RingDrain(benchmark::State& state)
{
    ManualClock clock;
    const PcmBuffer block = speechBlock();
    for (auto _ : state) {
        state.PauseTiming();
        AudioRing ring(QStringLiteral("you"), MeetingRecorder::kPreRollSeconds, clock);
        fill(ring, block);
        state.ResumeTiming();
        auto held = ring.drain();
        benchmark::DoNotOptimize(held);
    }
}
BENCHMARK(BM_RingDrain)->Name("ring/drain")->Unit(benchmark::kMillisecond)->Iterations(3);

// A channel that only counts, so the figure is the inputs' own cost.
class NoOpChannel final : public TranscriptionChannel {
public:
    explicit NoOpChannel(QString name, std::atomic<long>& buffers)
        : m_name(std::move(name))
        , m_buffers(buffers)
    {
    }
    QString name() const override { return m_name; }
    void setTee(std::shared_ptr<MeetingAudioWriter> tee) override { m_tee = std::move(tee); }
    void setOnSegment(SegmentCallback) override {}
    SegmentCallback onSegment() const override { return {}; }
    QString diagnostics() const override { return sourceLabel(); }
    void append(const PcmBuffer&) override { m_buffers.fetch_add(1, std::memory_order_relaxed); }
    void finish(std::chrono::milliseconds) override {}

private:
    const QString m_name;
    std::atomic<long>& m_buffers;
    std::shared_ptr<MeetingAudioWriter> m_tee;
};

// 16-bit mono WAV of a 220 Hz tone.
bool writeTone(const QString& path, int seconds)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const quint32 rate = 16'000;
    const quint32 bytes = quint32(seconds) * rate * 2;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + bytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << bytes;
    for (quint32 i = 0; i < bytes / 2; ++i)
        out << qint16(8000 * std::sin(2 * M_PI * 220 * double(i) / rate));
    return out.status() == QDataStream::Ok;
}

void waitOnMain(const std::function<void(MeetingRecorder::Done)>& operation)
{
    QEventLoop loop;
    bool done = false;
    operation([&] {
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
}

void BM_Recording(benchmark::State& state)
{
    auto pulse = test::PulseSession::start();
    if (!pulse->isRunning()) {
        state.SkipWithError(("skipped: " + pulse->skipReason()).toStdString().c_str());
        return;
    }
    QTemporaryDir dir;
    const int seconds = int(state.range(0));
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    if (!dir.isValid() || !writeTone(tone, seconds + 5)) {
        state.SkipWithError("no temporary folder for the tone");
        return;
    }
    SecureBytes key(32);
    RAND_bytes(key.data(), int(key.size()));
    auto database = std::make_shared<Database>(dir.filePath(QStringLiteral("tavrik.sqlite")), key);
    std::atomic<long> buffers{0};

    MeetingRecorder::Services services;
    services.database = [database] { return database; };
    services.audio = std::make_shared<AudioCapturePulse>();
    services.speechModelInstalled = [] { return true; };
    services.makeWhisperChannel = [&](const MeetingRecorder::WhisperChannelRequest& request) {
        return std::make_shared<NoOpChannel>(request.name, buffers);
    };
    MeetingRecorder recorder(std::move(services));
    recorder.setAudioStorage([&] { return MeetingRecorder::AudioStorage{StoragePaths(dir.path()), SegmentCipher(key)}; });

    for (auto _ : state) {
        waitOnMain([&](auto done) { recorder.start(QStringLiteral("en-US"), false, done); });
        if (recorder.status().kind != MeetingRecorder::Status::Kind::recording) {
            state.SkipWithError(recorder.status().message.toStdString().c_str());
            return;
        }
        std::vector<std::unique_ptr<QProcess>> players;
        for (const char* sink : {test::PulseSession::kSpeakers, test::PulseSession::kMicrophoneSink}) {
            auto player = std::make_unique<QProcess>();
            player->start(QStringLiteral("paplay"), {QStringLiteral("-d"), QString::fromLatin1(sink), tone});
            players.push_back(std::move(player));
        }
        const double rss = bench::residentMB();
        const double heap = heapMB();
        const double cpu = bench::processCpuSeconds();
        QEventLoop wait;
        QTimer::singleShot(std::chrono::seconds(seconds), &wait, &QEventLoop::quit);
        wait.exec();
        const double spent = bench::processCpuSeconds() - cpu;
        state.SetIterationTime(seconds);
        state.counters["core_%"] = 100.0 * spent / seconds;
        state.counters["target_core_%"] = 2;
        state.counters["rss_MB"] = bench::residentMB() - rss;
        state.counters["heap_MB"] = heapMB() - heap;
        state.counters["buffers"] = double(buffers.load());
        for (auto& player : players) {
            player->kill();
            player->waitForFinished(2000);
        }
        waitOnMain([&](auto done) { recorder.stop(done); });
    }
}
BENCHMARK(BM_Recording)->Name("recording")->Arg(60)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
