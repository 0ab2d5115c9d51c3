#pragma once

#include "platform/audio/PcmBuffer.h"

#include <memory>
#include <stdexcept>

struct SwrContext;

namespace tavrik {

class PcmConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Resamples and remixes a stream of PCM buffers into one output format
// (libswresample). The resampler's filter keeps its history between calls,
// so a stream converted buffer by buffer gives the same samples as converted
// in one piece; the last few input frames stay inside until flush().
//
// Channels are downmixed to mono by averaging (libswresample's default
// weights would push two equal full-scale channels past 1.0).
//
// Input of a different format than the one before flushes what the old
// format left and continues with the new one. Not thread-safe: one owner
// feeds it, one buffer at a time.
class PcmConverter {
public:
    explicit PcmConverter(PcmFormat output = kSpeechFormat);
    ~PcmConverter();

    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;

    const PcmFormat& outputFormat() const { return m_output; }

    // Throws PcmConversionError for a format libswresample cannot take.
    PcmBuffer convert(const PcmBuffer& input);
    // What the filter still holds, as output; the converter then starts afresh.
    PcmBuffer flush();

private:
    struct FreeContext {
        void operator()(SwrContext* context) const;
    };

    void open(const PcmFormat& input);
    PcmBuffer run(const std::byte* input, int frames);

    PcmFormat m_output;
    PcmFormat m_input;
    std::unique_ptr<SwrContext, FreeContext> m_context;
};

} // namespace tavrik
