// Importing an hour-long recording: the whole import worker (open, package
// look-up, meeting row, one-second reads and conversion to the processing
// format) over one hour of 44.1 kHz stereo AAC and of MP3, into a channel
// that does nothing, so the figure is the reading alone. Target: at least
// 150 times real time. The recordings are made once per run by the ffmpeg
// tool; without it nothing runs. Figures are printed, never asserted.
#include "common/SecureBytes.h"
#include "database/Database.h"
#include "meetings/TranscriptionChannel.h"
#include "meetings/import/MeetingImporter.h"

#include "support/MediaFixtures.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace tavrik;

namespace {

constexpr double kSeconds = 3600;
constexpr double kTargetTimesRealTime = 150;

class NoopChannel final : public TranscriptionChannel {
public:
    QString name() const override { return QStringLiteral("others"); }
    void setTee(std::shared_ptr<MeetingAudioWriter>) override {}
    void setOnSegment(SegmentCallback) override {}
    SegmentCallback onSegment() const override { return {}; }
    QString diagnostics() const override { return {}; }
    void append(const PcmBuffer& buffer) override { benchmark::DoNotOptimize(buffer.data.data()); }
    void finish(std::chrono::milliseconds) override {}
};

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// One hour of pink noise, 44.1 kHz stereo at 128 kbit/s; made on first use.
QString recording(const QString& name, const QString& codec)
{
    const QString path = folder().filePath(name);
    if (QFileInfo::exists(path))
        return path;
    std::fprintf(stderr, "making one hour of %s with ffmpeg...\n", qPrintable(codec));
    const QString error = test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                           QStringLiteral("anoisesrc=color=pink:amplitude=0.2:sample_rate=44100:duration=%1").arg(kSeconds),
                                           QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), codec, QStringLiteral("-b:a"),
                                           QStringLiteral("128k"), path},
                                          1'800'000);
    return error.isEmpty() ? path : QString();
}

void importHour(benchmark::State& state, const QString& name, const QString& codec)
{
    if (!test::haveFfmpeg()) {
        state.SkipWithError("the ffmpeg tool is not installed");
        return;
    }
    const QString path = recording(name, codec);
    if (path.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the recording");
        return;
    }
    SecureBytes key(32);
    for (std::size_t i = 0; i < key.size(); ++i)
        key.data()[i] = static_cast<std::uint8_t>(i + 1);
    auto database = std::make_shared<Database>(folder().filePath(QStringLiteral("tavrik.sqlite")), key);

    MeetingImporter::Run run;
    run.path = path;
    run.name = name;
    run.language = QString::fromLatin1(MeetingImporter::kAutoLanguage);
    run.database = database;
    run.makeChannel = [](const ImportChannelRequest&) { return ImportChannel{std::make_shared<NoopChannel>(), {}}; };
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const MeetingImporter::Outcome outcome = MeetingImporter::runImport(run);
        seconds = double(timer.nsecsElapsed()) / 1e9;
        // Nothing is recognised by a channel that does nothing.
        if (outcome.message != QString::fromLatin1(MeetingImporter::kNoSpeechMessage))
            state.SkipWithError("the recording was not read");
    }
    state.counters["times_real_time"] = kSeconds / seconds;
    state.counters["min_times_real_time"] = kTargetTimesRealTime;
}

void BM_ImportHourOfAac(benchmark::State& state)
{
    importHour(state, QStringLiteral("hour.m4a"), QStringLiteral("aac"));
}
BENCHMARK(BM_ImportHourOfAac)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ImportHourOfMp3(benchmark::State& state)
{
    importHour(state, QStringLiteral("hour.mp3"), QStringLiteral("libmp3lame"));
}
BENCHMARK(BM_ImportHourOfMp3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
