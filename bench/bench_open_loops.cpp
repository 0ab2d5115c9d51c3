// The Life page's open-loops tab over 1,000 commitments (500 promises, 100
// decisions, 400 requests in 60 wordings across meetings) kept in the
// timeline benchmark's store of thirty days of captures (1,296,000 rows;
// TAVRIK_BENCH_TIMELINE_CAPTURES for other sizes): one load of the three
// lists, their buckets, the request groups and the rows the view draws.
// Figures are printed (p50, p95) beside the target, never asserted.
// Target: 20 ms.
#include "StoreGenerator.h"

#include "database/Database.h"
#include "ui/pages/OpenLoopsModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace tavrik;
using namespace tavrik::bench;
using namespace Qt::Literals::StringLiterals;

namespace {

using SteadyClock = std::chrono::steady_clock;
using Kind = CommitmentRecord::Kind;

constexpr double kTargetMs = 20;
const char* const kMeetingPrefix = "Open loops bench ";

const StoreGenerator::Store& store()
{
    return StoreGenerator::monthLong();
}

std::shared_ptr<Database> database()
{
    static const std::shared_ptr<Database> db = std::make_shared<Database>(store().path, StoreGenerator::key());
    return db;
}

// Drops this benchmark's meetings and their commitments, so the shared store
// stays as generated.
void removeRows()
{
    database()->write([](Connection& writer) {
        const QString like = QString::fromLatin1(kMeetingPrefix) + u'%';
        writer.execute("DELETE FROM commitment WHERE meetingID IN (SELECT id FROM meeting WHERE title LIKE ?)", like);
        writer.execute("DELETE FROM meeting WHERE title LIKE ?", like);
    });
}

// Forty meetings over the last month, each with its share of the 1,000.
void addRows(const QDateTime& now)
{
    removeRows();
    database()->write([&](Connection& writer) {
        std::vector<std::int64_t> meetings;
        for (int i = 0; i < 40; ++i) {
            MeetingRecord meeting;
            meeting.title = QString::fromLatin1(kMeetingPrefix) + QString::number(i);
            meeting.startedAt = now.addSecs(-qint64(i) * 18 * 3600);
            insertRecord(writer, meeting);
            meetings.push_back(*meeting.id);
        }
        for (int i = 0; i < 1000; ++i) {
            CommitmentRecord r;
            const int meeting = i % 40;
            r.meetingID = meetings[std::size_t(meeting)];
            r.meetingTitle = i % 7 == 0 ? QString() : u"Customer call %1"_s.arg(meeting % 12);
            r.madeAt = now.addSecs(-qint64(meeting) * 18 * 3600);
            if (i < 500) {
                r.kind = Kind::promise;
                r.text = u"Follow up on item %1 with the team"_s.arg(i);
                if (i % 3 != 0)
                    r.dueAt = now.addSecs(qint64(i % 20 - 5) * 86'400);
                if (i % 5 == 0)
                    r.owner = u"Person %1"_s.arg(i % 9);
                r.isDone = i % 11 == 0;
            } else if (i < 600) {
                r.kind = Kind::decision;
                r.text = u"We decided on option %1"_s.arg(i);
            } else {
                r.kind = Kind::request;
                r.text = (i % 2 ? u"Please add feature %1"_s : u"We need to add feature %1!"_s).arg(i % 60);
            }
            insertRecord(writer, r);
        }
    });
}

void BM_OpenLoopsLoadAndGroup(benchmark::State& state)
{
    ManualClock clock(StoreGenerator::after(store()));
    addRows(clock.now());
    OpenLoopsModel::Services services;
    services.database = [] { return database(); };
    services.clock = &clock;
    services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    services.timeZone = QTimeZone("Europe/Istanbul");
    services.background = [](std::function<void()> work) { work(); };
    OpenLoopsModel model(services);
    bool landed = false;
    QObject::connect(&model, &OpenLoopsModel::loaded, [&] { landed = true; });
    model.setShowDone(true); // every promise

    std::vector<double> ms;
    qsizetype rows = 0;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        landed = false;
        model.load();
        while (!landed)
            QCoreApplication::processEvents();
        rows = model.bucketList().size() + model.requestRowList().size() + model.decisionRowList().size();
        const double elapsed = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
        state.SetIterationTime(elapsed / 1000.0);
        ms.push_back(elapsed);
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, std::size_t(q * double(ms.size())))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["target_ms"] = kTargetMs;
    state.counters["groups"] = double(model.requestGroups().size());
    state.counters["rows"] = double(rows);
    std::printf("open loops over %zu commitments with grouping: p50 %.2f ms, p95 %.2f ms (target %.0f ms)\n",
                model.promises().size() + model.decisions().size() + model.requests().size(), at(0.50), at(0.95), kTargetMs);
    removeRows();
}

} // namespace

BENCHMARK(BM_OpenLoopsLoadAndGroup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    database(); // generate, open and migrate outside any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
