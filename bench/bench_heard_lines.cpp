// The read behind the page of everything heard: heardLines with the page's
// limit of 600 over a store of 2,000 meetings and 300,000 transcript lines
// (one meeting every four hours, 150 lines each, over about eleven months),
// once per filter set: who (all, you, others) by period (today, 7 days, all
// dates), without words, then with a frequent word, a rarer one and a word
// no line holds (every line of the period is read). The store
// is built once per run in a temporary folder. Target: at most 60 ms at the
// 95th percentile without words; the word searches are reported. Figures are
// printed, never asserted.
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "database/RecordIO.h"
#include "database/Records.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

using namespace tavrik;

namespace {

constexpr int kMeetings = 2000;
constexpr int kLinesPerMeeting = 150;
constexpr std::int64_t kSecondsBetweenMeetings = 4 * 3600;
constexpr std::int64_t kLimit = 600;

const QStringList kWords = {
    QStringLiteral("budget"),   QStringLiteral("launch"),  QStringLiteral("customer"), QStringLiteral("we"),    QStringLiteral("should"),
    QStringLiteral("the"),      QStringLiteral("team"),    QStringLiteral("next"),     QStringLiteral("week"),  QStringLiteral("numbers"),
    QStringLiteral("call"),     QStringLiteral("think"),   QStringLiteral("support"),  QStringLiteral("move"),  QStringLiteral("design"),
    QStringLiteral("friday"),   QStringLiteral("release"), QStringLiteral("review"),   QStringLiteral("plan"),  QStringLiteral("quarter"),
    QStringLiteral("harbour"),  QStringLiteral("figures"), QStringLiteral("contract"), QStringLiteral("price"), QStringLiteral("hiring"),
};

struct Store {
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
    QDateTime newest; // just after the last line

    Store()
    {
        SecureBytes key(32);
        RAND_bytes(key.data(), int(key.size()));
        db = std::make_unique<Database>(dir.filePath(QStringLiteral("tavrik.sqlite")), key);
        std::mt19937_64 rng(42);
        // Zipf-like: early words are far more frequent than late ones.
        std::vector<double> weights;
        for (int i = 0; i < kWords.size(); ++i)
            weights.push_back(1.0 / double(i + 1));
        std::discrete_distribution<int> word(weights.begin(), weights.end());
        const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(-(kMeetings - 1) * kSecondsBetweenMeetings - 3600);
        db->write([&](Connection& writer) {
            for (int m = 0; m < kMeetings; ++m) {
                MeetingRecord meeting;
                meeting.startedAt = first.addSecs(m * kSecondsBetweenMeetings);
                meeting.endedAt = meeting.startedAt.addSecs(kLinesPerMeeting * 6);
                meeting.title = QStringLiteral("Meeting %1").arg(m);
                if (m % 3 == 0)
                    meeting.speakerNames = QStringLiteral("{\"others-1\":\"Maria\"}");
                insertRecord(writer, meeting);
                for (int l = 0; l < kLinesPerMeeting; ++l) {
                    TranscriptSegment line;
                    line.meetingID = *meeting.id;
                    line.at = meeting.startedAt.addSecs(l * 6);
                    line.endAt = line.at.addSecs(5);
                    const int who = int(rng() % 4);
                    line.speaker = who == 0 ? QStringLiteral("you") : who == 1 ? QStringLiteral("others") : QStringLiteral("others-%1").arg(who - 1);
                    QStringList words;
                    const int count = 6 + int(rng() % 14);
                    for (int w = 0; w < count; ++w)
                        words << kWords[word(rng)];
                    line.text = words.join(u' ');
                    insertRecord(writer, line);
                }
            }
        });
        newest = first.addSecs((kMeetings - 1) * kSecondsBetweenMeetings + kLinesPerMeeting * 6);
    }
};

Store& store()
{
    static Store s;
    return s;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

// range(0): who (0 all, 1 you, 2 others); range(1): period (0 today, 1 week,
// 2 all); range(2): words (0 none, 1 frequent, 2 rarer, 3 absent).
void BM_HeardLines(benchmark::State& state)
{
    Store& s = store();
    std::optional<QString> speaker;
    if (state.range(0) == 1)
        speaker = QStringLiteral("you");
    else if (state.range(0) == 2)
        speaker = QStringLiteral("others");
    std::optional<QDateTime> since;
    if (state.range(1) == 0)
        since = s.newest.addSecs(-12 * 3600);
    else if (state.range(1) == 1)
        since = s.newest.addDays(-7);
    const QString words[] = {QString(), QStringLiteral("budget"), QStringLiteral("hiring"), QStringLiteral("zeppelin")};
    const QString& matching = words[state.range(2)];

    std::vector<double> ms;
    std::size_t lines = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        lines = std::size_t(s.db->meetings().heardLines(since, speaker, matching, kLimit).size());
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p95_ms"] = percentile(ms, 0.95);
    state.counters["lines"] = double(lines);
    if (state.range(2) == 0)
        state.counters["target_p95_ms"] = 60;
}
BENCHMARK(BM_HeardLines)
    ->ArgNames({"who", "period", "words"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace

BENCHMARK_MAIN();
