// The screen recorder's capture on a private 1920x1080 Xvfb, without the
// writer (its encoding is measured on its own):
//
//   changing  a full-screen window repainted 60 times a second while the
//             display is recorded at 30 fps into 1920x1080 NV12: the
//             process's CPU over wall time (every thread; the painting
//             thread's share is a request a frame), frames delivered per
//             tick (target 1: every tick of a changing screen gives a frame),
//             and grab-to-hand-over time, p95
//   still     the same screen left alone: share of one core (target <= 5 %)
//
// `--seconds N` sets each run's length (default 10; the figures are per
// second, so a longer run only steadies them).
#include "platform/x11/RecordingSourceX11.h"
#include "platform/x11/X11Connection.h"
#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <time.h>

using namespace tavrik;
using namespace std::chrono_literals;

namespace {

double processCPUSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A full-screen override-redirect window on a connection of its own,
// repainted in another colour 60 times a second while `painting` holds.
class Painter {
public:
    explicit Painter(QSize size)
        : m_x(X11Connection::open())
        , m_size(size)
    {
        xcb_connection_t* c = m_x->get();
        m_window = xcb_generate_id(c);
        const std::uint32_t values[] = {m_x->screen()->black_pixel, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_x->root(), 0, 0, std::uint16_t(size.width()), std::uint16_t(size.height()),
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_x->screen()->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          values);
        xcb_map_window(c, m_window);
        m_gc = xcb_generate_id(c);
        xcb_create_gc(c, m_gc, m_window, 0, nullptr);
        xcb_flush(c);
    }

    ~Painter() { stop(); }

    void start()
    {
        m_painting = true;
        m_thread = std::thread([this] {
            std::uint32_t colour = 0x203040;
            auto next = std::chrono::steady_clock::now();
            while (m_painting) {
                xcb_connection_t* c = m_x->get();
                colour = (colour * 1103515245u + 12345u) & 0xffffff;
                xcb_change_gc(c, m_gc, XCB_GC_FOREGROUND, &colour);
                // The whole window in a new colour: every pixel changes.
                const xcb_rectangle_t whole{0, 0, std::uint16_t(m_size.width()), std::uint16_t(m_size.height())};
                xcb_poly_fill_rectangle(c, m_window, m_gc, 1, &whole);
                xcb_flush(c);
                next += 16'667us;
                std::this_thread::sleep_until(next);
            }
        });
    }

    void stop()
    {
        m_painting = false;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::unique_ptr<X11Connection> m_x;
    QSize m_size;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_gcontext_t m_gc = 0;
    std::atomic<bool> m_painting{false};
    std::thread m_thread;
};

struct Run {
    double cores = 0; // process CPU over wall time
    RecordingStreamCounts counts;
    double p95Millis = 0;
};

Run record(RecordingSourceX11& source, QSize size, std::chrono::seconds length)
{
    std::mutex mutex;
    std::vector<double> latencies; // milliseconds, grab to hand-over
    RecordingCapture capture;
    capture.outputSize = size;
    capture.excludedAppIDs = {QStringLiteral("1password")};
    const RecordingTarget target{RecordingTarget::Kind::display, source.displays().front().id, {}, 0};

    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = processCPUSeconds();
    auto stream = source.start(
        target, capture,
        [&](RecordingFramePtr frame) {
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frame->time).count();
            std::lock_guard lock(mutex);
            latencies.push_back(ms);
        },
        [](const QString& reason) { std::fprintf(stderr, "the capture stopped: %s\n", qPrintable(reason)); });
    std::this_thread::sleep_for(length);
    stream->stop();
    const double cpu = processCPUSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    Run run;
    run.cores = cpu / wall;
    run.counts = stream->counts();
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        run.p95Millis = latencies[std::min(latencies.size() - 1, latencies.size() * 95 / 100)];
    }
    return run;
}

// The rows in the JSON form Google Benchmark writes for --benchmark_out, so
// that `make bench`'s closing table holds these targets too.
void writeRows(const QString& path, const QJsonArray& rows)
{
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("benchmarks"), rows}}).toJson());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 10;
    QString out;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 < argc && std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strncmp(argv[i], "--benchmark_out=", 16) == 0)
            out = QString::fromLocal8Bit(argv[i] + 16);
    }

    test::XvfbSession::Options options;
    options.windowManager = false;
    const auto session = test::XvfbSession::start(options);
    if (!session->isRunning()) {
        std::printf("skipped: %s\n", qPrintable(session->skipReason()));
        writeRows(out,
                  {QJsonObject{{QStringLiteral("name"), QStringLiteral("recorder_capture")},
                               {QStringLiteral("error_occurred"), true},
                               {QStringLiteral("error_message"), session->skipReason()}}});
        return 0;
    }
    const QSize size(options.width, options.height);
    RecordingSourceX11 source;
    Painter painter(size);

    painter.start();
    const Run changing = record(source, size, std::chrono::seconds(seconds));
    painter.stop();
    std::this_thread::sleep_for(200ms); // the last paint settles
    const Run still = record(source, size, std::chrono::seconds(seconds));

    const auto ticks = [](const Run& r) { return double(r.counts.frames + r.counts.quietTicks); };
    std::printf("recorder capture, 1920x1080 at 30 fps, %d s each\n", seconds);
    std::printf("%-40s %8.2f cores  (budget 1.5 cores with the writer)\n", "changing screen: CPU", changing.cores);
    std::printf("%-40s %8.3f        (target 1)\n", "changing screen: frames per tick", double(changing.counts.frames) / ticks(changing));
    std::printf("%-40s %8.1f fps    (target 30)\n", "changing screen: frames per second", double(changing.counts.frames) / seconds);
    std::printf("%-40s %8.1f ms     (none; the tick is 33.3 ms)\n", "changing screen: grab to hand-over p95", changing.p95Millis);
    std::printf("%-40s %8.2f %%      (target <= 5 %% of a core)\n", "still screen: CPU", still.cores * 100);
    std::printf("%-40s %8llu        (1: the first only)\n", "still screen: frames", static_cast<unsigned long long>(still.counts.frames));
    writeRows(out,
              {QJsonObject{{QStringLiteral("name"), QStringLiteral("changing")},
                           {QStringLiteral("frames_per_tick"), double(changing.counts.frames) / ticks(changing)},
                           {QStringLiteral("min_frames_per_tick"), 1}},
               QJsonObject{{QStringLiteral("name"), QStringLiteral("still")},
                           {QStringLiteral("cpu_pct"), still.cores * 100},
                           {QStringLiteral("target_cpu_pct"), 5}}});
    return 0;
}
