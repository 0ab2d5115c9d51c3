// The home window's reads: the sidebar's refresh over 2,000 agent runs (main
// thread, target 10 ms), the brain page's load of every artifact kind (main
// thread, target 30 ms), and the day strip's slots over the full-size store
// (off the main thread, target 50 ms), inline Markdown of long texts, and
// the brain page: its load's main-thread part and the first screen of rows
// (target 30 ms) and one keystroke of its search (target 5 ms).
// Figures are printed, never asserted.
#include "StoreGenerator.h"

#include "common/Calendar.h"
#include "common/Clock.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/ErrorStore.h"
#include "database/HistoryStore.h"
#include "database/MeetingStore.h"
#include "database/SkillStore.h"
#include "database/WorkflowStore.h"
#include "ui/home/BrainItems.h"
#include "ui/home/BrainPageModel.h"
#include "ui/home/HomeModel.h"
#include "ui/home/InlineMarkdown.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>

using namespace tavrik;
using namespace tavrik::bench;

namespace {

const QDateTime kNow = QDateTime(QDate(2026, 3, 30), QTime(12, 0), QTimeZone::utc());

void report(benchmark::State& state, std::vector<double> ms, double target)
{
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    if (target > 0)
        state.counters["target_ms"] = target;
}

// 70 agents of 30 runs each (a store keeps 30 per agent), six questions.
std::shared_ptr<Database> sidebarStore(const QTemporaryDir& dir)
{
    auto database = std::make_shared<Database>(dir.filePath(QStringLiteral("tavrik.sqlite")), StoreGenerator::key());
    ManualClock clock(kNow.addDays(-1));
    for (int q = 0; q < 6; ++q)
        database->history().recordAsk(QStringLiteral("Question %1").arg(q), QStringLiteral("Answer"), clock);
    for (int a = 0; a < 70; ++a) {
        WorkflowRecord agent;
        agent.name = QStringLiteral("Agent %1").arg(a);
        agent.createdAt = kNow.addDays(-60).addSecs(a);
        agent = database->workflows().saveWorkflow(agent);
        for (int r = 0; r < 30; ++r) {
            WorkflowRun run;
            run.workflowID = *agent.id;
            run.ranAt = kNow.addSecs(-3600 * (r * 70 + a));
            run.periodStart = run.ranAt.addSecs(-3600);
            run.periodEnd = run.ranAt;
            run.output = QStringLiteral("A run's output, a paragraph or two of text.");
            run.trigger = QStringLiteral("schedule");
            database->workflows().recordWorkflowRun(run);
        }
    }
    return database;
}

void BM_SidebarRefresh(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::shared_ptr<Database> database = sidebarStore(dir);
    ManualClock clock(kNow);
    HomeModel::Services services;
    services.database = [database] { return database; };
    services.clock = &clock;
    services.background = [](std::function<void()>) {}; // the recorded time is not part of it
    HomeModel model(std::move(services));
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        model.refresh();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    report(state, ms, 10);
    state.counters["agents"] = double(model.agents().size());
}
BENCHMARK(BM_SidebarRefresh)->Iterations(50)->Unit(benchmark::kMillisecond);

// 120 digests, 300 runs, 200 summarised meetings, 300 errors, 1,000 skills,
// 500 notes.
std::shared_ptr<Database> brainStore(const QTemporaryDir& dir)
{
    auto database = std::make_shared<Database>(dir.filePath(QStringLiteral("tavrik.sqlite")), StoreGenerator::key());
    ManualClock clock(kNow.addDays(-200));
    const QString paragraph = QStringLiteral("A **summary** with *some* marks and a [link](https://example.com). ").repeated(8);
    for (int d = 0; d < 120; ++d) {
        DigestRecord digest;
        digest.day = kNow.addDays(-d - 1);
        digest.headline = QStringLiteral("Day %1").arg(d);
        digest.summary = paragraph;
        digest.highlights = QStringLiteral("one\ntwo\nthree");
        digest.generatedAt = digest.day.addSecs(20 * 3600);
        database->history().saveDigest(digest);
    }
    for (int a = 0; a < 10; ++a) {
        WorkflowRecord agent;
        agent.name = QStringLiteral("Agent %1").arg(a);
        agent.createdAt = kNow.addDays(-90);
        agent = database->workflows().saveWorkflow(agent);
        for (int r = 0; r < 30; ++r) {
            WorkflowRun run;
            run.workflowID = *agent.id;
            run.ranAt = kNow.addSecs(-3600 * (r * 10 + a));
            run.periodStart = run.ranAt.addSecs(-3600);
            run.periodEnd = run.ranAt;
            run.output = paragraph;
            run.trigger = QStringLiteral("Schedule");
            database->workflows().recordWorkflowRun(run);
        }
    }
    for (int m = 0; m < 200; ++m) {
        const QDateTime started = kNow.addSecs(-7200 * (m + 1));
        const std::int64_t id = database->meetings().insertMeeting(started, QStringLiteral("en-US"));
        database->write([&](Connection& writer) {
            writer.execute("UPDATE meeting SET title = ?, endedAt = ?, summary = ?, decisions = ?, actionItems = ? WHERE id = ?",
                           QStringLiteral("Meeting %1").arg(m), started.addSecs(1800), paragraph, QStringLiteral("Ship it"),
                           QStringLiteral("Write the notes"), id);
        });
    }
    for (int e = 0; e < 300; ++e)
        database->errors().recordError(QStringLiteral("sig-%1").arg(e), QStringLiteral("TypeError: x is undefined (%1)").arg(e),
                                       QStringLiteral("firefox"), QStringLiteral("Firefox"), kNow.addSecs(-60 * e), e + 1);
    for (int s = 0; s < 1000; ++s) {
        SkillRecord skill;
        skill.name = QStringLiteral("Skill %1").arg(s);
        skill.description = QStringLiteral("How to do thing %1").arg(s);
        skill.body = paragraph;
        skill.createdAt = skill.updatedAt = skill.sourceStart = skill.sourceEnd = kNow.addSecs(-300 * s);
        database->skills().saveSkill(skill);
    }
    QStringList notes;
    for (int n = 0; n < 500; ++n)
        notes.append(QStringLiteral("The user prefers thing %1").arg(n));
    database->history().addProfileNote(notes, QStringLiteral("chat"), clock);
    return database;
}

void BM_BrainLoad(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::shared_ptr<Database> database = brainStore(dir);
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    std::vector<double> ms;
    qsizetype items = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const BrainContent content = loadBrainContent(*database, locale, QTimeZone::utc());
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        items = content.items.size();
    }
    report(state, ms, 30);
    state.counters["items"] = double(items);
}
BENCHMARK(BM_BrainLoad)->Iterations(30)->Unit(benchmark::kMillisecond);

// The rows a first screen shows.
void readRows(BrainPageModel& model, int count)
{
    BrainRowsModel* rows = model.rows();
    for (int row = 0; row < std::min(count, rows->rowCount()); ++row) {
        for (int role = BrainRowsModel::TitleRole; role <= BrainRowsModel::BadgeRole; ++role)
            benchmark::DoNotOptimize(rows->index(row).data(role));
    }
}

BrainPageModel::Services brainServices(const std::shared_ptr<Database>& database, ManualClock& clock)
{
    BrainPageModel::Services services;
    services.database = [database] { return database; };
    services.clock = &clock;
    services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    services.timeZone = QTimeZone::utc();
    services.background = [](std::function<void()> work) { work(); };
    return services;
}

// The read runs off the main thread; what the main thread does is taking
// the lists, filtering them for the tab and describing the first 20 rows.
void BM_BrainPageApply(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::shared_ptr<Database> database = brainStore(dir);
    ManualClock clock(kNow);
    BrainPageModel model(brainServices(database, clock));
    const BrainContent content = loadBrainContent(*database, model.services().locale, QTimeZone::utc());
    std::vector<double> ms;
    for (auto _ : state) {
        BrainContent copy = content;
        QElapsedTimer timer;
        timer.start();
        model.apply(std::move(copy));
        readRows(model, 20);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    report(state, ms, 30);
    state.counters["items"] = double(model.itemCount());
}
BENCHMARK(BM_BrainPageApply)->Iterations(30)->Unit(benchmark::kMillisecond);

// Typing "summary thing" into the search of each tab, one character at a
// time, over the full lists.
void BM_BrainPageKeystroke(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::shared_ptr<Database> database = brainStore(dir);
    ManualClock clock(kNow);
    BrainPageModel model(brainServices(database, clock));
    model.apply(loadBrainContent(*database, model.services().locale, QTimeZone::utc()));
    const QString typed = QStringLiteral("summary thing");
    std::vector<double> ms;
    for (auto _ : state) {
        for (BrainPageModel::Tab tab : {BrainPageModel::Artifacts, BrainPageModel::Memories, BrainPageModel::Errors}) {
            model.setQuery(QString());
            model.setTab(tab);
            for (qsizetype length = 1; length <= typed.size(); ++length) {
                QElapsedTimer timer;
                timer.start();
                model.setQuery(typed.left(length));
                readRows(model, 20);
                ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
        }
    }
    report(state, ms, 5);
}
BENCHMARK(BM_BrainPageKeystroke)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_DaySlots(benchmark::State& state)
{
    const std::shared_ptr<Database> database = StoreGenerator::fullSizeDatabase();
    // Late on the day of the newest capture: a full day of slots.
    const QDateTime newest = StoreGenerator::after(StoreGenerator::fullSize());
    ManualClock clock(newest);
    const Calendar calendar{QTimeZone::utc(), Qt::Monday};
    std::vector<double> ms;
    qsizetype bars = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const DaySlots loaded = loadDaySlots(*database, clock, calendar);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        bars = loaded.activity.size();
    }
    report(state, ms, 50);
    state.counters["slots"] = double(bars);
    state.counters["captures"] = double(StoreGenerator::fullSize().captures);
}
BENCHMARK(BM_DaySlots)->Iterations(30)->Unit(benchmark::kMillisecond);

// Screen text can be long and full of marks: 120,000 characters of openers
// followed by as many closers, 40,000 brackets, and 120,000 characters of
// ordinary marked-up text.
void BM_InlineMarkdown(benchmark::State& state)
{
    const QString texts[] = {
        QStringLiteral("*a ").repeated(20000) + QStringLiteral("b* ").repeated(20000),
        QString(20000, u'[') + QString(20000, u']'),
        QStringLiteral("**Decisions** and a [link](https://example.com) with `code` ").repeated(2000),
    };
    std::vector<double> ms;
    qsizetype characters = 0;
    for (auto _ : state) {
        for (const QString& text : texts) {
            QElapsedTimer timer;
            timer.start();
            benchmark::DoNotOptimize(inlineMarkdown(text));
            ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            characters = std::max(characters, text.size());
        }
    }
    report(state, ms, 0);
    state.counters["characters"] = double(characters);
}
BENCHMARK(BM_InlineMarkdown)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
