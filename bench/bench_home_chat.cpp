// The home chat's page as drawn: a real ChatPage over a home model holding a
// 200-turn chat, software scene graph, on a private Xvfb (offscreen when Xvfb
// is missing). The engine is scripted; what is measured is the page.
//
//   answer to painted   a pending question's answer applied to the home model
//                       (the turn's row updated, its view rebuilt, the list
//                       following it) until the first frame on screen.
//                       Target: 16 ms.
//   conversation scroll the 200 turns scrolled a fixed step every frame up to
//                       the first and back down: wall and main-thread CPU time
//                       from the step to the frame on screen (delegates made as
//                       turns pass, polish, render). Target: 8 ms per frame.
//
// Figures are printed, never asserted.
#include "QuickBench.h"
#include "StoreGenerator.h"
#include "support/XvfbSession.h"

#include "common/Calendar.h"
#include "common/Clock.h"
#include "database/Database.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"
#include "ui/home/ChatPageModel.h"
#include "ui/home/HomeModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tavrik_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_Design_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavrik_HomePlugin)

using namespace tavrik;
using namespace tavrik::bench;

namespace {

constexpr double kAnswerTargetMs = 16;
constexpr double kFrameTargetMs = 8;
constexpr int kTurns = 200;
constexpr int kStep = 40; // pixels per frame, a brisk 2,400 px/s at 60 fps
const QSize kPageSize{1000, 760};
const QDateTime kNow(QDate(2026, 3, 5), QTime(15, 0), QTimeZone::utc());

// An answer of a few sentences with marks and eight moments, as the engine
// gives them.
AskEngine::Outcome outcome()
{
    AskEngine::Outcome made;
    made.answer = QStringLiteral("You spent the morning on the **quarterly plan** with Ana, then reviewed the budget in "
                                 "*Numbers* and sent a summary to Omar. See [the draft](https://example.com/plan) for details; "
                                 "the call at 11:30 moved the launch by a week.");
    made.grounded = true;
    for (int i = 0; i < 11; ++i) {
        SearchHit hit;
        hit.id = i + 1;
        hit.capturedAt = kNow.addSecs(-600 * (i + 1));
        hit.bundleID = QStringLiteral("org.example.app%1").arg(i % 4);
        hit.appName = QStringLiteral("App %1").arg(i % 4);
        hit.windowTitle = QStringLiteral("Quarterly plan, revision %1").arg(i);
        made.hits.append(hit);
    }
    return made;
}

// A ChatPage over its models, shown. Members are destroyed view first.
struct Page {
    QTemporaryDir folder;
    std::shared_ptr<Database> database;
    ManualClock clock{kNow};
    std::deque<std::function<void()>> work;
    bool defer = false;
    std::unique_ptr<HomeModel> home;
    std::unique_ptr<ChatPageModel> chat;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QString error;

    Page()
        : database(std::make_shared<Database>(folder.filePath(QStringLiteral("tavrik.sqlite")), StoreGenerator::key()))
    {
        HomeModel::Services services;
        services.database = [this] { return database; };
        services.clock = &clock;
        services.calendar = [] { return Calendar{QTimeZone::utc(), Qt::Monday}; };
        services.ask = [](const QString&, const std::optional<HomeModel::Range>&, const QList<SearchHit>&, Database&, const QStringList&) {
            return outcome();
        };
        services.wantsActions = [](const QString&) { return false; };
        services.modelAvailable = [] { return true; };
        services.learnsAboutUser = [] { return false; };
        services.background = [this](std::function<void()> job) {
            if (defer)
                work.push_back(std::move(job));
            else
                job();
        };
        home = std::make_unique<HomeModel>(std::move(services));
        ChatPageModel::Services page;
        page.modelIsLocal = [] { return true; };
        page.modelDisplayName = [] { return QStringLiteral("Tavrik model"); };
        chat = std::make_unique<ChatPageModel>(home.get(), std::move(page));
        for (int i = 0; i < kTurns; ++i) {
            home->ask(QStringLiteral("Question %1: what did I do with the plan?").arg(i + 1));
            QCoreApplication::processEvents();
        }

        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Tavrik.Home\nChatPage { }", QUrl());
        // Qt 6.4 crashes creating a component that did not load.
        if (!component.isReady()) {
            error = component.errorString();
            return;
        }
        root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties({{QStringLiteral("chat"), QVariant::fromValue(chat.get())}})));
        if (!root) {
            error = component.errorString();
            return;
        }
        window.setColor(DS::instance()->background());
        root->setParentItem(window.contentItem());
        root->setSize(kPageSize);
        window.resize(kPageSize);
        window.show();
        waitForFrame();
    }
    ~Page()
    {
        if (root)
            root->setParentItem(nullptr);
    }

    QQuickItem* conversation() const { return root->findChild<QQuickItem*>(QStringLiteral("conversation")); }

    bool waitForFrame(int timeoutMs = 5000)
    {
        bool swapped = false;
        const QMetaObject::Connection connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
        QElapsedTimer timer;
        timer.start();
        while (!swapped && timer.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QObject::disconnect(connection);
        return swapped;
    }

    // Runs events until nothing moves: the follow animation finished.
    void settle()
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 3 * DS::instance()->springDuration())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

void BM_AnswerToPainted(benchmark::State& state)
{
    Page page;
    if (!page.root) {
        state.SkipWithError(("the chat page did not load: " + page.error.toStdString()).c_str());
        return;
    }
    page.settle();
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> applied;
    int asked = kTurns;
    for (auto _ : state) {
        page.defer = true;
        page.home->ask(QStringLiteral("Question %1: and after lunch?").arg(++asked));
        page.waitForFrame();
        page.settle();
        if (page.work.size() != 1) {
            state.SkipWithError("the question was not asked");
            return;
        }
        page.defer = false;
        QElapsedTimer timer;
        timer.start();
        double landed = -1;
        const QMetaObject::Connection marked = QObject::connect(page.home.get(), &HomeModel::turnsChanged, [&] {
            if (landed < 0)
                landed = double(timer.nsecsElapsed()) / 1e6;
        });
        const double cpuBefore = threadCpuMs();
        auto job = std::move(page.work.front());
        page.work.pop_front();
        job(); // posts the outcome to the main thread
        const bool painted = page.waitForFrame();
        QObject::disconnect(marked);
        if (!painted) {
            state.SkipWithError("the answer showed no frame");
            return;
        }
        cpu.push_back(threadCpuMs() - cpuBefore);
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The turn's row and view updated (the signal's handlers run first).
        applied.push_back(landed);
        state.SetIterationTime(wall.back() / 1e3);
        page.settle();
    }
    state.counters["p50_ms"] = percentile(wall, 0.5);
    state.counters["landed_p50_ms"] = percentile(applied, 0.5);
    state.counters["turns"] = double(page.home->turns().size());
    reportFrames(state, wall, cpu, kAnswerTargetMs);
}

// Scrolls one step up to the first turn, then down to the end; false once back.
class Scroller {
public:
    explicit Scroller(QQuickItem* list)
        : m_list(list)
    {
    }
    bool step()
    {
        // Turns of several heights: the list estimates its length from the
        // views made so far, so the ends are read again every step.
        const double top = m_list->property("originY").toDouble() - m_list->property("topMargin").toDouble();
        const double bottom = m_list->property("originY").toDouble() + m_list->property("contentHeight").toDouble()
            + m_list->property("bottomMargin").toDouble() - m_list->height();
        const double y = m_list->property("contentY").toDouble();
        double next = std::clamp(y + m_direction * kStep, top, std::max(top, bottom));
        if (std::abs(next - y) < 0.5) {
            if (m_direction > 0)
                return false;
            m_direction = 1;
            next = std::clamp(y + kStep, top, std::max(top, bottom));
            if (std::abs(next - y) < 0.5)
                return false;
        }
        m_list->setProperty("contentY", next);
        return true;
    }

private:
    QQuickItem* m_list;
    int m_direction = -1;
};

void BM_ConversationScroll(benchmark::State& state)
{
    Page page;
    if (!page.root) {
        state.SkipWithError(("the chat page did not load: " + page.error.toStdString()).c_str());
        return;
    }
    QQuickItem* list = page.conversation();
    if (!list || list->property("count").toInt() != kTurns) {
        state.SkipWithError("the conversation does not hold 200 turns");
        return;
    }
    // To the end, as after the last answer; then half a second of scrolling:
    // delegates compiled, glyph caches warm.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    page.waitForFrame();
    {
        Scroller warm(list);
        for (int i = 0; i < 30; ++i) {
            warm.step();
            page.waitForFrame();
        }
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        page.waitForFrame();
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
            if (!page.waitForFrame()) {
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
    state.counters["frames"] = double(wall.size());
    state.counters["frame_p50_ms"] = percentile(wall, 0.5);
    state.counters["frame_max_ms"] = percentile(wall, 1.0);
    state.counters["frames_over_target"] = double(std::count_if(wall.begin(), wall.end(), [](double ms) { return ms > kFrameTargetMs; }));
    reportFrames(state, wall, cpu, kFrameTargetMs);
}

BENCHMARK(BM_AnswerToPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(24);
BENCHMARK(BM_ConversationScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // The software scene graph, as on machines without a GPU.
    const std::unique_ptr<test::XvfbSession> display = startQuickDisplay("bench_home_chat");
    QGuiApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ds::registerBundledFonts();
    ds::useControlStyle();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
