// Dictation from the stop to the text for 5 s of speech, with a scripted
// transcriber that answers at once: what dictation itself adds around the
// speech engine (closing the microphone, taking the samples, the hop to the
// transcription thread and back to the main thread). Fake microphone; the
// transcription runs on the shared pool as in the application.
//
//   stop_to_text   one press to stop until onText has the text
//
// Figures are printed, never asserted.
#include "platform/audio/AudioCaptureFake.h"
#include "speech/dictation/VoiceInput.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace tavrik;

namespace {

constexpr std::size_t kSpeechSamples = 5 * 16'000;

void BM_StopToText(benchmark::State& state)
{
    auto microphone = std::make_shared<AudioCaptureFake>();
    ManualClock clock;
    VoiceInput::Services services;
    services.audio = microphone;
    services.clock = &clock;
    services.transcribe = [](const std::vector<float>& samples) {
        return VoiceInput::Transcript{samples.size() == kSpeechSamples ? QStringLiteral("what did we decide") : QString(), {}};
    };
    VoiceInput input(std::move(services));
    bool delivered = false;
    input.onText = [&delivered](const QString&) { delivered = true; };

    std::vector<PcmBuffer> speech;
    for (std::size_t at = 0; at < kSpeechSamples; at += AudioCapture::kFramesPerBuffer) {
        const std::vector<float> block(std::min(AudioCapture::kFramesPerBuffer, kSpeechSamples - at), 0.2f);
        speech.push_back(PcmBuffer::fromFloats(block, 16'000, 1));
    }
    for (auto _ : state) {
        state.PauseTiming();
        input.toggle();
        while (input.phase() != VoiceInput::Phase::Listening)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        for (const PcmBuffer& buffer : speech)
            microphone->feed(AudioSource::Microphone, buffer);
        delivered = false;
        state.ResumeTiming();

        input.toggle();
        while (!delivered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (!input.problem().isEmpty())
        state.SkipWithError(input.problem().toStdString().c_str());
}
BENCHMARK(BM_StopToText)->Name("stop_to_text")->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
