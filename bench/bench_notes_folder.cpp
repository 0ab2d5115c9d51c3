// The notes folder's sync at its limits: 365 digests and 500 summarised
// meetings of 1,000 transcript lines each, first into an empty folder (every
// note written) and then again into the filled one (every note read and
// found unchanged). The store is built once per run in a temporary folder.
// Target: at most 3 s per pass. Figures are printed, never asserted.
#include "Latency.h"

#include "connectors/MarkdownVault.h"
#include "database/Database.h"
#include "database/RecordIO.h"
#include "database/Records.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <openssl/rand.h>

#include <memory>
#include <random>

using namespace tavrik;

namespace {

constexpr int kDigests = 365;
constexpr int kMeetings = 500;
constexpr int kLinesPerMeeting = 1000;
constexpr double kTargetMs = 3000;

const QStringList kWords = {
    QStringLiteral("budget"), QStringLiteral("launch"), QStringLiteral("customer"), QStringLiteral("we"),     QStringLiteral("should"),
    QStringLiteral("the"),    QStringLiteral("team"),   QStringLiteral("next"),     QStringLiteral("week"),   QStringLiteral("numbers"),
    QStringLiteral("call"),   QStringLiteral("think"),  QStringLiteral("support"),  QStringLiteral("design"), QStringLiteral("release"),
};

struct Store {
    QTemporaryDir dir;
    std::unique_ptr<Database> db;

    Store()
    {
        SecureBytes key(32);
        RAND_bytes(key.data(), int(key.size()));
        db = std::make_unique<Database>(dir.filePath(QStringLiteral("tavrik.sqlite")), key);
        std::mt19937_64 rng(7);
        const auto sentence = [&](int count) {
            QStringList words;
            for (int w = 0; w < count; ++w)
                words << kWords[int(rng() % kWords.size())];
            return words.join(u' ');
        };
        const QDate today = QDate::currentDate();
        db->write([&](Connection& writer) {
            for (int d = 0; d < kDigests; ++d) {
                DigestRecord digest;
                digest.day = today.addDays(-d).startOfDay();
                digest.headline = sentence(6);
                digest.summary = sentence(80);
                digest.highlights = sentence(8) + u'\n' + sentence(8) + u'\n' + sentence(8);
                digest.generatedAt = digest.day.addSecs(23 * 3600);
                insertRecord(writer, digest);
            }
            const QDateTime first = QDateTime::currentDateTimeUtc().addDays(-kMeetings);
            for (int m = 0; m < kMeetings; ++m) {
                MeetingRecord meeting;
                meeting.startedAt = first.addDays(m);
                meeting.endedAt = meeting.startedAt.addSecs(kLinesPerMeeting * 4);
                meeting.title = QStringLiteral("Weekly: plan %1").arg(m);
                meeting.summary = sentence(120);
                meeting.decisions = sentence(8) + u'\n' + sentence(8);
                meeting.actionItems = sentence(6) + u'\n' + sentence(6) + u'\n' + sentence(6);
                meeting.speakerNames = QStringLiteral("{\"others-1\":\"Maria\"}");
                insertRecord(writer, meeting);
                for (int l = 0; l < kLinesPerMeeting; ++l) {
                    TranscriptSegment line;
                    line.meetingID = *meeting.id;
                    line.at = meeting.startedAt.addSecs(l * 4);
                    line.endAt = line.at.addSecs(3);
                    line.speaker = l % 3 == 0 ? QStringLiteral("you") : QStringLiteral("others-%1").arg(l % 3);
                    line.text = sentence(12);
                    insertRecord(writer, line);
                }
            }
        });
    }
};

Store& store()
{
    static Store s;
    return s;
}

void report(benchmark::State& state, const std::vector<double>& ms, const markdownvault::Outcome& outcome)
{
    bench::reportLatency(state, ms, kTargetMs);
    state.counters["written"] = double(outcome.written);
    state.counters["unchanged"] = double(outcome.unchanged);
    state.counters["failed"] = double(outcome.failed);
}

// Every note written into an empty folder.
void BM_NotesFolderFirstPass(benchmark::State& state)
{
    Store& s = store();
    std::vector<double> ms;
    markdownvault::Outcome outcome;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir notes;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        outcome = markdownvault::syncAll(*s.db, notes.path());
        ms.push_back(bench::millisSince(start));
        state.PauseTiming();
        notes.remove();
        state.ResumeTiming();
    }
    report(state, ms, outcome);
}
BENCHMARK(BM_NotesFolderFirstPass)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every note read back and found unchanged.
void BM_NotesFolderUnchangedPass(benchmark::State& state)
{
    Store& s = store();
    QTemporaryDir notes;
    markdownvault::syncAll(*s.db, notes.path());
    std::vector<double> ms;
    markdownvault::Outcome outcome;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        outcome = markdownvault::syncAll(*s.db, notes.path());
        ms.push_back(bench::millisSince(start));
    }
    report(state, ms, outcome);
}
BENCHMARK(BM_NotesFolderUnchangedPass)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
