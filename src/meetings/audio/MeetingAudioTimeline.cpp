#include "meetings/audio/MeetingAudioTimeline.h"

#include "platform/audio/PcmConverter.h"

#include <algorithm>
#include <cstdlib>

namespace tavrik {

MeetingAudioTimeline::MeetingAudioTimeline(const Clock& clock, Write write)
    : m_clock(clock)
    , m_startedAt(clock.monotonicNow())
    , m_write(std::move(write))
    , m_ring(std::size_t(kRingSamples), 0.0f)
    , m_block(std::size_t(kBlockFrames))
{
}

MeetingAudioTimeline::~MeetingAudioTimeline() = default;

std::int64_t MeetingAudioTimeline::samplePosition() const
{
    const double nanoseconds = std::chrono::duration<double, std::nano>(m_clock.monotonicNow() - m_startedAt).count();
    return std::int64_t(nanoseconds / 1e9 * double(kSampleRate));
}

std::optional<std::int64_t> MeetingAudioTimeline::cursor(int source) const
{
    const auto found = m_cursors.find(source);
    return found != m_cursors.end() ? std::optional(found->second) : std::nullopt;
}

// The buffer in 16 kHz mono float, or nothing when it cannot be had. One
// converter per source, kept while the source's format stays the same, so its
// filter carries on from one buffer to the next.
const PcmBuffer* MeetingAudioTimeline::convert(const PcmBuffer& buffer, int source, PcmBuffer& scratch)
{
    if (buffer.format == kSpeechFormat)
        return &buffer;
    const auto format = m_converterFormats.find(source);
    if (format == m_converterFormats.end() || !(format->second == buffer.format)) {
        m_converters[source] = std::make_unique<PcmConverter>(kSpeechFormat);
        m_converterFormats[source] = buffer.format;
    }
    try {
        scratch = m_converters[source]->convert(buffer);
    } catch (const PcmConversionError&) {
        // The source's next buffer tries a new converter.
        m_converters.erase(source);
        m_converterFormats.erase(source);
        return nullptr;
    }
    return scratch.frameCount() > 0 ? &scratch : nullptr;
}

void MeetingAudioTimeline::append(const PcmBuffer& buffer, int source)
{
    if (buffer.frameCount() == 0)
        return;
    PcmBuffer scratch;
    const PcmBuffer* converted = convert(buffer, source, scratch);
    if (!converted)
        return;
    const std::span<const float> samples = converted->floats();
    const auto n = std::int64_t(samples.size());
    // Where the buffer starts if its last sample is heard just now.
    const std::int64_t expected = samplePosition() - n;
    const auto known = m_cursors.find(source);
    std::int64_t start = known != m_cursors.end() ? known->second : std::max(expected, m_flushedUpTo);
    if (std::abs(start - expected) > kResyncSamples)
        start = std::max(expected, m_flushedUpTo);
    mix(samples, start);
    m_cursors[source] = start + n;
    flush(samplePosition() - kFlushDelaySamples);
}

void MeetingAudioTimeline::finish()
{
    if (m_cursors.empty())
        return;
    const auto furthest =
        std::max_element(m_cursors.begin(), m_cursors.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    flush(furthest->second);
}

void MeetingAudioTimeline::mix(std::span<const float> samples, std::int64_t start)
{
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::int64_t position = start + std::int64_t(i);
        // Already written, or beyond what the ring holds: lost.
        if (position < m_flushedUpTo || position >= m_flushedUpTo + kRingSamples)
            continue;
        float& slot = m_ring[std::size_t(position % kRingSamples)];
        slot = std::max(std::min(slot + samples[i], 1.0f), -1.0f);
    }
}

void MeetingAudioTimeline::flush(std::int64_t target)
{
    if (target <= m_flushedUpTo)
        return;
    const std::int64_t end = std::min(m_flushedUpTo + kRingSamples, target);
    for (std::int64_t remaining = end - m_flushedUpTo; remaining > 0;) {
        const std::int64_t k = std::min(remaining, kBlockFrames);
        for (std::int64_t i = 0; i < k; ++i) {
            float& slot = m_ring[std::size_t((m_flushedUpTo + i) % kRingSamples)];
            m_block[std::size_t(i)] = slot;
            slot = 0.0f;
        }
        m_write(std::span<const float>(m_block.data(), std::size_t(k)));
        m_flushedUpTo += k;
        remaining -= k;
    }
    // A pause longer than the ring is skipped: it does not appear in the file.
    m_flushedUpTo = std::max(m_flushedUpTo, target);
}

} // namespace tavrik
