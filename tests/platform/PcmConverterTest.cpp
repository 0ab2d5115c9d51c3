#include "platform/audio/PcmConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tavrik {
namespace {

constexpr double kTone = 440.0; // Hz
constexpr double kLevel = 0.5;

// One second of a sine in the given format, the same in every channel.
PcmBuffer sine(const PcmFormat& format, double seconds = 1.0)
{
    const auto frames = static_cast<std::size_t>(format.sampleRate * seconds);
    std::vector<float> samples;
    samples.reserve(frames * static_cast<std::size_t>(format.channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const float value = static_cast<float>(kLevel * std::sin(2 * std::numbers::pi * kTone * i / format.sampleRate));
        for (int c = 0; c < format.channels; ++c)
            samples.push_back(value);
    }
    if (format.sampleFormat == SampleFormat::Float32)
        return PcmBuffer::fromFloats(samples, format.sampleRate, format.channels);
    std::vector<std::int16_t> ints(samples.size());
    std::transform(samples.begin(), samples.end(), ints.begin(),
                   [](float v) { return static_cast<std::int16_t>(std::lround(v * 32767.0f)); });
    return PcmBuffer::fromInt16s(ints, format.sampleRate, format.channels);
}

PcmBuffer slice(const PcmBuffer& buffer, std::size_t firstFrame, std::size_t frames)
{
    const std::size_t bytes = buffer.format.bytesPerFrame();
    const auto begin = buffer.data.begin() + static_cast<std::ptrdiff_t>(firstFrame * bytes);
    return {buffer.format, std::vector<std::byte>(begin, begin + static_cast<std::ptrdiff_t>(frames * bytes))};
}

std::vector<float> convertWhole(const PcmBuffer& input)
{
    PcmConverter converter;
    const PcmBuffer out = converter.convert(input);
    std::vector<float> samples(out.floats().begin(), out.floats().end());
    const PcmBuffer rest = converter.flush();
    samples.insert(samples.end(), rest.floats().begin(), rest.floats().end());
    return samples;
}

// Uneven pieces, so block edges fall at every phase of the filter.
std::vector<float> convertInPieces(const PcmBuffer& input)
{
    PcmConverter converter;
    std::vector<float> samples;
    const std::size_t pieces[] = {1, 4096, 333, 1000, 7};
    std::size_t at = 0;
    for (std::size_t i = 0; at < input.frameCount(); ++i) {
        const std::size_t frames = std::min(pieces[i % std::size(pieces)], input.frameCount() - at);
        const PcmBuffer out = converter.convert(slice(input, at, frames));
        EXPECT_EQ(out.format, kSpeechFormat);
        samples.insert(samples.end(), out.floats().begin(), out.floats().end());
        at += frames;
    }
    const PcmBuffer rest = converter.flush();
    samples.insert(samples.end(), rest.floats().begin(), rest.floats().end());
    return samples;
}

// Rising zero crossings per second, away from the filter's edges.
double frequency(const std::vector<float>& samples, int rate)
{
    const std::size_t edge = samples.size() / 10;
    int crossings = 0;
    for (std::size_t i = edge + 1; i < samples.size() - edge; ++i)
        crossings += samples[i - 1] < 0 && samples[i] >= 0;
    return crossings * rate / double(samples.size() - 2 * edge);
}

float peak(const std::vector<float>& samples)
{
    const std::size_t edge = samples.size() / 10;
    float most = 0;
    for (std::size_t i = edge; i < samples.size() - edge; ++i)
        most = std::max(most, std::abs(samples[i]));
    return most;
}

struct Case {
    const char* name;
    PcmFormat input;
};

class PcmConverterTest : public ::testing::TestWithParam<Case> {};

TEST_P(PcmConverterTest, GivesSixteenKilohertzMonoFloatKeepingToneLevelAndLength)
{
    const PcmBuffer input = sine(GetParam().input);
    const std::vector<float> whole = convertWhole(input);

    EXPECT_NEAR(double(whole.size()), 16'000.0, 2.0);
    EXPECT_NEAR(frequency(whole, 16'000), kTone, 2.0);
    // Averaged channels keep the level; summed ones would double it.
    EXPECT_NEAR(peak(whole), kLevel, 0.02);
}

TEST_P(PcmConverterTest, PiecesGiveTheSameSamplesAsOneBuffer)
{
    const PcmBuffer input = sine(GetParam().input);
    const std::vector<float> whole = convertWhole(input);
    const std::vector<float> pieces = convertInPieces(input);

    ASSERT_EQ(pieces.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        ASSERT_NEAR(pieces[i], whole[i], 1e-6) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Formats, PcmConverterTest,
                         ::testing::Values(Case{"CdStereoInt16", {SampleFormat::Int16, 44'100, 2}},
                                           Case{"StudioMonoFloat", {SampleFormat::Float32, 48'000, 1}},
                                           Case{"PhoneMonoInt16", {SampleFormat::Int16, 8'000, 1}},
                                           Case{"SurroundFloat", {SampleFormat::Float32, 48'000, 6}},
                                           Case{"AlreadySpeech", kSpeechFormat}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PcmConverter, AFormatChangeMidStreamKeepsWhatTheOldFormatLeft)
{
    PcmConverter converter;
    std::size_t frames = converter.convert(sine({SampleFormat::Int16, 44'100, 2})).frameCount();
    frames += converter.convert(sine({SampleFormat::Float32, 48'000, 1})).frameCount();
    frames += converter.flush().frameCount();

    EXPECT_NEAR(double(frames), 32'000.0, 4.0);
}

TEST(PcmConverter, RejectsAFormatWithoutChannels)
{
    PcmConverter converter;
    PcmBuffer broken{{SampleFormat::Float32, 16'000, 0}, std::vector<std::byte>(64)};

    EXPECT_THROW(converter.convert(broken), PcmConversionError);
}

} // namespace
} // namespace tavrik
