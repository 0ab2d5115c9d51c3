#include "meetings/PCMAccumulator.h"

#include "common/AudioLevel.h"
#include "platform/audio/PcmConverter.h"

#include <algorithm>
#include <utility>

namespace tavrik {

SpeechFormatConverter::SpeechFormatConverter() = default;
SpeechFormatConverter::~SpeechFormatConverter() = default;

std::span<const float> SpeechFormatConverter::convert(const PcmBuffer& buffer)
{
    if (buffer.format == kSpeechFormat)
        return buffer.floats();
    try {
        if (!m_converter || !(m_inputFormat == buffer.format)) {
            m_converter.reset();
            m_converter = std::make_unique<PcmConverter>(kSpeechFormat);
            m_inputFormat = buffer.format;
        }
        m_output = m_converter->convert(buffer);
    } catch (const PcmConversionError&) {
        // A format the resampler cannot take: forget it, so the next buffer
        // of a good format starts afresh.
        m_converter.reset();
        return {};
    }
    return m_output.floats();
}

PCMAccumulator::PCMAccumulator(double seconds)
    : m_limit(static_cast<std::size_t>(std::max(0.0, seconds * 16'000)))
{
}

PCMAccumulator::~PCMAccumulator() = default;

void PCMAccumulator::append(const PcmBuffer& buffer)
{
    std::lock_guard lock(m_lock);
    if (m_samples.size() >= m_limit)
        return;
    const std::span<const float> samples = m_converter.convert(buffer);
    m_samples.insert(m_samples.end(), samples.begin(), samples.end());
}

std::vector<float> PCMAccumulator::take(std::size_t n)
{
    std::lock_guard lock(m_lock);
    if (n >= m_samples.size())
        return std::exchange(m_samples, {});
    std::vector<float> taken(m_samples.begin(), m_samples.begin() + std::ptrdiff_t(n));
    m_samples.erase(m_samples.begin(), m_samples.begin() + std::ptrdiff_t(n));
    return taken;
}

std::vector<float> PCMAccumulator::copy(std::size_t from, std::size_t n) const
{
    std::lock_guard lock(m_lock);
    if (from >= m_samples.size())
        return {};
    const std::size_t end = from + std::min(n, m_samples.size() - from);
    return {m_samples.begin() + std::ptrdiff_t(from), m_samples.begin() + std::ptrdiff_t(end)};
}

float PCMAccumulator::level(std::size_t from, std::size_t n) const
{
    std::lock_guard lock(m_lock);
    if (from >= m_samples.size())
        return 0;
    return rootMeanSquare(std::span(m_samples).subspan(from, std::min(n, m_samples.size() - from)));
}

std::size_t PCMAccumulator::count() const
{
    std::lock_guard lock(m_lock);
    return m_samples.size();
}

} // namespace tavrik
