#pragma once

#include "common/UserFacingError.h"
#include "platform/audio/PcmBuffer.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tavrik {

enum class AudioSource {
    Microphone, // the default input device
    SystemAudio, // what the default output device plays
};

// A start that failed; the sentence is shown to the user as it is.
class AudioCaptureError : public std::runtime_error, public UserFacingError {
public:
    explicit AudioCaptureError(const QString& sentence)
        : std::runtime_error(sentence.toStdString())
        , m_sentence(sentence)
    {
    }
    QString sentence() const override { return m_sentence; }

private:
    QString m_sentence;
};

// One running input. Its buffers reach the consumer one at a time and in
// order, on a thread of the input's own (never the sound server's), so a slow
// consumer costs only its own oldest buffers. stop() ends the input and
// returns once the consumer has been handed everything captured before it;
// it is safe to call twice and from the main thread, and the destructor
// calls it.
class AudioStream {
public:
    virtual ~AudioStream() = default;
    virtual void stop() = 0;
    // Whether the input still delivers: false after stop() and after the
    // server ended it on its own.
    virtual bool isRunning() const = 0;
    // Buffers dropped because the consumer fell behind.
    virtual std::size_t droppedCount() const = 0;
};

// The audio inputs of the meeting recorder, the pre-roll and the screen
// recorder: the microphone and the system's own sound, each as blocks of
// 4,096 frames in the format asked for (16 kHz mono float, kSpeechFormat,
// unless said otherwise; the last block before a stop may be shorter).
//
// Implementations: AudioCapturePulse (the PulseAudio protocol, which PipeWire
// also serves) and AudioCaptureFake (unit tests).
class AudioCapture {
public:
    using Append = std::function<void(const PcmBuffer& buffer)>;

    static constexpr std::size_t kFramesPerBuffer = 4096;
    // What a person is told when microphoneGranted() stays false and the
    // reason is not known.
    static inline const QString kNoMicrophone =
        QStringLiteral("Tavrik hears no microphone: no sound server is running, or it has no input device.");
    // The same with its reason known: unavailableReason() answered (the
    // server is missing), or the server answered but has no input.
    static inline const QString kNoSoundServer = QStringLiteral(
        "No sound server is running, so Tavrik cannot hear a microphone. Start your desktop's sound server (PipeWire or "
        "PulseAudio), or sign in to a session that runs one.");
    static inline const QString kNoInputDevice =
        QStringLiteral("The sound server has no microphone. Connect one, or pick one as the input in your desktop's sound settings.");

    virtual ~AudioCapture() = default;

    // Starts one input and returns once it delivers. Blocks the caller up to
    // the start time-out; throws AudioCaptureError. Callable from any thread
    // but the consumer's.
    virtual std::unique_ptr<AudioStream> start(AudioSource source, Append append, PcmFormat format = kSpeechFormat) = 0;

    // Why `source` cannot be recorded now, as start() would say it ("The
    // sound server is not running."); nothing when a start may succeed. Asks
    // the server and may wait for it up to a second: never on the main thread.
    virtual std::optional<QString> unavailableReason(AudioSource source) const = 0;

    // The desktop asks no permission for the microphone or for speech
    // recognition; the fake can say otherwise.
    virtual bool microphoneGranted() const = 0;
    virtual bool speechGranted() const = 0;
};

} // namespace tavrik
