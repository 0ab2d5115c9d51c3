#pragma once

#include "speech/speakers/MelFeatures.h"

#include <optional>
#include <span>
#include <vector>

namespace tavrik {

// A 68-value voice embedding of one utterance (16 kHz mono), of unit length:
// the mean shape of the voiced frames' log-mel spectrum (level removed), its
// spread per band, the spectral tilt, the median pitch and its spread, and
// how much voiced speech there was. Small and cheap enough to make for every
// utterance on the channel's thread; no mutable state.
class SpeakerEmbedder {
public:
    static constexpr int kDimensions = 68;
    static constexpr std::size_t kMinFrames = 20; // 0.215 s
    static constexpr std::size_t kMinVoicedFrames = 10;

    // None for too short or too quiet an utterance; the caller keeps its
    // previous speaker.
    std::optional<std::vector<float>> embed(std::span<const float> samples) const;

    // Pitches in Hz (70 to 400) of the 40 ms frames every 20 ms whose
    // autocorrelation shows a clear period; frames that show none give none.
    static std::vector<float> pitchTrack(std::span<const float> samples);

private:
    MelFeatures m_features;
};

} // namespace tavrik
