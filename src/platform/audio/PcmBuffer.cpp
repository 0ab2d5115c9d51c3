#include "platform/audio/PcmBuffer.h"

#include <cstring>

namespace tavrik {

std::size_t PcmFormat::bytesPerFrame() const
{
    const std::size_t sampleBytes = sampleFormat == SampleFormat::Int16 ? sizeof(std::int16_t) : sizeof(float);
    return sampleBytes * static_cast<std::size_t>(channels > 0 ? channels : 0);
}

std::size_t PcmBuffer::frameCount() const
{
    const std::size_t frameBytes = format.bytesPerFrame();
    return frameBytes == 0 ? 0 : data.size() / frameBytes;
}

std::span<const float> PcmBuffer::floats() const
{
    if (format.sampleFormat != SampleFormat::Float32)
        return {};
    return {reinterpret_cast<const float*>(data.data()), data.size() / sizeof(float)};
}

std::span<const std::int16_t> PcmBuffer::int16s() const
{
    if (format.sampleFormat != SampleFormat::Int16)
        return {};
    return {reinterpret_cast<const std::int16_t*>(data.data()), data.size() / sizeof(std::int16_t)};
}

namespace {

template <typename Sample>
PcmBuffer make(std::span<const Sample> samples, PcmFormat format)
{
    PcmBuffer buffer{format, std::vector<std::byte>(samples.size_bytes())};
    if (!samples.empty())
        std::memcpy(buffer.data.data(), samples.data(), samples.size_bytes());
    return buffer;
}

} // namespace

PcmBuffer PcmBuffer::fromFloats(std::span<const float> samples, int sampleRate, int channels)
{
    return make(samples, {SampleFormat::Float32, sampleRate, channels});
}

PcmBuffer PcmBuffer::fromInt16s(std::span<const std::int16_t> samples, int sampleRate, int channels)
{
    return make(samples, {SampleFormat::Int16, sampleRate, channels});
}

} // namespace tavrik
