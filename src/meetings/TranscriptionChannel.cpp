#include "meetings/TranscriptionChannel.h"

#include <cmath>

namespace tavrik {

bool hasSound(const PcmBuffer& buffer)
{
    const std::span<const float> samples = buffer.floats();
    const std::size_t frames = buffer.frameCount();
    if (samples.empty() || frames == 0)
        return true;
    const std::size_t channels = std::size_t(std::max(buffer.format.channels, 1));
    float loudest = 0;
    for (std::size_t frame = 0; frame < frames; frame += 8)
        loudest = std::max(loudest, std::fabs(samples[frame * channels]));
    return loudest > 0.01f;
}

} // namespace tavrik
