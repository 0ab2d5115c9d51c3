#pragma once

#include "meetings/PCMAccumulator.h"
#include "meetings/TranscriptionChannel.h"

#include <QDateTime>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrik {

class Clock;

// The pre-roll: the latest stretch of one source, about `seconds` of it, held
// in memory while a call is suspected but not yet recorded, so a recording
// started later can begin its transcript with what was already said. Fed by
// the audio inputs like a channel; transcribes nothing.
//
// Held as 16 kHz mono 16-bit samples (a full 900 s ring stays under 30 MB).
// Room for 30 s beyond the capacity is reserved up front and the oldest
// samples are trimmed in batches of at least 30 s, so an append costs only
// its own samples: the span held lies between `seconds` and `seconds` + 30
// once full.
//
// append() runs on the input's thread, drain() and diagnostics() on the main
// thread; one lock guards the samples and the converter.
class AudioRing final : public TranscriptionChannel {
public:
    static constexpr std::size_t kTrimSlack = 480'000; // samples, 30 s

    // Held audio: its start, and buffers of at most one second each in the
    // speech format.
    struct Held {
        QDateTime start;
        std::vector<PcmBuffer> buffers;
    };

    AudioRing(QString name, double seconds, const Clock& clock);

    QString name() const override { return m_name; }
    // Kept but never used: held audio never reaches the meeting's file.
    void setTee(std::shared_ptr<MeetingAudioWriter> tee) override;
    void setOnSegment(SegmentCallback callback) override;
    SegmentCallback onSegment() const override;
    QString diagnostics() const override;
    void append(const PcmBuffer& buffer) override;
    void finish(std::chrono::milliseconds) override {}

    // Takes everything held out; none when nothing is. The samples count as
    // one continuous stretch that ended at the latest append.
    std::optional<Held> drain();

    std::size_t capacity() const { return m_capacity; }
    std::size_t sampleCount() const;

private:
    const QString m_name;
    const Clock& m_clock;
    const std::size_t m_capacity;

    mutable std::mutex m_lock;
    std::vector<std::int16_t> m_samples;
    QDateTime m_newest;
    SpeechFormatConverter m_converter;
    std::shared_ptr<MeetingAudioWriter> m_tee;
    SegmentCallback m_onSegment;
};

} // namespace tavrik
