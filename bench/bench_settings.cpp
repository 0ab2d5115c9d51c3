// The settings window's sidebar search: one keystroke narrows the ten pages
// (target 50 µs), typed a letter at a time.
#include "ui/settings/SettingsTab.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>

namespace {

void BM_VisibleGroupsPerKey(benchmark::State& state)
{
    const QString typed = QStringLiteral("backup restore");
    qsizetype length = 0;
    qsizetype groups = 0;
    for (auto _ : state) {
        length = length % typed.size() + 1;
        const QList<tavrik::SettingsGroup> shown = tavrik::visibleGroups(typed.left(length));
        groups += shown.size();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["target_us"] = 50;
    benchmark::DoNotOptimize(groups);
}
BENCHMARK(BM_VisibleGroupsPerKey)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
