#pragma once

#include "meetings/recorder/SpeakerSeparation.h"
#include "speech/speakers/SpeakerClusterer.h"
#include "speech/speakers/SpeakerEmbedder.h"

#include <cstdint>
#include <memory>

namespace tavrik {

// Divides a speech-framework channel's committed pieces among the voices of
// one meeting: words grouped into utterances at pauses above 0.7 s; an
// utterance of 0.9 s or more is embedded and clustered, and the cluster's
// centroid stored as the meeting's print for its label (matched against known
// voices); shorter ones, and ones too quiet to embed, keep the previous
// speaker (1 at first). A failed print write is ignored: the lines matter more.
class VoiceSeparation final : public SpeakerSeparation {
public:
    static constexpr double kMaxGap = 0.7; // seconds
    static constexpr double kMinEmbedded = 0.9; // seconds

    VoiceSeparation(std::int64_t meetingID, std::shared_ptr<Database> database);

    std::vector<Line> divide(const std::vector<SpeechRecognizer::Segment>& words, const std::vector<float>& samples) override;

private:
    const std::int64_t m_meetingID;
    const std::shared_ptr<Database> m_database;
    SpeakerEmbedder m_embedder;
    SpeakerClusterer m_clusterer;
    int m_lastVoice = 0; // 0: none yet
};

// For MeetingRecorder::Services::makeSpeakerSeparation.
SpeakerSeparationFactory makeSpeakerSeparation();

} // namespace tavrik
