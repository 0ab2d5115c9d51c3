#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace tavrik {

// What a transcription channel needs of a speech-to-text engine: timed text
// for a chunk of 16 kHz mono samples, a guess of the spoken language, and a
// way to let the model go. transcribe() and detectLanguage() block until the
// engine has done the work, so callers run them off the main thread.
class SpeechEngine {
public:
    struct Segment {
        double start = 0; // seconds from the chunk's first sample
        double end = 0;
        QString text; // trimmed; may be empty
        float noSpeech = 0; // 0 to 1
        bool operator==(const Segment&) const = default;
    };

    struct Result {
        QString language; // e.g. "en": detected, or the one asked for
        std::vector<Segment> segments; // in the engine's order
    };

    struct Detection {
        QString language;
        float probability = 0;
    };

    virtual ~SpeechEngine() = default;

    // Nothing when there is no model or the engine fails. `urgent` marks
    // work the user waits for; `language` nothing means detect it.
    virtual std::optional<Result> transcribe(const std::vector<float>& samples, bool urgent,
                                             const std::optional<QString>& language) = 0;
    virtual std::optional<Detection> detectLanguage(const std::vector<float>& samples) = 0;
    // Returns at once; the model goes after the work already queued.
    virtual void unload() = 0;
};

} // namespace tavrik
