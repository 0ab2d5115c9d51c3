// The first-run window as drawn, on the window manager the program uses,
// with the steps' models over fakes (their views and the frame are real):
//
//   opened to painted   from the start-up's request to open the window (the
//                       moment "Bootstrap complete" is logged) to the welcome
//                       on screen, the QML engine made on the way, as at a
//                       first launch. Target: 300 ms.
//   step change         Continue on every step and Back again: the new step
//                       built and its first frame on screen, then each frame
//                       of the slide until it settles. Target: 16 ms a frame.
//
// The window uses the software scene graph on a private Xvfb (offscreen when
// Xvfb is missing). Figures are printed, never asserted.
#include "QuickBench.h"
#include "support/XvfbSession.h"

#include "app/WindowManager.h"
#include "ui/connect/AIToolsCardModel.h"
#include "ui/design/ControlStyle.h"
#include "ui/design/DesignSystem.h"
#include "ui/onboarding/MeetingsStepModel.h"
#include "ui/onboarding/ModelStepModel.h"
#include "ui/onboarding/OnboardingViewModel.h"
#include "ui/onboarding/PermissionsStepModel.h"
#include "ui/onboarding/ReadyStepModel.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

using Step = OnboardingFlow::Step;

OnboardingViewModel::Services fakeServices(const QString& home)
{
    OnboardingViewModel::Services services;
    services.screenRecordingGranted = [] { return true; };
    services.steps[Step::Permissions] = [](QObject* parent) -> QObject* {
        PermissionsStepModel::Services probes;
        probes.screenGranted = [] { return true; };
        probes.accessibilityGranted = [] { return false; };
        probes.microphoneGranted = [] { return true; };
        probes.notificationsAuthorized = [](std::function<void(bool)> answer) { answer(false); };
        return new PermissionsStepModel(std::move(probes), parent);
    };
    services.steps[Step::Model] = [](QObject* parent) -> QObject* {
        ModelStepModel::Services s;
        s.status = [](const ModelPackage&) { return ModelStore::Status::notInstalled(); };
        s.download = [](const ModelPackage&) {};
        s.cancel = [](const ModelPackage&) {};
        s.modelBackend = [] { return ModelBackend::builtIn; };
        s.setModelBackend = [](ModelBackend) {};
        s.setSemanticSearch = [](bool) {};
        s.openModelSettings = [] {};
        return new ModelStepModel(std::move(s), parent);
    };
    services.steps[Step::Meetings] = [](QObject* parent) -> QObject* {
        MeetingsStepModel::Services s;
        s.value = [](MeetingsStepModel::Switch) { return true; };
        s.setValue = [](MeetingsStepModel::Switch, bool) {};
        s.speechModelInstalled = [] { return false; };
        s.status = [](const ModelPackage&) { return ModelStore::Status::notInstalled(); };
        return new MeetingsStepModel(std::move(s), parent);
    };
    services.steps[Step::Connect] = [home](QObject* parent) -> QObject* {
        AIToolsCardModel::Services s;
        s.claude.fixedPaths = {home + QStringLiteral("/no-claude")};
        s.bridgePath = QStringLiteral("/usr/lib/tavrik/tavrik-mcp");
        s.localAPIEnabled = [] { return false; };
        s.setLocalAPIEnabled = [](bool) {};
        s.localAPIPort = [] { return 0; };
        s.runner = [](std::function<void()> job) { job(); };
        return new AIToolsCardModel(std::move(s), parent);
    };
    services.steps[Step::Ready] = [](QObject* parent) -> QObject* {
        ReadyStepModel::Services s;
        s.shortcut = [](const QString&) { return QStringLiteral("Alt+Shift+Space"); };
        s.screenRecordingGranted = [] { return true; };
        s.isRecordingEnabled = [] { return false; };
        s.setRecordingEnabled = [](bool) {};
        s.loginItemEnabled = [] { return false; };
        s.setLoginItemEnabled = [](bool) -> std::optional<QString> { return std::nullopt; };
        return new ReadyStepModel(std::move(s), parent);
    };
    return services;
}

// The window manager with the onboarding's root view, as the program
// registers it; a fresh one has no QML engine yet.
struct Onboarding {
    Onboarding()
    {
        windows.setRootView(WindowManager::Kind::onboarding,
                            {QStringLiteral("Tavrik.Onboarding"), QStringLiteral("OnboardingView"), [this] {
                                 model = new OnboardingViewModel(flow, fakeServices(home.path()));
                                 return QVariantMap{{QStringLiteral("model"), QVariant::fromValue<QObject*>(model)}};
                             }});
    }

    QQuickWindow* window() const { return windows.window(WindowManager::Kind::onboarding); }

    // Milliseconds from `act` to the next frame on screen (-1: none in 5 s).
    double nextFrame(const std::function<void()>& act)
    {
        QElapsedTimer timer;
        double painted = -1;
        QMetaObject::Connection frame;
        const auto watch = [&] {
            if (QQuickWindow* shown = window(); shown && !frame)
                frame = QObject::connect(shown, &QQuickWindow::frameSwapped, [&] {
                    if (painted < 0)
                        painted = double(timer.nsecsElapsed()) / 1e6;
                });
        };
        watch();
        timer.start();
        act();
        watch();
        while (painted < 0 && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QObject::disconnect(frame);
        return painted;
    }

    // The intervals between the frames of the slide after a step change,
    // until the transition's time has passed.
    std::vector<double> slideFrames()
    {
        std::vector<double> intervals;
        QElapsedTimer timer;
        timer.start();
        double last = 0;
        const auto frame = QObject::connect(window(), &QQuickWindow::frameSwapped, [&] {
            const double now = double(timer.nsecsElapsed()) / 1e6;
            intervals.push_back(now - last);
            last = now;
        });
        const int settle = DS::instance()->springDuration() + 50;
        while (timer.elapsed() < settle)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QObject::disconnect(frame);
        if (!intervals.empty())
            intervals.erase(intervals.begin()); // the first is the change's own frame
        return intervals;
    }

    QTemporaryDir home;
    OnboardingFlow flow;
    OnboardingViewModel* model = nullptr;
    WindowManager windows;
};

void BM_OpenedToPainted(benchmark::State& state)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        Onboarding onboarding;
        const double cpuBefore = threadCpuMs();
        const double ms = onboarding.nextFrame([&] { onboarding.windows.open(WindowManager::Kind::onboarding); });
        cpu.push_back(threadCpuMs() - cpuBefore);
        wall.push_back(ms);
        state.SetIterationTime(std::max(ms, 0.0) / 1000);
    }
    reportFrames(state, wall, cpu, 300);
}
BENCHMARK(BM_OpenedToPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The first frame of each new step.
void BM_StepChangeFirstFrame(benchmark::State& state)
{
    Onboarding onboarding;
    onboarding.nextFrame([&] { onboarding.windows.open(WindowManager::Kind::onboarding); });
    std::vector<double> wall;
    std::vector<double> cpu;
    bool forward = true;
    for (auto _ : state) {
        if (onboarding.flow.step() == Step::Ready)
            forward = false;
        else if (onboarding.flow.step() == Step::Permissions)
            forward = true;
        const double cpuBefore = threadCpuMs();
        const double ms = onboarding.nextFrame([&] { forward ? onboarding.model->advance() : onboarding.model->back(); });
        cpu.push_back(threadCpuMs() - cpuBefore);
        wall.push_back(ms);
        state.SetIterationTime(std::max(ms, 0.0) / 1000);
        onboarding.slideFrames();
    }
    reportFrames(state, wall, cpu, 16);
}
BENCHMARK(BM_StepChangeFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(24);

// Every later frame of the slide.
void BM_StepChangeSlideFrames(benchmark::State& state)
{
    Onboarding onboarding;
    onboarding.nextFrame([&] { onboarding.windows.open(WindowManager::Kind::onboarding); });
    onboarding.nextFrame([&] { onboarding.model->start(); });
    onboarding.slideFrames();
    std::vector<double> wall;
    bool forward = true;
    for (auto _ : state) {
        if (onboarding.flow.step() == Step::Ready)
            forward = false;
        else if (onboarding.flow.step() == Step::Permissions)
            forward = true;
        forward ? onboarding.model->advance() : onboarding.model->back();
        const std::vector<double> frames = onboarding.slideFrames();
        wall.insert(wall.end(), frames.begin(), frames.end());
        state.SetIterationTime(frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end()) / 1000);
    }
    reportFrames(state, wall, {}, 16);
}
BENCHMARK(BM_StepChangeSlideFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

} // namespace

int main(int argc, char** argv)
{
    const auto display = startQuickDisplay("bench_onboarding");
    QGuiApplication app(argc, argv);
    ds::registerBundledFonts();
    ds::useControlStyle();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
