// The AI tools' screen text of a 1920x1080 display (report): the whole text
// route (window list, picture with blocked windows painted black, recognition,
// redaction, reading order) and its picture step alone, on a private X display
// with a few windows of text.
#include "api/AIAccess.h"
#include "api/ScreenEyes.h"
#include "platform/identity/AppIdentity.h"
#include "platform/x11/ScreenPicturesX11.h"
#include "platform/x11/WindowListX11.h"
#include "support/XvfbSession.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace tavrik;
using test::TestWindow;
using test::XvfbSession;

namespace {

struct Screen {
    std::unique_ptr<XvfbSession> session;
    std::vector<std::unique_ptr<TestWindow>> windows;
    AIAccess access;
    std::unique_ptr<ScreenEyes> eyes;

    Screen()
    {
        XvfbSession::Options options;
        options.width = 1920;
        options.height = 1080;
        session = XvfbSession::start(options);
        if (!session->isRunning())
            return;
        const char* lines[] = {"error: cannot find symbol BuildConfig", "All 214 tests passed in 3.2 s",
                               "Release notes for the spring update", "TypeError: undefined is not a function"};
        int i = 0;
        for (const char* line : lines) {
            auto window = TestWindow::open({QStringLiteral("bench-text-%1").arg(i), QStringLiteral("Window %1").arg(i), Qt::white,
                                            QRect(60 + 460 * i, 120 + 80 * i, 900, 420)});
            if (window)
                window->showText(QString::fromLatin1(line));
            windows.push_back(std::move(window));
            ++i;
        }
        auto identity = std::make_shared<const AppIdentity>(std::make_shared<const DesktopEntryIndex>(QStringList{}));
        eyes = std::make_unique<ScreenEyes>(ScreenEyes::Seams{std::make_shared<WindowListX11>(identity, session->display()),
                                                              std::make_shared<ScreenPicturesX11>(identity, session->display()), nullptr},
                                            access);
        access.setState({true, {}, {}});
    }
};

Screen& screen()
{
    static Screen s;
    return s;
}

APIRequest textRequest()
{
    APIRequest r;
    r.method = QStringLiteral("GET");
    return r;
}

void BM_ScreenTextOfDisplay(benchmark::State& state)
{
    Screen& s = screen();
    if (!s.eyes) {
        state.SkipWithError("Xvfb with openbox is not available");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const APIResponse response = s.access.handle(textRequest(), QStringLiteral("text"), *s.eyes);
        if (response.status != 200) {
            state.SkipWithError("the text route failed");
            return;
        }
        bytes = std::size_t(response.body.size());
    }
    state.counters["reply_bytes"] = double(bytes);
    if (qEnvironmentVariableIsSet("TAVRIK_BENCH_VERBOSE"))
        qInfo("%s", s.access.handle(textRequest(), QStringLiteral("text"), *s.eyes).body.constData());
}
BENCHMARK(BM_ScreenTextOfDisplay)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_ScreenPictureOfDisplay(benchmark::State& state)
{
    Screen& s = screen();
    if (!s.eyes) {
        state.SkipWithError("Xvfb with openbox is not available");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(s.eyes->shot(std::nullopt, std::nullopt, 0));
}
BENCHMARK(BM_ScreenPictureOfDisplay)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // As the application runs: one recognition thread.
    qputenv("OMP_THREAD_LIMIT", "1");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
