// HEVC encoding per stored frame at 1920x1080 and 2560x1600: CPU time of the
// whole process (x265's worker thread included) per frame, over segments of
// 60 changed frames one second apart, so each average holds two key frames
// as a real segment does (one every 30 frames).
//
//   encoder: BGRA -> YUV 4:2:0, x265, the movie muxer (SegmentEncoder alone)
//   store:   the same through FrameStore.append, plus the segment row, the
//            finish and the sealing of the file
//
// Target: encoder at most 40 ms of CPU per 1080p frame.
#include "capture/CaptureMetrics.h"
#include "capture/FrameStore.h"
#include "capture/SegmentEncoder.h"
#include "database/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <time.h>

using namespace tavrik;

namespace {

constexpr int kFramesPerSegment = 60;

double processCPU()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double wall()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A light desktop with a few windows of text-like glyph runs. Each frame
// types a few more glyphs and every fifth frame scrolls one window by a line,
// as a terminal or an editor would between two kept frames.
std::vector<PixelBufferPtr> screens(int width, int height, int count)
{
    std::mt19937 random(7);
    auto base = std::make_shared<PixelBuffer>(width, height);
    auto fill = [](PixelBuffer& p, int x0, int y0, int w, int h, std::uint32_t bgra) {
        for (int y = std::max(y0, 0); y < std::min(y0 + h, p.height()); ++y)
            for (int x = std::max(x0, 0); x < std::min(x0 + w, p.width()); ++x)
                std::memcpy(p.row(y) + 4 * x, &bgra, 4);
    };
    fill(*base, 0, 0, width, height, 0xff6a5a4a);
    struct Window {
        int x, y, w, h;
    };
    const std::vector<Window> windows = {{width / 20, height / 15, width / 2, height * 3 / 4},
                                         {width * 3 / 5, height / 10, width / 3, height / 2},
                                         {width * 3 / 5, height * 2 / 3, width / 3, height / 4}};
    auto glyphs = [&](PixelBuffer& p, const Window& win, int firstLine) {
        for (int line = 0; (line + 1) * 18 < win.h - 30; ++line) {
            int x = win.x + 8;
            std::mt19937 lineRandom(unsigned(firstLine + line) * 7919u);
            const int length = int(lineRandom() % unsigned(win.w / 9));
            for (int g = 0; g < length && x < win.x + win.w - 10; ++g, x += 9) {
                if (lineRandom() % 6 == 0)
                    continue; // a space
                fill(p, x, win.y + 30 + line * 18 + int(lineRandom() % 3), 6, 9 + int(lineRandom() % 4), 0xff202020);
            }
        }
    };
    std::vector<PixelBufferPtr> frames;
    int scroll = 0;
    int typed = 0;
    for (int i = 0; i < count; ++i) {
        auto frame = std::make_shared<PixelBuffer>(width, height);
        std::memcpy(frame->data(), base->data(), std::size_t(base->bytesPerRow()) * std::size_t(height));
        for (const Window& win : windows) {
            fill(*frame, win.x, win.y, win.w, win.h, 0xfff8f8f8);
            fill(*frame, win.x, win.y, win.w, 24, 0xffd8d0c8);
        }
        if (i % 5 == 0)
            ++scroll;
        glyphs(*frame, windows[0], scroll);
        glyphs(*frame, windows[1], 1000);
        typed += 3 + int(random() % 5);
        for (int g = 0; g < typed; ++g)
            fill(*frame, windows[2].x + 8 + (g % 40) * 9, windows[2].y + 30 + (g / 40) * 18, 6, 10, 0xff202020);
        frames.push_back(frame);
    }
    return frames;
}

struct Figures {
    double cpu = 0;
    double wall = 0;
    double bytes = 0;
    int frames = 0;
};

std::map<std::string, Figures>& figures()
{
    static std::map<std::string, Figures> f;
    return f;
}

const std::vector<PixelBufferPtr>& frames(int width, int height)
{
    static std::map<std::pair<int, int>, std::vector<PixelBufferPtr>> cache;
    auto& entry = cache[{width, height}];
    if (entry.empty())
        entry = screens(width, height, kFramesPerSegment);
    return entry;
}

void BM_Encoder(benchmark::State& state)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const auto& pictures = frames(width, height);
    QTemporaryDir dir;
    Figures& f = figures()["encoder " + std::to_string(width) + "x" + std::to_string(height)];
    int run = 0;
    for (auto _ : state) {
        const QString path = dir.filePath(QStringLiteral("%1.mov").arg(run++));
        const double cpu0 = processCPU();
        const double wall0 = wall();
        SegmentEncoder encoder(path, width, height);
        for (int i = 0; i < kFramesPerSegment; ++i)
            encoder.append(*pictures[std::size_t(i)], std::int64_t(i) * 600);
        encoder.finish();
        f.cpu += processCPU() - cpu0;
        f.wall += wall() - wall0;
        f.frames += kFramesPerSegment;
        f.bytes += double(QFileInfo(path).size());
        QFile::remove(path);
    }
    state.counters["cpu_ms_per_frame"] = 1000.0 * f.cpu / std::max(f.frames, 1);
    if (height == 1080)
        state.counters["target_cpu_ms_per_frame"] = 40;
}

void BM_Store(benchmark::State& state)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const auto& pictures = frames(width, height);
    QTemporaryDir dir;
    auto database = std::make_shared<Database>(dir.filePath(QStringLiteral("tavrik.sqlite")), std::nullopt);
    auto metrics = std::make_shared<CaptureMetrics>();
    FrameStore store(dir.filePath(QStringLiteral("segments")), database, metrics, SegmentCipher(SecureBytes(32)));
    Figures& f = figures()["store   " + std::to_string(width) + "x" + std::to_string(height)];
    QDateTime at = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        const double cpu0 = processCPU();
        const double wall0 = wall();
        for (int i = 0; i < kFramesPerSegment; ++i) {
            CapturedFrame frame{pictures[std::size_t(i)], at, {}, {}, 0, {}};
            at = at.addSecs(1);
            if (!store.append(frame))
                state.SkipWithError("a frame was not stored");
        }
        store.finishSegment();
        f.cpu += processCPU() - cpu0;
        f.wall += wall() - wall0;
        f.frames += kFramesPerSegment;
    }
    state.counters["cpu_ms_per_frame"] = 1000.0 * f.cpu / std::max(f.frames, 1);
}

} // namespace

BENCHMARK(BM_Encoder)->Args({1920, 1080})->Args({2560, 1600})->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Store)->Args({1920, 1080})->Args({2560, 1600})->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nHEVC per stored frame (x265 ultrafast, CRF 30, one pool thread; %d-frame segments)\n", kFramesPerSegment);
    for (const auto& [name, f] : figures()) {
        if (f.frames == 0)
            continue;
        std::printf("%-22s %6.1f ms CPU  %6.1f ms wall", name.c_str(), 1000.0 * f.cpu / f.frames, 1000.0 * f.wall / f.frames);
        if (f.bytes > 0)
            std::printf("  %5.1f KB", f.bytes / f.frames / 1024.0);
        std::printf("\n");
    }
    if (const auto it = figures().find("encoder 1920x1080"); it != figures().end() && it->second.frames > 0)
        std::printf("1080p encode CPU per frame: %.1f ms (target <= 40 ms)\n", 1000.0 * it->second.cpu / it->second.frames);
    return 0;
}
