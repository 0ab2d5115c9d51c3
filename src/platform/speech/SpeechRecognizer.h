#pragma once

#include "platform/audio/PcmBuffer.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrik {

// The operating system's own speech recogniser, where a desktop offers one:
// on-device recognition of one stream of audio per request, with partial
// results, dictation-style punctuation and word timings.
//
// Linux desktops offer none: SpeechRecognizerNone reports every language
// unavailable, and the meeting recorder then asks for the speech model
// instead. SpeechRecognizerFake scripts results for tests.
class SpeechRecognizer {
public:
    // One piece of the best transcription; seconds from the start of the
    // request's audio.
    struct Segment {
        double timestamp = 0;
        double duration = 0;
        QString substring;
        bool operator==(const Segment&) const = default;
    };
    struct Result {
        QString formattedString; // with punctuation
        std::vector<Segment> segments;
        bool isFinal = false;
    };
    struct Error {
        QString domain;
        long code = 0;
    };
    // Either a result or an error, on a thread of the recogniser's (never from
    // inside start()). Nothing follows a final result or an error.
    using Handler = std::function<void(const std::optional<Result>& result, const std::optional<Error>& error)>;

    // One running request. Dropping it does not cancel the recognition: the
    // final result still reaches the handler.
    class Task {
    public:
        virtual ~Task() = default;
        // One buffer of the request's audio, in any PCM format; quick.
        virtual void append(const PcmBuffer& buffer) = 0;
        // No more audio comes; the final result will.
        virtual void endAudio() = 0;
    };

    virtual ~SpeechRecognizer() = default;

    // Whether a recogniser that works on this computer exists for the
    // language ("en-US").
    virtual bool supportsOnDevice(const QString& languageIdentifier) const = 0;

    // Starts one on-device request with the recogniser for the language, or
    // for the user's own language when that one has none; none when neither
    // exists. Any thread.
    virtual std::shared_ptr<Task> start(const QString& languageIdentifier, Handler handler) = 0;

    // The platform's recogniser: none on this system.
    static std::shared_ptr<SpeechRecognizer> system();
};

class SpeechRecognizerNone final : public SpeechRecognizer {
public:
    bool supportsOnDevice(const QString&) const override { return false; }
    std::shared_ptr<Task> start(const QString&, Handler) override { return nullptr; }
};

inline std::shared_ptr<SpeechRecognizer> SpeechRecognizer::system()
{
    return std::make_shared<SpeechRecognizerNone>();
}

} // namespace tavrik
