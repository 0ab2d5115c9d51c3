#pragma once

#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace tavrik {

// Online clustering of one channel's voice embeddings into speakers numbered
// from 1. An embedding joins the most similar speaker when the cosine
// similarity reaches the threshold, else starts a new one; once the limit is
// reached every embedding joins its nearest speaker however far it is.
// Speakers are never removed or renumbered, so a number names the same voice
// for the whole meeting. Any thread; one lock.
class SpeakerClusterer {
public:
    struct Speaker {
        std::vector<float> centroid; // unit length
        int count = 1; // embeddings merged into it
    };

    static constexpr float kThreshold = 0.82f;
    static constexpr int kMaxSpeakers = 6;

    int assign(std::span<const float> embedding);
    // None when the number is outside 1 ... number of speakers.
    std::optional<Speaker> speaker(int number) const;

private:
    mutable std::mutex m_lock;
    std::vector<Speaker> m_speakers;
};

} // namespace tavrik
