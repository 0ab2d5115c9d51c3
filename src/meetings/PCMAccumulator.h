#pragma once

#include "platform/audio/PcmBuffer.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace tavrik {

class PcmConverter;

// Turns buffers of any PCM format into 16 kHz mono float samples, one stream
// at a time. A buffer already in that form is used as it is; otherwise one
// converter per input format is kept and reused, so resampling carries on
// smoothly from buffer to buffer (it is never flushed). Not thread-safe: its
// owner locks.
class SpeechFormatConverter {
public:
    SpeechFormatConverter();
    ~SpeechFormatConverter();
    SpeechFormatConverter(const SpeechFormatConverter&) = delete;
    SpeechFormatConverter& operator=(const SpeechFormatConverter&) = delete;

    // The buffer's first channel at 16 kHz; empty when it cannot be converted
    // or gives no frames yet. Valid until the next call.
    std::span<const float> convert(const PcmBuffer& buffer);

private:
    std::unique_ptr<PcmConverter> m_converter;
    PcmFormat m_inputFormat;
    PcmBuffer m_output;
};

// Collects buffers of any format as 16 kHz mono float samples, up to a limit
// in seconds. The limit is tested before each buffer, so the samples may end
// above it by the size of the last buffer. Any thread; one lock.
class PCMAccumulator {
public:
    explicit PCMAccumulator(double seconds);
    ~PCMAccumulator();

    // Dropped when the limit is reached or the buffer cannot be converted.
    void append(const PcmBuffer& buffer);
    // Removes and returns the first min(n, count) samples.
    std::vector<float> take(std::size_t n);
    std::vector<float> takeAll() { return take(static_cast<std::size_t>(-1)); }
    // A copy of up to n samples from position `from`, leaving them in place.
    std::vector<float> copy(std::size_t from, std::size_t n) const;
    // rootMeanSquare() of the same samples, read in place.
    float level(std::size_t from, std::size_t n) const;
    std::size_t count() const;

private:
    mutable std::mutex m_lock;
    std::vector<float> m_samples;
    SpeechFormatConverter m_converter;
    const std::size_t m_limit;
};

} // namespace tavrik
