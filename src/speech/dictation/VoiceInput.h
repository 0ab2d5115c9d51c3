#pragma once

#include "common/Clock.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tavrik {

class AppLauncher;
class AudioCapture;
class AudioStream;
class PCMAccumulator;

// Speaking into the search panel instead of typing: one toggle starts
// listening to the default microphone, the next stops it and hands what was
// heard to the transcriber; the text goes to `onText`. Listening stops by
// itself after 60 seconds. A failure is one sentence in `problem`.
//
// Main thread. The microphone is started and the samples are transcribed off
// it (both can take seconds); their results come back through runOnMain. The
// capture thread only appends to the accumulator, which has its own lock.
//
// Presses that would race: a toggle while a start is still pending is
// ignored, a cancel abandons the pending start (its microphone is closed as
// soon as it opens), and a transcription that ends after a newer dictation
// started is dropped, so it cannot overwrite what the user is saying now.
class VoiceInput final : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString problem READ problem WRITE setProblem NOTIFY problemChanged)
public:
    // Capitalised so views can name the values (the search module registers
    // the type with QML).
    enum class Phase { Idle, Listening, Transcribing };
    Q_ENUM(Phase)

    // What the transcriber made of the samples: the text, or why it failed.
    struct Transcript {
        QString text;
        QString error; // not empty: the engine failed
    };
    // 16 kHz mono float samples in, text out; called off the main thread, one
    // dictation at a time.
    using Transcriber = std::function<Transcript(const std::vector<float>& samples)>;

    struct Services {
        std::shared_ptr<AudioCapture> audio;
        Transcriber transcribe;
        // Whether the speech model is there to transcribe with; empty: the
        // transcriber alone decides.
        std::function<bool()> speechModelInstalled;
        Clock* clock = &Clock::system();
        // Runs the microphone start and the transcription; the shared pool
        // when empty.
        std::function<void(std::function<void()>)> background;
    };

    static constexpr Clock::Duration kLimit{60'000};
    static constexpr std::size_t kLimitSamples = 960'000; // 60 s at 16 kHz
    static constexpr std::size_t kShortestSamples = 8'000; // half a second
    // Time for the window brought forward to take the focus before Ctrl+V.
    static constexpr Clock::Duration kPasteDelay{350};

    explicit VoiceInput(Services services, QObject* parent = nullptr);
    ~VoiceInput() override;

    Phase phase() const { return m_phase; }
    QString problem() const { return m_problem; }
    void setProblem(const QString& problem);
    // Receives the dictated text, once per dictation that heard something.
    std::function<void(const QString& text)> onText;

    Q_INVOKABLE void toggle();
    void start();
    void stop();
    Q_INVOKABLE void cancel();

    // Types Ctrl+V after kPasteDelay into the window `target` names when the
    // delay is over, and only while that window is still the active one; 0
    // from `target` sends nothing. The search panel's paste-back uses it too.
    // Cancelling the handle cancels the keystroke.
    static TimerHandle paste(Clock& clock, std::shared_ptr<AppLauncher> apps, std::function<std::uint32_t()> target);

signals:
    void phaseChanged();
    void problemChanged();

private:
    void setPhase(Phase phase);
    void started(std::uint64_t dictation, std::unique_ptr<AudioStream> stream, std::shared_ptr<PCMAccumulator> audio,
                 const QString& failure);
    void transcribed(std::uint64_t dictation, const Transcript& transcript);
    void releaseStream();
    void runInBackground(std::function<void()> work);

    Services m_services;
    Phase m_phase = Phase::Idle;
    QString m_problem;
    std::unique_ptr<AudioStream> m_stream;
    // Shared with the capture thread, which appends to it.
    std::shared_ptr<PCMAccumulator> m_audio;
    TimerHandle m_limit;
    std::uint64_t m_dictation = 0; // counts starts
    bool m_starting = false;
};

} // namespace tavrik
