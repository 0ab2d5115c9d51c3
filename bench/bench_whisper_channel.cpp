// What the built-in engine's transcription channel itself costs, with an
// engine that answers at once:
//
//   chunk:          time per live chunk of 8.5 s of speech fed in 85
//                   buffers of 0.1 s: converting, level tracking, the pause
//                   search, cutting and committing three segments (target at
//                   most 1 ms)
//   chunk_stored:   the same with the chunk's lines written to an encrypted
//                   store in one transaction (target at most 1 ms)
//
// The work runs inline on the feeding thread, so the time is the channel's.
#include "speech/WhisperChannel.h"

#include "common/Clock.h"
#include "database/Database.h"
#include "database/MeetingStore.h"

#include <QTemporaryDir>

#include <openssl/rand.h>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace tavrik;

namespace {

class InstantEngine final : public SpeechEngine {
public:
    std::optional<Result> transcribe(const std::vector<float>&, bool, const std::optional<QString>&) override
    {
        return Result{QStringLiteral("en"),
                      {{0.0, 2.5, QStringLiteral("We shipped the build on Friday."), 0.05f},
                       {2.8, 5.0, QStringLiteral("The tests stayed green all weekend."), 0.02f},
                       {5.3, 8.0, QStringLiteral("Next we look at the import."), 0.04f}}};
    }
    std::optional<Detection> detectLanguage(const std::vector<float>&) override { return Detection{QStringLiteral("en"), 0.95f}; }
    void unload() override {}
};

// 8 s of a voiced tone, then 0.5 s of near silence: one pause cut.
std::vector<PcmBuffer> sentence()
{
    std::vector<PcmBuffer> buffers;
    std::vector<float> block(1'600);
    for (int b = 0; b < 85; ++b) {
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = b < 80 ? 0.3f * std::sin(0.09f * float(b * 1'600 + int(i))) : 0.0004f;
        buffers.push_back(PcmBuffer::fromFloats(block, 16'000, 1));
    }
    return buffers;
}

void runChunks(benchmark::State& state, std::shared_ptr<Database> database, std::int64_t meetingID)
{
    ManualClock clock;
    WhisperChannel::Options options;
    options.name = QStringLiteral("you");
    options.meetingID = meetingID;
    options.database = std::move(database);
    options.engine = std::make_shared<InstantEngine>();
    options.clock = &clock;
    options.runner = [](std::function<void()> work, bool) { work(); };
    options.spokenLanguage = [] { return std::optional<QString>(QStringLiteral("en")); };
    options.livePreview = [] { return false; };
    options.preferredLanguage = [] { return QStringLiteral("en"); };
    auto channel = WhisperChannel::make(std::move(options));
    int segments = 0;
    channel->setOnSegment([&segments](const QString&) { ++segments; });

    const std::vector<PcmBuffer> buffers = sentence();
    for (auto _ : state) {
        for (const PcmBuffer& buffer : buffers)
            channel->append(buffer);
    }
    if (segments != int(state.iterations()))
        state.SkipWithError("not one chunk per sentence");
    state.counters["buffers_per_chunk"] = double(buffers.size());
    state.counters["target_real_time_ms"] = 1;
}

void BM_chunk(benchmark::State& state)
{
    runChunks(state, nullptr, 1);
}
BENCHMARK(BM_chunk)->Unit(benchmark::kMillisecond);

void BM_chunk_stored(benchmark::State& state)
{
    QTemporaryDir dir;
    SecureBytes key(32);
    RAND_bytes(key.data(), int(key.size()));
    auto database = std::make_shared<Database>(dir.filePath(QStringLiteral("tavrik.sqlite")), key);
    const std::int64_t meetingID = database->meetings().insertMeeting(QDateTime::currentDateTimeUtc(), QStringLiteral("en"));
    runChunks(state, database, meetingID);
}
BENCHMARK(BM_chunk_stored)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
