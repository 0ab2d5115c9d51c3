#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrik {

enum class SampleFormat {
    Int16, // signed, native byte order
    Float32, // nominal range -1 to 1
};

struct PcmFormat {
    SampleFormat sampleFormat = SampleFormat::Float32;
    int sampleRate = 16'000; // frames per second
    int channels = 1;

    std::size_t bytesPerFrame() const;
    bool operator==(const PcmFormat&) const = default;
};

// What the transcription channels and the meeting audio work in.
inline constexpr PcmFormat kSpeechFormat{SampleFormat::Float32, 16'000, 1};

// A block of interleaved PCM frames and their format. A plain value: copying
// it copies the samples.
struct PcmBuffer {
    PcmFormat format;
    std::vector<std::byte> data;

    std::size_t frameCount() const;
    bool isEmpty() const { return data.empty(); }

    // Views of the samples; empty when the format is the other one.
    std::span<const float> floats() const;
    std::span<const std::int16_t> int16s() const;

    static PcmBuffer fromFloats(std::span<const float> samples, int sampleRate, int channels);
    static PcmBuffer fromInt16s(std::span<const std::int16_t> samples, int sampleRate, int channels);
};

} // namespace tavrik
