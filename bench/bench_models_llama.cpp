// The built-in engine's own cost, measured with a tiny random-weight model
// (64-wide, two layers), so the figures are the plumbing around llama.cpp
// rather than a real model's arithmetic:
//
//   generate: tokens per second of one chat request (prompt through the chat
//             template, sampling chain, piece decoding, cleaning); the model
//             never ends early, so each request yields its full token limit
//   embed:    32 texts of 510 tokens each through the embedding slot, one
//             decode per text, mean pooling and normalising
//
// The model is loaded before timing starts; a real model's load is the
// size of its file read through mmap.
#include "models/LlamaRuntime.h"

#include "TinyLlamaModel.h"

#include <QCoreApplication>
#include <QThread>

#include <benchmark/benchmark.h>

using namespace tavrik;

namespace {

LlamaSlot::Options options()
{
    static ManualClock clock; // no idle unload while measuring
    return {.clock = &clock, .smallMemory = false, .activeProcessors = QThread::idealThreadCount()};
}

void BM_Generate(benchmark::State& state)
{
    const auto& model = test::TinyLlamaModel::path();
    if (!model) {
        state.SkipWithError(qPrintable(test::TinyLlamaModel::skipReason()));
        return;
    }
    const int tokens = static_cast<int>(state.range(0));
    LlamaSlot slot(LlamaSlot::Kind::chat, options());
    const QString system = QStringLiteral("You write short summaries of the user's day.");
    const QString user = QStringLiteral("Summarise the meeting notes below.\n/no_think");
    if (!slot.generate(*model, system, user, std::nullopt, 1, 0.2f)) {
        state.SkipWithError("the model did not answer");
        return;
    }
    for (auto _ : state) {
        auto reply = slot.generate(*model, system, user, std::nullopt, tokens, 0.2f);
        benchmark::DoNotOptimize(reply);
    }
    state.counters["tokens_per_s"] = benchmark::Counter(double(tokens) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Embed(benchmark::State& state)
{
    const auto& model = test::TinyLlamaModel::path();
    if (!model) {
        state.SkipWithError(qPrintable(test::TinyLlamaModel::skipReason()));
        return;
    }
    // Each text runs past 510 tokens and is cut there.
    QStringList texts;
    for (int i = 0; i < 32; ++i) {
        QString text = QStringLiteral("note %1: ").arg(i);
        while (text.size() < 3000)
            text += QStringLiteral("the meeting answer is in the summary of today ");
        texts << text;
    }
    LlamaSlot slot(LlamaSlot::Kind::embedding, options());
    if (!slot.embed(*model, {texts.front()})) {
        state.SkipWithError("the model did not embed");
        return;
    }
    for (auto _ : state) {
        auto vectors = slot.embed(*model, texts);
        benchmark::DoNotOptimize(vectors);
    }
    state.counters["texts_per_s"] = benchmark::Counter(32.0 * state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_Generate)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Embed)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
