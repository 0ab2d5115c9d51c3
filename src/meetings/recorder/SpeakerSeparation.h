#pragma once

#include "platform/speech/SpeechRecognizer.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tavrik {

class Database;

// The hook where a speech-framework channel that tells voices apart divides
// one committed piece among speakers. The speech subsystem fills it in with
// its speaker features and known voices: grouping the words into utterances
// at pauses above 0.7 s, a voice embedding and clustering for utterances of
// 0.9 s or more (the previous speaker, or 1, for the rest), and the speaker
// prints of the meeting. A channel without one stores its pieces undivided.
//
// One object per channel, called under the channel's lock, one piece at a
// time and in order, so it may keep the meeting's speakers in plain fields.
class SpeakerSeparation {
public:
    struct Line {
        double start = 0; // seconds from the start of the request's audio
        double end = 0;
        int speaker = 1; // from 1; stored as "others-" + the number
        QString text;
    };

    virtual ~SpeakerSeparation() = default;

    // The piece's words (as the recogniser timed them) and its audio, 16 kHz
    // mono; both are non-empty.
    virtual std::vector<Line> divide(const std::vector<SpeechRecognizer::Segment>& words, const std::vector<float>& samples) = 0;
};

using SpeakerSeparationFactory = std::function<std::unique_ptr<SpeakerSeparation>(std::int64_t meetingID, std::shared_ptr<Database> database)>;

} // namespace tavrik
