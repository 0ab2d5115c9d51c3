// Custom tools and skills over the full-size encrypted store (a million
// captures; fewer with TAVRIK_BENCH_CAPTURES), with a model that answers at
// once so only Tavrik's own work is timed:
// - a custom tool's run up to the model's answer: search, memories, overview
//   and prompts (target <= 150 ms);
// - the skill builder over yesterday: the day's log, the prompt and the
//   record (target <= 300 ms);
// - "GET /v1/tools" with 200 tools and "GET /v1/skills" with 1,000 skills as
//   whole requests over loopback (target p95 <= 30 ms each).
// Figures are printed, never asserted.
#include "support/Loopback.h"
#include "support/Latency.h"
#include "support/StoreGenerator.h"

#include "api/LocalAPIConfig.h"
#include "api/LocalAPIServer.h"
#include "common/Clock.h"
#include "database/Database.h"
#include "database/SkillStore.h"
#include "models/LocalModel.h"
#include "models/Summarizer.h"
#include "platform/language/LanguageRecognizerCld2.h"
#include "skills/CustomToolRoutes.h"
#include "skills/CustomTools.h"
#include "skills/SkillBuilder.h"
#include "skills/SkillRoutes.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

constexpr int kPort = 37390;
constexpr int kTools = 200;
constexpr int kSkills = 1000;

Database& database()
{
    return *StoreGenerator::fullSizeDatabase();
}

// Just after the newest generated capture.
QDateTime storeNow()
{
    return StoreGenerator::after(StoreGenerator::fullSize());
}

void BM_CustomToolRun(benchmark::State& state)
{
    ManualClock clock(storeNow());
    auto recognizer = std::make_shared<LanguageRecognizerCld2>();
    customtools::RunServices services;
    services.clock = &clock;
    services.respond = [](const QString&, const QString&) { return std::optional<QString>(QStringLiteral("ok [1]")); };
    services.languageName = [recognizer](QStringView text) { return Summarizer::languageName(*recognizer, text); };
    services.locale = QLocale::c();
    services.timeZone = QTimeZone::utc();
    StoreGenerator generator(17);
    // Typed words, and an empty input (the newest captures of the window).
    const QStringList inputs = generator.typedQueries(44) + QStringList{QString()};
    const QList<CustomToolRecord>& tools = customtools::presets(); // 720, 168 and 6 hours
    std::vector<double> millis;
    qsizetype next = 0;
    std::size_t memories = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const customtools::ToolRun run = customtools::run(tools[next % tools.size()], inputs[next % inputs.size()], database(), services);
        millis.push_back(millisSince(start));
        memories += std::size_t(run.memories.size());
        ++next;
    }
    reportLatency(state, millis, 150);
    state.counters["memories_per_run"] = double(memories) / double(millis.size());
    state.counters["captures"] = double(StoreGenerator::fullSize().captures);
}
BENCHMARK(BM_CustomToolRun)->Iterations(90)->Unit(benchmark::kMillisecond);

// A model whose every answer is at once a decodable skill.
void instantModel(LocalModel& model)
{
    LocalModel::Backends backends;
    backends.cloudConfigured = [](ModelBackend) { return true; };
    backends.cloudComplete = [](ModelBackend, const QString&, const QString&, const QString&, bool) {
        return QStringLiteral(R"({"name": "Review the build", "description": "Checks the nightly build.", "whenToUse": "Mornings.", )"
                              R"("steps": ["Open the terminal", "Run the tests"], "apps": ["Terminal"], "pitfalls": []})");
    };
    backends.background = [](std::function<void()>) {};
    model.setBackends(backends);
    LocalModel::Choice choice;
    choice.backend = ModelBackend::openai;
    model.setChoice(choice);
}

void BM_SkillBuilderYesterday(benchmark::State& state)
{
    LocalModel model;
    instantModel(model);
    LanguageRecognizerCld2 recognizer;
    ManualClock clock(storeNow());
    SkillBuilder::Services services;
    services.model = &model;
    services.recognizer = &recognizer;
    services.clock = &clock;
    services.locale = QLocale::c();
    services.timeZone = QTimeZone::utc();
    const QDateTime today = storeNow().date().startOfDay(QTimeZone::utc());
    const QDateTime yesterday = today.addDays(-1);
    std::vector<double> millis;
    qsizetype steps = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::optional<SkillRecord> skill = SkillBuilder::build(database(), yesterday, today, services);
        millis.push_back(millisSince(start));
        steps += skill ? skill->body.count(QStringLiteral("\n")) : 0;
    }
    reportLatency(state, millis, 300);
    state.counters["body_lines"] = double(steps) / double(millis.size());
}
BENCHMARK(BM_SkillBuilderYesterday)->Iterations(30)->Unit(benchmark::kMillisecond);

// The local API over the full-size store, holding 200 tools and 1,000
// skills for as long as it runs; the rows go again at the end, and before a
// fill in case an interrupted run left them.
struct Server {
    QTemporaryDir dir;
    SecureBytes token = LocalAPIConfig::makeToken();
    EventBus bus;
    std::unique_ptr<LocalAPIServer> server;

    Server()
    {
        removeRows();
        fill();
        APIRouter::Providers providers;
        providers.database = [] { return StoreGenerator::fullSizeDatabase(); };
        auto router = std::make_shared<APIRouter>(token, providers);
        router->addRoute(CustomToolRoutes::route({}));
        router->addRoute(SkillRoutes::route());
        server = std::make_unique<LocalAPIServer>(router, dir.path(), bus);
        server->start(kPort);
    }
    ~Server()
    {
        server.reset();
        removeRows();
    }

    static void removeRows()
    {
        database().write([](Connection& w) {
            w.execute("DELETE FROM customTool");
            w.execute("DELETE FROM skill");
        });
    }

    // Tools of the three templates under names of their own, and skills of a
    // realistic length (about 900 characters of instructions each).
    static void fill()
    {
        const QDateTime now = storeNow();
        const QList<CustomToolRecord>& presets = customtools::presets();
        for (int i = 0; i < kTools; ++i) {
            CustomToolRecord tool = presets[i % presets.size()];
            tool.name += QStringLiteral(" %1").arg(i);
            tool.createdAt = now.addSecs(-3600 * (kTools - i));
            database().skills().saveCustomTool(tool);
        }
        for (int i = 0; i < kSkills; ++i) {
            SkillRecord skill;
            skill.name = QStringLiteral("Prepare the weekly report %1").arg(i);
            skill.description = QStringLiteral("Gathers the week's numbers from the sales sheet and writes the summary mail.");
            skill.body = QStringLiteral("## When to use\nEvery Friday afternoon, before the team call.\n\n## Steps\n");
            for (int step = 1; step <= 8; ++step)
                skill.body += QStringLiteral("%1. Open the sales sheet, filter week %2 and copy the totals row.\n").arg(step).arg(i % 52);
            skill.body += QStringLiteral("\n## Apps\n- LibreOffice Calc\n- Thunderbird\n");
            skill.apps = QStringLiteral("LibreOffice Calc, Thunderbird");
            skill.sourceStart = now.addDays(-(i % 30) - 1);
            skill.sourceEnd = skill.sourceStart.addSecs(5400);
            skill.createdAt = skill.updatedAt = now.addSecs(-60 * i);
            database().skills().saveSkill(skill);
        }
    }

    QByteArray get(const QByteArray& target) const
    {
        return "GET " + target + " HTTP/1.1\r\nAuthorization: Bearer "
            + QByteArray(reinterpret_cast<const char*>(token.data()), qsizetype(token.size())) + "\r\n\r\n";
    }
};

// Made on first use; gone before the application object.
std::unique_ptr<Server> g_server;

Server& server()
{
    if (!g_server)
        g_server = std::make_unique<Server>();
    return *g_server;
}

void listOverLoopback(benchmark::State& state, const QByteArray& target)
{
    Server& s = server();
    const QByteArray bytes = s.get(target);
    std::vector<double> millis;
    std::size_t replied = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        replied = request(bytes, s.server->port());
        millis.push_back(millisSince(start));
    }
    reportP95Latency(state, millis, 30);
    state.counters["reply_kb"] = double(replied) / 1024.0;
}

void BM_ToolsOverLoopback(benchmark::State& state)
{
    listOverLoopback(state, "/v1/tools");
}
BENCHMARK(BM_ToolsOverLoopback)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_SkillsOverLoopback(benchmark::State& state)
{
    listOverLoopback(state, "/v1/skills");
}
BENCHMARK(BM_SkillsOverLoopback)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    g_server.reset();
    ::benchmark::Shutdown();
    return 0;
}
