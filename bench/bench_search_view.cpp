// The search panel as drawn: a real SearchView in a window of the panel's size,
// software scene graph, on a private Xvfb (offscreen when Xvfb is missing).
//
//   keystroke to painted  over the full-size store (a million captures; fewer
//                         with TAVRIK_BENCH_CAPTURES): from the end of the
//                         typing pause to the first frame on screen after the
//                         results reached the list; the database work runs
//                         inline, as in bench_search. Target: 80 ms at the
//                         95th percentile, quiet (arg 0) and under load
//                         (arg 1: half the cores kept busy by threads of
//                         this process).
//   results scroll        300 results under their days (a small store of its
//                         own), scrolled a fixed step every frame down to the
//                         end and back: wall and main-thread CPU time from the
//                         step to the frame on screen (delegates made and
//                         reused as rows pass, sections, polish, render,
//                         flush). Target: at most 8 ms per frame.
//
// Figures are printed, never asserted.
#include "StoreGenerator.h"
#include "QuickBench.h"
#include "support/XvfbSession.h"

#include "common/Calendar.h"
#include "common/Clock.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"
#include "ui/search/PreviewImages.h"
#include "ui/search/SearchViewModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <time.h>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Design_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_SearchPlugin)

using namespace tavrik;
using namespace tavrik::bench;

namespace {

constexpr double kKeystrokeTargetMs = 80;
constexpr double kFrameTargetMs = 8;
constexpr int kScrollRows = 300;
constexpr int kStep = 10; // pixels per frame, about 600 px/s at 60 fps
const QSize kPanelSize{900, 680};

// Services as the panel has them, without asking: the database work inline.
SearchViewModel::Services services(std::shared_ptr<Database> database, Clock& clock)
{
    SearchViewModel::Services services;
    services.database = [database = std::move(database)] { return database; };
    services.clock = &clock;
    services.calendar = [] { return Calendar{QTimeZone::utc(), Qt::Monday}; };
    services.background = [](std::function<void()> work) { work(); };
    return services;
}

// A SearchView over its model, shown; `root` is null (and `error` says why)
// when the view did not load. Members are destroyed view first, model last.
struct Panel {
    SearchViewModel model;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QString error;

    Panel(SearchViewModel::Services services, ManualClock& clock)
        : model(std::move(services))
        , m_clock(clock)
    {
        PreviewImages::install(engine, [] { return nullptr; });
        // The stores here hold no video, so every preview frame fails to load
        // with "storage closed"; other warnings still show.
        engine.setOutputWarningsToStandardError(false);
        QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
            for (const QQmlError& warning : warnings) {
                if (!warning.description().endsWith(FrameImageProvider::kStorageClosed))
                    std::fprintf(stderr, "%s\n", qUtf8Printable(warning.toString()));
            }
        });
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Tavrik/Search/SearchView.qml")));
        // Qt 6.4 crashes creating a component that did not load.
        if (!component.isReady()) {
            error = component.errorString();
            return;
        }
        root.reset(
            qobject_cast<QQuickItem*>(component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)}})));
        if (!root) {
            error = component.errorString();
            return;
        }
        window.setColor(DS::instance()->background());
        root->setParentItem(window.contentItem());
        root->setSize(kPanelSize);
        window.resize(kPanelSize);
        window.show();
        model.willShow();
        waitForFrame();
    }
    ~Panel()
    {
        if (root)
            root->setParentItem(nullptr);
    }

    QQuickItem* results() const { return root->findChild<QQuickItem*>(QStringLiteral("results")); }

    // Milliseconds from the end of the typing pause: the search (run inline)
    // returned, its results reached the view model and its list, and the
    // first frame after that was on screen (-1: none came).
    struct Timing {
        double searched = -1;
        double applied = -1;
        double painted = -1;
    };

    // Lets the typing pause pass and runs events until the results are drawn.
    Timing settle()
    {
        Timing timing;
        QElapsedTimer timer;
        const auto elapsed = [&timer] { return double(timer.nsecsElapsed()) / 1e6; };
        // Marked from the signals: the frame may be drawn in the same pass of
        // the event loop that applied the results.
        const QMetaObject::Connection applied = QObject::connect(&model, &SearchViewModel::phaseChanged, [&] {
            if (timing.applied < 0 && model.phase() != SearchViewModel::Phase::searching)
                timing.applied = elapsed();
        });
        const QMetaObject::Connection painted = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
            if (timing.applied >= 0 && timing.painted < 0)
                timing.painted = elapsed();
        });
        timer.start();
        m_clock.advance(SearchViewModel::kDebounce);
        timing.searched = elapsed();
        while (timing.painted < 0 && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QObject::disconnect(applied);
        QObject::disconnect(painted);
        return timing;
    }

    // Runs events until the window has put a frame on screen.
    bool waitForFrame(int timeoutMs = 5000)
    {
        bool swapped = false;
        const QMetaObject::Connection connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
        QElapsedTimer timer;
        timer.start();
        while (!swapped && timer.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QObject::disconnect(connection);
        return swapped;
    }

private:
    ManualClock& m_clock;
};

// Keeps `threads` cores busy until destroyed.
class BusyThreads {
public:
    explicit BusyThreads(unsigned threads)
    {
        for (unsigned i = 0; i < threads; ++i)
            m_threads.emplace_back([this] {
                std::uint64_t x = 1;
                while (!m_stop.load(std::memory_order_relaxed))
                    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
                benchmark::DoNotOptimize(x);
            });
    }
    ~BusyThreads()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

void BM_KeystrokeToPainted(benchmark::State& state)
{
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    const unsigned busy = state.range(0) == 1 ? cores / 2 : 0;
    const BusyThreads load(busy);
    const StoreGenerator::Store& store = StoreGenerator::fullSize();
    ManualClock clock(StoreGenerator::after(store));
    Panel panel(services(StoreGenerator::fullSizeDatabase(), clock), clock);
    if (!panel.root) {
        state.SkipWithError(("the search view did not load: " + panel.error.toStdString()).c_str());
        return;
    }
    // A few searches first: delegates compiled, glyph caches and icons warm.
    for (const QString& query : StoreGenerator(12).typedQueries(4)) {
        panel.model.setQuery(query);
        panel.settle();
    }

    const QStringList queries = StoreGenerator(11).typedQueries(64);
    std::vector<double> total;
    std::vector<double> searched;
    std::vector<double> applying;
    std::vector<double> painting;
    std::vector<double> cpu;
    std::size_t rows = 0;
    qsizetype next = 0;
    for (auto _ : state) {
        panel.model.setQuery(queries[next++ % queries.size()]);
        // The field and the spinner are drawn during the pause, not after it.
        panel.waitForFrame(1000);

        const double cpuBefore = threadCpuMs();
        const Panel::Timing timing = panel.settle();
        if (timing.painted < 0) {
            state.SkipWithError("the results showed no frame");
            return;
        }
        cpu.push_back(threadCpuMs() - cpuBefore);
        searched.push_back(timing.searched);
        applying.push_back(timing.applied - timing.searched);
        painting.push_back(timing.painted - timing.applied);
        total.push_back(timing.painted);
        rows += std::size_t(panel.model.results()->rowCount());
        state.SetIterationTime(total.back() / 1e3);
    }
    state.counters["p50_ms"] = percentile(total, 0.5);
    state.counters["p95_ms"] = percentile(total, 0.95);
    // The parts: the database reads; the results posted back and put in the
    // list, the view's delegates remade with it (and any frame the event loop
    // drew first); the frame drawn.
    state.counters["search_p50_ms"] = percentile(searched, 0.5);
    state.counters["search_p95_ms"] = percentile(searched, 0.95);
    state.counters["apply_p50_ms"] = percentile(applying, 0.5);
    state.counters["apply_p95_ms"] = percentile(applying, 0.95);
    state.counters["paint_p50_ms"] = percentile(painting, 0.5);
    state.counters["paint_p95_ms"] = percentile(painting, 0.95);
    state.counters["cpu_p95_ms"] = percentile(cpu, 0.95);
    state.counters["target_p95_ms"] = kKeystrokeTargetMs;
    state.counters["rows_per_search"] = double(rows) / double(total.size());
    state.counters["captures"] = double(store.captures);
    state.counters["busy_threads"] = double(busy);
    state.SetLabel(QGuiApplication::platformName().toStdString());
}

// A word every seeded capture and transcript line holds, and none of the
// generator's vocabulary.
const QString kScrollWord = QStringLiteral("quokka");

// 300 captures over six days and 100 transcript lines of one meeting, all
// with kScrollWord; returns the time just after the newest.
QDateTime seedScrollStore(Database& database)
{
    StoreGenerator generator(7);
    const QDateTime first = QDateTime(QDate(2026, 3, 2), QTime(8, 0), QTimeZone::utc());
    QList<CaptureRecord> records;
    for (int i = 0; i < kScrollRows; ++i) {
        CaptureRecord record = generator.capture(i);
        record.capturedAt = first.addDays(i / 50).addSecs((i % 50) * 600);
        // The word early, so every snippet shows a match.
        record.text = record.text.left(80) + QLatin1Char(' ') + kScrollWord + QLatin1Char(' ') + record.text.mid(80);
        records.append(record);
    }
    database.captures().insertCapture(records);
    const QDateTime meetingStart = first.addDays(5).addSecs(9 * 3600);
    const std::int64_t meeting = database.meetings().insertMeeting(meetingStart, QStringLiteral("en-US"));
    for (int i = 0; i < 100; ++i) {
        TranscriptSegment line;
        line.meetingID = meeting;
        line.at = meetingStart.addSecs(i * 20);
        line.endAt = line.at.addSecs(15);
        line.speaker = i % 2 ? QStringLiteral("me") : QStringLiteral("others");
        line.text = QStringLiteral("We looked at the %1 numbers again, point %2, and agreed to revisit them next week.")
                        .arg(kScrollWord)
                        .arg(i + 1);
        database.meetings().insertTranscriptSegment(line);
    }
    return records.last().capturedAt.addSecs(60);
}

// Scrolls one step down to the end, then up to the start; false once back.
class Scroller {
public:
    explicit Scroller(QQuickItem* list)
        : m_list(list)
    {
    }
    bool step()
    {
        // A list of rows of several heights estimates its length from the rows
        // made so far, so the ends are read again every step.
        const double top = m_list->property("originY").toDouble() - m_list->property("topMargin").toDouble();
        const double bottom = m_list->property("originY").toDouble() + m_list->property("contentHeight").toDouble()
            + m_list->property("bottomMargin").toDouble() - m_list->height();
        const double y = m_list->property("contentY").toDouble();
        double next = std::clamp(y + m_direction * kStep, top, std::max(top, bottom));
        if (std::abs(next - y) < 0.5) {
            if (m_direction < 0)
                return false;
            m_direction = -1;
            next = std::clamp(y - kStep, top, std::max(top, bottom));
            if (std::abs(next - y) < 0.5)
                return false;
        }
        m_list->setProperty("contentY", next);
        return true;
    }

private:
    QQuickItem* m_list;
    int m_direction = 1;
};

void BM_ResultsScroll(benchmark::State& state)
{
    QTemporaryDir folder;
    auto database = std::make_shared<Database>(folder.filePath(QStringLiteral("tavrik.sqlite")), StoreGenerator::key());
    ManualClock clock(seedScrollStore(*database));
    Panel panel(services(database, clock), clock);
    if (!panel.root) {
        state.SkipWithError(("the search view did not load: " + panel.error.toStdString()).c_str());
        return;
    }
    panel.model.setQuery(kScrollWord);
    panel.settle();
    // A search lists at most 200 captures and 50 lines; the same reads fill
    // the list to 300.
    QList<SearchHit> hits = database->captures().searchCaptures(kScrollWord, {}, kScrollRows - 50, clock)
        + database->captures().searchTranscripts(kScrollWord, {}, 50, clock);
    std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) { return a.capturedAt > b.capturedAt; });
    panel.model.applyHits(hits, false);
    panel.waitForFrame();
    QQuickItem* list = panel.results();
    if (!list || list->property("count").toInt() != kScrollRows) {
        state.SkipWithError("the results list does not hold 300 rows");
        return;
    }
    // Half a second of scrolling first: delegates compiled, glyph caches warm.
    {
        Scroller warm(list);
        for (int i = 0; i < 30; ++i) {
            warm.step();
            panel.waitForFrame();
        }
        list->setProperty("contentY", list->property("originY").toDouble());
        panel.waitForFrame();
    }

    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        Scroller scroller(list);
        const std::size_t first = wall.size();
        for (;;) {
            QElapsedTimer timer;
            timer.start();
            const double cpuBefore = threadCpuMs();
            if (!scroller.step())
                break;
            if (!panel.waitForFrame()) {
                state.SkipWithError("a scroll step showed no frame");
                return;
            }
            cpu.push_back(threadCpuMs() - cpuBefore);
            wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        double sum = 0;
        for (std::size_t i = first; i < wall.size(); ++i)
            sum += wall[i];
        state.SetIterationTime(sum / 1e3);
    }
    double cpuSum = 0;
    for (const double ms : cpu)
        cpuSum += ms;
    state.counters["frames"] = double(wall.size());
    state.counters["frame_p50_ms"] = percentile(wall, 0.5);
    state.counters["frame_p95_ms"] = percentile(wall, 0.95);
    state.counters["frame_max_ms"] = percentile(wall, 1.0);
    state.counters["frames_over_target"] = double(std::count_if(wall.begin(), wall.end(), [](double ms) { return ms > kFrameTargetMs; }));
    state.counters["cpu_ms"] = cpuSum / double(cpu.size());
    state.counters["cpu_p95_ms"] = percentile(cpu, 0.95);
    state.counters["target_frame_p50_ms"] = kFrameTargetMs;
    state.SetLabel(QGuiApplication::platformName().toStdString());
}

BENCHMARK(BM_KeystrokeToPainted)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(64);
BENCHMARK(BM_ResultsScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // The software scene graph, as on machines without a GPU.
    const std::unique_ptr<test::XvfbSession> display = startQuickDisplay("bench_search_view");
    QGuiApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ds::registerBundledFonts();
    ds::useControlStyle();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
