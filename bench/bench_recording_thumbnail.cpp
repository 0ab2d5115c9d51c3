// The recordings page's thumbnail of one recording: a 1080p H.264 movie as
// the recorder writes it (GOP 60, 30 fps), its key frame before 0.5 s decoded and fitted to
// 480 × 300. Target: 100 ms each. Figures are printed beside their target,
// never asserted.
#include "support/MediaFixtures.h"
#include "ui/recorder/RecordingThumbnails.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace tavrik;

namespace {

constexpr double kTargetMilliseconds = 100;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Ten seconds of a moving 1920 × 1080 picture.
QString movie()
{
    const QString path = folder().filePath(QStringLiteral("recording.mp4"));
    if (QFile::exists(path))
        return path;
    std::fprintf(stderr, "making a 1080p recording with ffmpeg...\n");
    const QString error =
        test::runFfmpeg(QStringLiteral("-f lavfi -i testsrc2=size=1920x1080:rate=30:duration=10 -c:v libx264 -profile:v high "
                                       "-preset veryfast -g 60 -b:v 8M -pix_fmt yuv420p -movflags +faststart")
                            .split(u' ')
                        << path);
    return error.isEmpty() ? path : QString();
}

void BM_ThumbnailOf1080pRecording(benchmark::State& state)
{
    if (!test::haveFfmpeg()) {
        state.SkipWithError("the ffmpeg tool is not installed");
        return;
    }
    const QString path = movie();
    if (path.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the recording");
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<QImage> image = recordingThumbnail(path);
        worst = std::max(worst, double(timer.nsecsElapsed()) / 1e6);
        if (!image || image->size() != QSize(480, 270))
            state.SkipWithError("no thumbnail of the right size");
    }
    state.counters["worst_ms"] = worst;
    state.counters["target_worst_ms"] = kTargetMilliseconds;
}
BENCHMARK(BM_ThumbnailOf1080pRecording)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
