// Answers over the full-size encrypted store (a million captures; fewer with
// TAVRIK_BENCH_CAPTURES): the time to build the answer prompt for a question
// before the model is asked, and a batch of half-hour blocks with a model that
// answers at once. Target: the prompt within 150 ms. Also the ranked word
// search of a question about one day of the month-long store (1,296,000
// captures): its first day, a middle one and yesterday, p95 at most 300 ms
// whichever day it is. Figures are printed, never asserted.
#include "StoreGenerator.h"

#include "common/Calendar.h"
#include "common/Clock.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "insights/AskEngine.h"
#include "insights/LibraryWriter.h"
#include "models/LocalModel.h"
#include "platform/language/LanguageRecognizer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

// Just after the newest generated capture.
QDateTime storeNow()
{
    return StoreGenerator::after(StoreGenerator::fullSize());
}

// A model that answers at once, so only Tavrik's own work is timed.
void instantModel(LocalModel& model, ModelBackend backend)
{
    LocalModel::Backends backends;
    backends.cloudConfigured = [](ModelBackend) { return true; };
    backends.cloudComplete = [](ModelBackend, const QString&, const QString&, const QString&, bool) { return QStringLiteral("ok [1]"); };
    backends.installed = [](ModelPackage::Kind kind) -> std::optional<InstalledModel> {
        return InstalledModel{ModelPackage::forKind(kind), QStringLiteral("/models/chat.gguf")};
    };
    backends.generate = [](const QString&, const QString&, const QString&, const std::optional<QString>&, int, float) {
        return std::optional<QString>(QStringLiteral(R"({"title": "Edit the config", "summary": "Worked on it."})"));
    };
    backends.background = [](std::function<void()>) {};
    model.setBackends(backends);
    LocalModel::Choice choice;
    choice.backend = backend;
    model.setChoice(choice);
}

void BM_AnswerPrompt(benchmark::State& state)
{
    LocalModel model;
    instantModel(model, ModelBackend::openai);
    LanguageRecognizerFake recognizer;
    ManualClock clock(storeNow());
    Calendar calendar{QTimeZone::utc(), Qt::Monday};
    StoreGenerator generator(7);
    const QStringList questions = generator.typedQueries(64) + QStringList{QStringLiteral("what did I do yesterday?")};
    const AskEngine::Services services{model, recognizer, nullptr, {}, clock, calendar, QLocale::c()};
    std::vector<double> ms;
    qsizetype next = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const AskEngine::Outcome outcome =
            AskEngine::ask(questions[next++ % questions.size()], std::nullopt, {}, *StoreGenerator::fullSizeDatabase(), {}, services);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(outcome.hits.size());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    state.counters["target_ms"] = 150;
    state.counters["captures"] = double(StoreGenerator::fullSize().captures);
}
BENCHMARK(BM_AnswerPrompt)->Iterations(65)->Unit(benchmark::kMillisecond);

// The ranked word search an answer runs for a question about one whole day
// (UTC) of the month-long store, with the answer's hit count.
void BM_QuestionAboutADay(benchmark::State& state)
{
    static const std::shared_ptr<Database> database = std::make_shared<Database>(StoreGenerator::monthLong().path, StoreGenerator::key());
    const QDate newest = StoreGenerator::after(StoreGenerator::monthLong()).date();
    const QDate first(2025, 1, 1);
    const QDate day = state.range(0) == 0 ? first : state.range(0) == 1 ? first.addDays(first.daysTo(newest) / 2) : newest.addDays(-1);
    const QDateTime from(day, QTime(0, 0), QTimeZone::utc());
    const QDateTime to = from.addSecs(24 * 60 * 60 - 1);
    StoreGenerator generator(7);
    const QStringList questions = generator.typedQueries(64);
    std::vector<double> ms;
    qsizetype next = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<SearchHit> found = database->captures().searchCapturesRanked(questions[next++ % questions.size()], from, to, 8);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        hits += std::size_t(found.size());
    }
    std::sort(ms.begin(), ms.end());
    state.SetLabel(state.range(0) == 0 ? "first day" : state.range(0) == 1 ? "middle day" : "yesterday");
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    state.counters["target_p95_ms"] = 300;
    state.counters["hits_per_question"] = double(hits) / double(ms.size());
}
BENCHMARK(BM_QuestionAboutADay)->DenseRange(0, 2)->Iterations(64)->Unit(benchmark::kMillisecond);

void BM_DayOfBlocks(benchmark::State& state)
{
    LocalModel model;
    instantModel(model, ModelBackend::builtIn);
    ManualClock clock(storeNow());
    LibraryWriter writer(StoreGenerator::fullSizeDatabase(), model, clock, {});
    int written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        StoreGenerator::fullSizeDatabase()->write([](Connection& w) { w.execute("DELETE FROM activityBlock"); });
        state.ResumeTiming();
        writer.writeRecent(48);
        state.PauseTiming();
        written = int(StoreGenerator::fullSizeDatabase()->library().activityBlocks(storeNow().addDays(-3), storeNow()).size());
        state.ResumeTiming();
    }
    state.counters["blocks"] = written;
}
BENCHMARK(BM_DayOfBlocks)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
