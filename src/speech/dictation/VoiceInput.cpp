#include "speech/dictation/VoiceInput.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "meetings/PCMAccumulator.h"
#include "platform/audio/AudioCapture.h"
#include "platform/desktop/AppLauncher.h"

#include <QPointer>

namespace tavrik {

namespace {

const char* const kNoModel = "Download the Meeting transcription model in Settings → Models to ask by voice.";
const char* const kNoStart = "The microphone could not start: ";
const char* const kNothingHeard = "Nothing was heard. Try again a little closer to the microphone.";

} // namespace

VoiceInput::VoiceInput(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

VoiceInput::~VoiceInput()
{
    releaseStream();
}

void VoiceInput::setProblem(const QString& problem)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit problemChanged();
}

void VoiceInput::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void VoiceInput::toggle()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    switch (m_phase) {
    case Phase::Idle:
        start();
        break;
    case Phase::Listening:
        stop();
        break;
    case Phase::Transcribing:
        break;
    }
}

void VoiceInput::start()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // `phase` stays idle until the microphone runs; a second press in that
    // time would open it twice.
    if (m_starting || m_phase != Phase::Idle)
        return;
    setProblem({});
    if (m_services.speechModelInstalled && !m_services.speechModelInstalled()) {
        setProblem(QString::fromUtf8(kNoModel));
        return;
    }
    const std::uint64_t dictation = ++m_dictation;
    m_starting = true;
    auto audio = std::make_shared<PCMAccumulator>(double(kLimit.count()) / 1000.0);
    runInBackground([self = QPointer<VoiceInput>(this), capture = m_services.audio, audio, dictation] {
        std::unique_ptr<AudioStream> stream;
        QString failure;
        try {
            if (!capture)
                throw AudioCaptureError(QStringLiteral("No audio input."));
            stream = capture->start(AudioSource::Microphone, [audio](const PcmBuffer& buffer) { audio->append(buffer); });
        } catch (const AudioCaptureError& error) {
            failure = error.sentence();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        // The stream travels in a shared box: runOnMain takes a copyable task.
        auto box = std::make_shared<std::unique_ptr<AudioStream>>(std::move(stream));
        runOnMain([self, box, audio, dictation, failure] {
            if (!self) {
                if (*box)
                    (*box)->stop();
                return;
            }
            self->started(dictation, std::move(*box), audio, failure);
        });
    });
}

void VoiceInput::started(std::uint64_t dictation, std::unique_ptr<AudioStream> stream, std::shared_ptr<PCMAccumulator> audio,
                         const QString& failure)
{
    if (!m_starting || dictation != m_dictation) {
        // Cancelled while the microphone was opening.
        if (stream)
            stream->stop();
        return;
    }
    m_starting = false;
    if (!stream) {
        setProblem(QString::fromUtf8(kNoStart) + failure);
        return;
    }
    m_stream = std::move(stream);
    m_audio = std::move(audio);
    setPhase(Phase::Listening);
    m_limit = m_services.clock->schedule(kLimit, [self = QPointer<VoiceInput>(this), dictation] {
        if (self && self->m_dictation == dictation)
            self->stop();
    });
}

void VoiceInput::stop()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_phase != Phase::Listening)
        return;
    m_limit.cancel();
    // Returns once every buffer captured so far is in the accumulator.
    releaseStream();
    std::vector<float> samples = m_audio ? m_audio->takeAll() : std::vector<float>();
    m_audio.reset();
    if (samples.size() <= kShortestSamples) {
        setPhase(Phase::Idle);
        return;
    }
    setPhase(Phase::Transcribing);
    const std::uint64_t dictation = m_dictation;
    runInBackground([this, self = QPointer<VoiceInput>(this), transcribe = m_services.transcribe, samples = std::move(samples), dictation] {
        Transcript transcript;
        try {
            transcript = transcribe ? transcribe(samples) : Transcript{{}, QStringLiteral("no transcriber")};
        } catch (const std::exception& error) {
            transcript = {{}, QString::fromUtf8(error.what())};
        }
        runOnMain(self, [this, transcript, dictation] { transcribed(dictation, transcript); });
    });
}

void VoiceInput::transcribed(std::uint64_t dictation, const Transcript& transcript)
{
    if (dictation != m_dictation) {
        // The user has started speaking again since: this text is stale.
        qCInfo(lcApp, "Dropped a dictation that finished after a newer one started");
        return;
    }
    if (!transcript.error.isEmpty())
        qCWarning(lcApp, "Transcription failed: %s", qPrintable(transcript.error));
    // A cancel during the transcription already made it idle; the text still
    // goes out, as the user asked for it before cancelling.
    if (m_phase == Phase::Transcribing)
        setPhase(Phase::Idle);
    const QString text = transcript.error.isEmpty() ? transcript.text.trimmed() : QString();
    if (text.isEmpty()) {
        setProblem(QString::fromUtf8(kNothingHeard));
        return;
    }
    if (onText)
        onText(text);
}

void VoiceInput::cancel()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_limit.cancel();
    m_audio.reset();
    m_starting = false;
    setPhase(Phase::Idle);
    releaseStream();
}

void VoiceInput::releaseStream()
{
    if (std::unique_ptr<AudioStream> stream = std::move(m_stream))
        stream->stop();
}

void VoiceInput::runInBackground(std::function<void()> work)
{
    tavrik::runInBackground(m_services.background, std::move(work));
}

TimerHandle VoiceInput::paste(Clock& clock, std::shared_ptr<AppLauncher> apps, std::function<std::uint32_t()> target)
{
    return clock.schedule(kPasteDelay, [apps = std::move(apps), target = std::move(target)] {
        // The clock may fire on another thread; the keys go out from the main one.
        runOnMain([apps, target] {
            const std::uint32_t window = target ? target() : 0;
            if (apps && window != 0)
                apps->pasteInto(window);
        });
    });
}

} // namespace tavrik
