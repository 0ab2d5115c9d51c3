// Scrubbing Rewind: from a playhead move to a moment in a segment not opened
// yet (the reader's caches are emptied before each jump) to its frame decoded
// out of one of ten sealed 1080p segments and handed to the view, with the
// timeline model's own reads off the main thread (the 60 ms seek pause, which
// the jump's decode overlaps, is waited for in real time). Target: 120 ms
// at the 95th percentile. Then the time to the first picture painted during a
// drag (the nearest one shown stands in until the exact one is decoded).
// Figures are printed, never asserted.
#include "capture/CaptureTestSupport.h"
#include "QuickBench.h"

#include "capture/FrameReader.h"
#include "capture/FrameStore.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "ui/rewind/TimelineViewModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <random>
#include <set>

using namespace tavrik;

namespace {

// A segment closes after 300 s of capture: ten segments of 60 frames, two
// groups of pictures each, so a jump lands anywhere from a key frame to 29
// frames past it.
constexpr int kSegments = 10;
constexpr int kFrames = 60 * kSegments;
constexpr int kSecondsApart = 5;
constexpr double kTargetMs = 120;

// The capture tests' picture and frame makers.
struct Pictures : test::CaptureFixture {
    using CaptureFixture::cipher;
    using CaptureFixture::frame;
    using CaptureFixture::picture;
    using CaptureFixture::record;
    void TestBody() override {}
};

void BM_ScrubToFrame(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString segments = dir.filePath(QStringLiteral("segments"));
    QDir().mkpath(segments);
    auto database = std::make_shared<Database>(dir.filePath(QStringLiteral("tavrik.sqlite")), std::nullopt);
    auto metrics = std::make_shared<CaptureMetrics>();
    const QDateTime base(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
    ManualClock storeClock(base);
    std::vector<QDateTime> times;
    std::set<std::int64_t> segmentIDs;
    {
        FrameStore store(segments, database, metrics, Pictures::cipher(), 0, FrameStore::Options{&storeClock, {}});
        for (int i = 0; i < kFrames; ++i) {
            const QDateTime when = base.addSecs(i * kSecondsApart);
            storeClock.setNow(when);
            const std::optional<FrameRef> ref = store.append(Pictures::frame(Pictures::picture(1920, 1080, i), when));
            if (!ref) {
                state.SkipWithError("a frame could not be stored");
                return;
            }
            CaptureRecord r = Pictures::record(QStringLiteral("org.example.editor"), QStringLiteral("Window %1").arg(i),
                                               QStringLiteral("text %1").arg(i), when);
            segmentIDs.insert(ref->segmentID);
            r.segmentID = ref->segmentID;
            r.frameTime = ref->time;
            database->captures().insertCapture({r});
            times.push_back(when);
        }
        store.finishSegment(); // sealed, as a kept day is
    }
    if (segmentIDs.size() != kSegments) {
        state.SkipWithError("the frames did not fill ten segments");
        return;
    }
    auto reader = std::make_shared<FrameReader>(database, Pictures::cipher(), segments);

    ManualClock clock(base.addSecs(kFrames * kSecondsApart + 60));
    TimelineViewModel::Services services;
    services.database = [database] { return database; };
    services.reader = [reader] { return reader; };
    services.clock = &clock;
    services.calendar = [] { return Calendar{QTimeZone::utc(), Qt::Monday}; };
    services.utility = [](std::function<void()>) {}; // no warming: every frame is a cold decode
    TimelineViewModel model(std::move(services));
    bool loaded = false;
    model.load([&loaded] { loaded = true; });
    while (!loaded)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, kFrames - 1);
    const auto settle = [&](int token) {
        while (model.imageToken() == token || model.loading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    };
    std::vector<double> ms;
    for (auto _ : state) {
        reader->clearCaches();
        const int token = model.imageToken();
        QElapsedTimer timer;
        timer.start();
        model.movePlayhead(times[std::size_t(pick(random))]);
        // The jump's decode starts at once and runs through the pause, so
        // the pause is waited for in real time here, events flowing.
        while (timer.elapsed() < TimelineViewModel::kSeekPause.count())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        clock.advance(TimelineViewModel::kSeekPause);
        settle(token);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    // A drag back over a moment shown a little earlier: from the move that
    // brings the playhead nearest that moment to a picture painted. (While
    // the drag goes on, each move restarts the seek pause: without a stand-in
    // nothing would be painted until it stops.)
    std::vector<double> drag;
    std::uniform_int_distribution<int> pickStart(0, kFrames - 11);
    const auto jump = [&](std::size_t frame) {
        const int token = model.imageToken();
        model.movePlayhead(times[frame]);
        clock.advance(TimelineViewModel::kSeekPause);
        settle(token);
    };
    for (int i = 0; i < 30; ++i) {
        const std::size_t from = std::size_t(pickStart(random));
        jump(from);
        jump(from + 10);
        const int token = model.imageToken();
        QElapsedTimer timer;
        timer.start();
        model.movePlayhead(times[from + 1]);
        while (model.imageToken() == token && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        drag.push_back(double(timer.nsecsElapsed()) / 1e6);
        clock.advance(TimelineViewModel::kSeekPause);
        settle(token);
    }
    state.counters["p50_ms"] = bench::percentile(ms, 0.5);
    state.counters["p95_ms"] = bench::percentile(ms, 0.95);
    state.counters["target_p95_ms"] = kTargetMs;
    state.counters["drag_first_paint_p50_ms"] = bench::percentile(drag, 0.5);
    state.counters["drag_first_paint_p95_ms"] = bench::percentile(drag, 0.95);
    state.counters["segments"] = kSegments;
}
BENCHMARK(BM_ScrubToFrame)->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
