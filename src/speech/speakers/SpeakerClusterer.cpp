#include "speech/speakers/SpeakerClusterer.h"

#include <algorithm>
#include <cmath>

namespace tavrik {

int SpeakerClusterer::assign(std::span<const float> embedding)
{
    std::lock_guard lock(m_lock);
    int best = -1;
    float bestSimilarity = 0;
    for (std::size_t i = 0; i < m_speakers.size(); ++i) {
        const std::vector<float>& centroid = m_speakers[i].centroid;
        const std::size_t n = std::min(centroid.size(), embedding.size());
        float similarity = 0;
        for (std::size_t j = 0; j < n; ++j)
            similarity += embedding[j] * centroid[j];
        if (best < 0 || similarity > bestSimilarity) {
            best = int(i);
            bestSimilarity = similarity;
        }
    }

    if (best >= 0 && (bestSimilarity >= kThreshold || int(m_speakers.size()) >= kMaxSpeakers)) {
        Speaker& speaker = m_speakers[best];
        const float n = float(speaker.count);
        const std::size_t length = std::min(speaker.centroid.size(), embedding.size());
        speaker.centroid.resize(length);
        float squares = 0;
        for (std::size_t j = 0; j < length; ++j) {
            speaker.centroid[j] = (n * speaker.centroid[j] + embedding[j]) / (n + 1);
            squares += speaker.centroid[j] * speaker.centroid[j];
        }
        if (const float norm = std::sqrt(squares); norm > 0) {
            for (float& value : speaker.centroid)
                value /= norm;
        }
        ++speaker.count;
        return best + 1;
    }
    m_speakers.push_back({std::vector<float>(embedding.begin(), embedding.end()), 1});
    return int(m_speakers.size());
}

std::optional<SpeakerClusterer::Speaker> SpeakerClusterer::speaker(int number) const
{
    std::lock_guard lock(m_lock);
    if (number < 1 || number > int(m_speakers.size()))
        return std::nullopt;
    return m_speakers[number - 1];
}

} // namespace tavrik
