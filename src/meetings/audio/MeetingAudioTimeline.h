#pragma once

#include "common/Clock.h"
#include "platform/audio/PcmBuffer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tavrik {

class PcmConverter;

// The meeting audio writer's timeline, without the file: sources' buffers
// converted to 16 kHz mono, placed by elapsed time, summed in a ring and
// handed on in blocks once they are two seconds old (MeetingAudioWriter
// describes the rules). Not thread-safe: the writer's lock guards it.
class MeetingAudioTimeline {
public:
    static constexpr int kSampleRate = 16'000;
    static constexpr std::int64_t kRingSamples = 128'000; // 8 s
    static constexpr std::int64_t kFlushDelaySamples = 32'000; // 2 s
    static constexpr std::int64_t kResyncSamples = 8'000; // 0.5 s
    static constexpr std::int64_t kBlockFrames = 4'096;

    // Receives each block of at most kBlockFrames samples, in order.
    using Write = std::function<void(std::span<const float> block)>;

    // Time starts now on the clock's monotonic reading; the clock must
    // outlive the timeline.
    MeetingAudioTimeline(const Clock& clock, Write write);
    ~MeetingAudioTimeline();
    MeetingAudioTimeline(const MeetingAudioTimeline&) = delete;
    MeetingAudioTimeline& operator=(const MeetingAudioTimeline&) = delete;

    // Places one buffer of a source (any PCM format) and writes what became
    // two seconds old. A buffer that cannot be converted is dropped. May
    // throw std::bad_alloc.
    void append(const PcmBuffer& buffer, int source);
    // Writes everything up to the furthest any source reached.
    void finish();

    // Samples since the start, on the clock.
    std::int64_t samplePosition() const;
    std::int64_t flushedUpTo() const { return m_flushedUpTo; }
    std::optional<std::int64_t> cursor(int source) const;

private:
    const PcmBuffer* convert(const PcmBuffer& buffer, int source, PcmBuffer& scratch);
    void mix(std::span<const float> samples, std::int64_t start);
    void flush(std::int64_t target);

    const Clock& m_clock;
    const Clock::MonotonicTime m_startedAt;
    Write m_write;
    std::map<int, std::unique_ptr<PcmConverter>> m_converters;
    std::map<int, PcmFormat> m_converterFormats;
    std::map<int, std::int64_t> m_cursors;
    // Made once: flushing zeroes what it writes, so mixing never clears.
    std::vector<float> m_ring;
    std::vector<float> m_block;
    // Everything before it is written or skipped; the ring holds positions
    // from here up to, not including, here + kRingSamples.
    std::int64_t m_flushedUpTo = 0;
};

} // namespace tavrik
