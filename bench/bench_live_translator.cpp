// The live side panel's once-a-second poll when a meeting already holds
// 5,000 transcript lines: what the main thread spends once the read (off it)
// hands back its rows: keeping the latest 60 lines and choosing the first
// translation batch (a language check per kept line). The read itself is
// reported apart, as it runs off the main thread. Target: at most 2 ms on
// the main thread.
#include "common/Clock.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "database/Records.h"
#include "models/LocalModel.h"
#include "speech/translate/LiveTranslator.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <openssl/rand.h>

#include <chrono>
#include <deque>

using namespace tavrik;

namespace {

constexpr int kLines = 5000;

const QStringList kSentences = {
    QStringLiteral("We should move the launch to Friday so the support team is ready."),
    QStringLiteral("Can you send me the figures from the last quarter before the call?"),
    QStringLiteral("Bence bütçeyi önümüzdeki hafta yeniden gözden geçirmeliyiz."),
    QStringLiteral("I think the harbour project needs two more engineers."),
};

struct Store {
    QTemporaryDir dir;
    std::shared_ptr<Database> db;
    std::int64_t meeting = 0;

    Store()
    {
        SecureBytes key(32);
        RAND_bytes(key.data(), int(key.size()));
        db = std::make_shared<Database>(dir.filePath(QStringLiteral("tavrik.sqlite")), key);
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1'733'405'400, Qt::UTC);
        meeting = db->meetings().insertMeeting(start, QStringLiteral("en-US"));
        for (int i = 0; i < kLines; ++i) {
            TranscriptSegment line;
            line.meetingID = meeting;
            line.at = start.addSecs(i);
            line.endAt = line.at.addSecs(1);
            line.speaker = i % 2 ? QStringLiteral("you") : QStringLiteral("others-1");
            line.text = kSentences[i % kSentences.size()];
            db->meetings().insertTranscriptSegment(line);
        }
    }
};

void BM_Poll(benchmark::State& state)
{
    static Store store;
    LocalModel model;
    LocalModel::Backends backends;
    backends.cloudConfigured = [](ModelBackend) { return true; };
    backends.cloudComplete = [](ModelBackend, const QString&, const QString&, const QString&, bool) { return QString(); };
    backends.background = [](std::function<void()>) {};
    model.setBackends(backends);
    LocalModel::Choice choice;
    choice.backend = ModelBackend::anthropic;
    model.setChoice(choice);
    ManualClock clock;

    double readMs = 0;
    double mainMs = 0;
    for (auto _ : state) {
        std::deque<std::function<void()>> jobs;
        LiveTranslator::Services services;
        services.database = [] { return store.db; };
        services.model = &model;
        services.clock = &clock;
        services.background = [&jobs](std::function<void()> work) { jobs.push_back(std::move(work)); };
        LiveTranslator live(std::move(services));
        live.setLanguage(QStringLiteral("de"));

        const auto t0 = std::chrono::steady_clock::now();
        live.begin(store.meeting); // queues the read of every row
        const auto t1 = std::chrono::steady_clock::now();
        jobs.front()(); // the read, off the main thread in the application
        jobs.pop_front();
        const auto t2 = std::chrono::steady_clock::now();
        QCoreApplication::sendPostedEvents(); // the rows come back: lines kept, first batch chosen
        const auto t3 = std::chrono::steady_clock::now();
        if (live.lines().size() != LiveTranslator::kMaxLines || jobs.size() != 1) {
            state.SkipWithError("the poll did not keep 60 lines and send one batch");
            break;
        }
        readMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        mainMs += std::chrono::duration<double, std::milli>((t1 - t0) + (t3 - t2)).count();
        state.SetIterationTime(std::chrono::duration<double>((t1 - t0) + (t3 - t2)).count());
    }
    const double n = double(state.iterations());
    state.counters["main_ms"] = mainMs / n;
    state.counters["read_ms_off_main"] = readMs / n;
    state.counters["target_main_ms"] = 2.0;
}
BENCHMARK(BM_Poll)->Name("poll/5000_lines")->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
