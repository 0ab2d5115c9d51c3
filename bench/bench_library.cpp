// The Library page over the timeline benchmark's store (thirty days of
// captures at one every two seconds, 1,296,000 rows; fewer with
// TAVRIK_BENCH_TIMELINE_CAPTURES), in UTC:
//
//   model load      LibraryModel::load for the newest day, from the call to
//                   the rows applied: the fourteen days' counts, the day's
//                   half-hour windows and blocks, the rows built. The reads
//                   run inline. Target: 150 ms.
//   block frames    the four thumbnails' rows of a busy half hour (900
//                   captures). Target: 10 ms.
//   page scroll     the page with a full day of cards scrolled a fixed step
//                   every frame, each card asking for its frames and four
//                   thumbnails as it comes into view (pictures drawn by a
//                   stand-in provider, decoding is the frame reader's own
//                   benchmark): wall and main-thread CPU time from the step
//                   to the frame on screen, software scene graph on a
//                   private Xvfb (offscreen without one). Target: 8 ms.
//
// Figures are printed beside their targets, never asserted.
#include "QuickBench.h"
#include "StoreGenerator.h"
#include "support/XvfbSession.h"

#include "database/Database.h"
#include "database/LibraryStore.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"
#include "ui/pages/LibraryModel.h"
#include "ui/search/FrameImageProvider.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Design_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_PagesPlugin)

using namespace tavrik;
using namespace tavrik::bench;

namespace {

constexpr double kLoadTargetMs = 150;
constexpr double kFramesTargetMs = 10;
constexpr double kFrameTargetMs = 8;
constexpr int kScrollFrames = 120;
constexpr double kStep = 12; // pixels per frame

const StoreGenerator::Store& store()
{
    return StoreGenerator::monthLong();
}

std::shared_ptr<Database> database()
{
    static const std::shared_ptr<Database> db = std::make_shared<Database>(store().path, StoreGenerator::key());
    return db;
}

// The end of the generated captures: "now" for every model here.
QDateTime now()
{
    return StoreGenerator::after(store());
}

std::unique_ptr<LibraryModel> makeModel(ManualClock& clock)
{
    LibraryModel::Services services;
    services.database = [] { return database(); };
    services.modelAvailable = [] { return true; };
    services.modelDisplayName = [] { return QStringLiteral("Bench model"); };
    services.showRewindAt = [](const QDateTime&) {};
    services.askAbout = [](const QDateTime&, const QDateTime&) {};
    services.clock = &clock;
    services.calendar = Calendar{QTimeZone::utc()};
    services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    services.background = [](std::function<void()> work) { work(); };
    return std::make_unique<LibraryModel>(std::move(services));
}

// Runs queued results until `done`, for at most five seconds.
template <class Done>
bool waitFor(Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return done();
}

void BM_LibraryModelLoad(benchmark::State& state)
{
    ManualClock clock(now());
    std::vector<double> ms;
    int rows = 0;
    for (auto _ : state) {
        const std::unique_ptr<LibraryModel> model = makeModel(clock);
        QElapsedTimer timer;
        timer.start();
        model->load();
        if (!waitFor([&] { return model->loaded(); })) {
            state.SkipWithError("the rows never landed");
            return;
        }
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1e3);
        ms.push_back(elapsed);
        rows = model->rowCount();
    }
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p95_ms"] = percentile(ms, 0.95);
    state.counters["target_ms"] = kLoadTargetMs;
    state.counters["rows"] = rows;
    state.counters["captures"] = double(store().captures);
}

void BM_BlockFrames(benchmark::State& state)
{
    // A full half hour two hours before the end.
    const QDateTime start = QDateTime::fromSecsSinceEpoch((now().toSecsSinceEpoch() / 1800 - 4) * 1800, Qt::UTC);
    std::vector<double> ms;
    qsizetype found = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        found = database()->library().blockFrames(start, start.addSecs(1800), LibraryModel::kFramesPerBlock).size();
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1e3);
        ms.push_back(elapsed);
    }
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p95_ms"] = percentile(ms, 0.95);
    state.counters["target_ms"] = kFramesTargetMs;
    state.counters["frames"] = double(found);
}

// Thumbnail-sized screen pictures for every frame address.
class ThumbnailStandIn : public QQuickImageProvider {
public:
    ThumbnailStandIn()
        : QQuickImageProvider(QQuickImageProvider::Image)
    {
    }
    QImage requestImage(const QString& id, QSize* size, const QSize&) override
    {
        QImage image(360, 203, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(int(qHash(id) % 360), 90, 220));
        QPainter painter(&image);
        painter.fillRect(QRect(40, 30, 240, 140), QColor(250, 250, 250));
        *size = image.size();
        return image;
    }
};

void BM_LibraryScroll(benchmark::State& state)
{
    ManualClock clock(now());
    const std::unique_ptr<LibraryModel> model = makeModel(clock);
    QQmlEngine engine;
    engine.addImageProvider(QLatin1String(FrameImageProvider::kId), new ThumbnailStandIn);
    QQmlComponent component(&engine);
    component.setData("import Tavrik.Pages\nLibraryPage {}", QUrl());
    std::unique_ptr<QQuickItem> page(
        qobject_cast<QQuickItem*>(component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model.get())}})));
    if (!page) {
        state.SkipWithError(("the page did not load: " + component.errorString().toStdString()).c_str());
        return;
    }
    QQuickWindow window;
    window.resize(1000, 800);
    window.setColor(DS::instance()->background());
    page->setParentItem(window.contentItem());
    page->setSize(QSizeF(1000, 800));
    window.show();
    const auto waitForFrame = [&window] {
        bool swapped = false;
        const QMetaObject::Connection connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
        waitFor([&] { return swapped; });
        QObject::disconnect(connection);
        return swapped;
    };
    QQuickItem* list = page->findChild<QQuickItem*>(QStringLiteral("blockList"));
    if (!waitFor([&] { return model->rowCount() > 0; }) || !list) {
        state.SkipWithError("no rows to scroll");
        return;
    }
    waitForFrame();
    const double top = list->property("contentY").toDouble();
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        for (int i = 0; i < 2 * kScrollFrames; ++i) {
            const int offset = i < kScrollFrames ? i : 2 * kScrollFrames - i;
            QElapsedTimer timer;
            timer.start();
            const double cpuBefore = threadCpuMs();
            list->setProperty("contentY", top + offset * kStep);
            if (!waitForFrame()) {
                state.SkipWithError("a scroll step showed no frame");
                return;
            }
            cpu.push_back(threadCpuMs() - cpuBefore);
            wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    state.counters["rows"] = model->rowCount();
    reportFrames(state, wall, cpu, kFrameTargetMs);
    page->setParentItem(nullptr);
}

} // namespace

BENCHMARK(BM_LibraryModelLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BlockFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_LibraryScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    // The model counts days in UTC; the store's half-hour windows use the
    // process's zone, so both must be the same.
    ::setenv("TZ", "UTC", 1);
    const auto display = startQuickDisplay("bench_library");
    QGuiApplication app(argc, argv);
    ds::registerBundledFonts();
    ds::useControlStyle();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
