// Phone sync costs, printed beside their targets.
//
// Envelopes: an answer of about 1 MB (an audio chunk, the largest thing the
// computer sends) sealed and opened as a ChaCha20-Poly1305 box: target
// >= 300 MB/s each way, in envelope bytes. Beside it, the whole road of such
// an answer: written as JSON and sealed, as the computer does per answer, and
// opened and read back, as the phone does. That road is mostly the JSON text
// of a megabyte of Base64 and fresh megabyte buffers, whose page faults cost
// more than the cipher on a loaded virtual machine; it has no target of its
// own and shows what a chunk of audio costs end to end.
//
// Further phone benchmarks add their figure with `figure()`; main prints them
// all after the runs.
#include "phone/SyncCrypto.h"
#include "phone/SyncWire.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

using namespace tavrik;
using namespace tavrik::sync;

namespace {

struct Figure {
    double value = 0;
    const char* unit = "";
    const char* target = "";
};

std::map<std::string, Figure>& figures()
{
    static std::map<std::string, Figure> all;
    return all;
}

void figure(const std::string& name, double value, const char* unit, const char* target)
{
    figures()[name] = {value, unit, target};
}

using Clock = std::chrono::steady_clock;

const SecureBytes& key()
{
    static const SecureBytes k = randomKey(kKeyLength).value();
    return k;
}

// 750,000 audio bytes are 1,000,000 characters of Base64: with the envelope's
// keys the JSON is just over 1 MB.
const Envelope<Response>& envelope()
{
    static const Envelope<Response> e = [] {
        Response response;
        response.audio = AudioChunk{randomBytes(750'000).value(), 1'500'000, 60'000'000};
        return Envelope<Response>{randomBytes(kChallengeLength).value(), 17, std::move(response)};
    }();
    return e;
}

void rate(benchmark::State& state, const char* name, qsizetype bytes, double seconds, const char* target)
{
    state.SetBytesProcessed(state.iterations() * bytes);
    if (seconds > 0)
        figure(name, double(state.iterations()) * double(bytes) / seconds / 1e6, "MB/s", target);
}

void BM_WriteAndSealAnswer(benchmark::State& state)
{
    const qsizetype bytes = encode(envelope()).size();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::optional<QByteArray> box = seal(key(), encode(envelope()));
        benchmark::DoNotOptimize(box->constData());
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    rate(state, "1 MB answer: write and seal", bytes, seconds, "none, for reference");
}

void BM_OpenAndReadAnswer(benchmark::State& state)
{
    const QByteArray json = encode(envelope());
    const QByteArray box = seal(key(), json).value();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::optional<Envelope<Response>> read = decodeResponseEnvelope(open(key(), box).value());
        if (!read)
            state.SkipWithError("the envelope did not read back");
        benchmark::DoNotOptimize(read->seq);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    rate(state, "1 MB answer: open and read", json.size(), seconds, "none, for reference");
}

void BM_SealEnvelope(benchmark::State& state)
{
    const QByteArray json = encode(envelope());
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::optional<QByteArray> box = seal(key(), json);
        benchmark::DoNotOptimize(box->constData());
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    rate(state, "1 MB envelope: seal", json.size(), seconds, ">= 300 MB/s");
}

void BM_OpenEnvelope(benchmark::State& state)
{
    const QByteArray json = encode(envelope());
    const QByteArray box = seal(key(), json).value();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::optional<QByteArray> plain = open(key(), box);
        if (!plain)
            state.SkipWithError("the box did not open");
        benchmark::DoNotOptimize(plain->constData());
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    rate(state, "1 MB envelope: open", json.size(), seconds, ">= 300 MB/s");
}

} // namespace

BENCHMARK(BM_SealEnvelope)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenEnvelope)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WriteAndSealAnswer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenAndReadAnswer)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const auto& [name, f] : figures())
        std::printf("%-36s %10.1f %-5s (target %s)\n", name.c_str(), f.value, f.unit, f.target);
    return 0;
}
