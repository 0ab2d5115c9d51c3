// The skills market page's main-thread work over the full-size store (a
// million captures; fewer with TAVRIK_BENCH_CAPTURES):
// - a refresh: the 30 existence tests of the catalogue in both tools' folders
//   (half of the skills installed) and the own skills read from the store
//   (target <= 20 ms);
// - filtering as the user types, one keystroke at a time (target <= 2 ms).
// The registration check runs off the main thread and is left out.
// Figures are printed, never asserted.
#include "support/Latency.h"
#include "support/StoreGenerator.h"

#include "database/Database.h"
#include "skills/SkillsMarket.h"
#include "ui/skills/SkillsMarketPageModel.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

// A page over the full-size store and a home folder where every other
// catalogue skill is installed in Claude Code.
struct Page {
    QTemporaryDir home;
    std::unique_ptr<SkillsMarketPageModel> model;

    Page()
    {
        const QList<skillsmarket::MarketSkill>& catalogue = skillsmarket::catalogue();
        const QString claude = skillsmarket::skillsFolder(skillsmarket::Target::claude, home.filePath(QStringLiteral(".claude/skills")));
        for (qsizetype i = 0; i < catalogue.size(); i += 2)
            skillsmarket::install(catalogue[i], skillsmarket::Target::claude, claude);
        SkillsMarketPageModel::Services services;
        services.database = [] { return StoreGenerator::fullSizeDatabase(); };
        services.homePath = home.path();
        services.background = [](std::function<void()>) {};
        services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        model = std::make_unique<SkillsMarketPageModel>(std::move(services));
    }
};

void BM_MarketRefresh(benchmark::State& state)
{
    Page page;
    std::vector<double> millis;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        page.model->refresh();
        millis.push_back(millisSince(start));
    }
    reportLatency(state, millis, 20);
}
BENCHMARK(BM_MarketRefresh)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_MarketFilterPerKeystroke(benchmark::State& state)
{
    Page page;
    page.model->refresh();
    const QStringList typed{QStringLiteral("meeting prep"), QStringLiteral("screen"), QStringLiteral("/docs"), QStringLiteral("Ünïcode")};
    std::vector<double> millis;
    qsizetype word = 0;
    for (auto _ : state) {
        const QString& text = typed[word++ % typed.size()];
        for (qsizetype length = 1; length <= text.size(); ++length) {
            const auto start = std::chrono::steady_clock::now();
            page.model->setQuery(text.left(length));
            millis.push_back(millisSince(start));
        }
        page.model->setQuery(QString());
    }
    reportLatency(state, millis, 2);
}
BENCHMARK(BM_MarketFilterPerKeystroke)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
