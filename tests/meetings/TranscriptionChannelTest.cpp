// The buffer test every transcribing channel counts with.
#include "meetings/TranscriptionChannel.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrik {
namespace {

PcmBuffer withSample(std::size_t frames, std::size_t at, float value, int channels = 1)
{
    std::vector<float> samples(frames * std::size_t(channels), 0.0f);
    if (at < frames)
        samples[at * std::size_t(channels)] = value;
    return PcmBuffer::fromFloats(samples, 16'000, channels);
}

TEST(HasSound, LooksAtEveryEighthSampleOfTheFirstChannelAboveOnePercent)
{
    struct Case {
        const char* what;
        PcmBuffer buffer;
        bool sound;
    };
    const std::vector<float> rightOnly{0, 0.5f, 0, 0.5f};
    const Case cases[] = {
        {"no frames", PcmBuffer{kSpeechFormat, {}}, true},
        {"no float samples", PcmBuffer::fromInt16s(std::vector<std::int16_t>(64, 0), 16'000, 1), true},
        {"silence", withSample(64, 0, 0.0f), false},
        {"exactly 0.01 is not sound", withSample(64, 0, 0.01f), false},
        {"0.0101 is", withSample(64, 0, 0.0101f), true},
        {"negative counts by size", withSample(64, 16, -0.5f), true},
        {"loud only between every eighth sample", withSample(64, 7, 1.0f), false},
        {"loud on the second channel only", PcmBuffer::fromFloats(rightOnly, 16'000, 2), false},
        {"loud on the first channel of two", withSample(16, 8, 0.5f, 2), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasSound(c.buffer), c.sound) << c.what;
}

} // namespace
} // namespace tavrik
