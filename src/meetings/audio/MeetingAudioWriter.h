#pragma once

#include "platform/audio/PcmBuffer.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace tavrik {

class Clock;

// One meeting's mixed audio file while it is recorded: every channel's
// buffers, placed on one 16 kHz timeline by elapsed time and summed, written
// as mono AAC in an .m4a file. Sealing is the recorder's job.
//
// The timeline: sample n of the file belongs to n / 16,000 s after the writer
// was made (on the clock's monotonic reading). Each source keeps a cursor that
// advances by its own sample count while it stays within half a second of the
// clock, and is put back on the clock when it strays further. Sources are
// summed into a ring of eight seconds; whatever is more than two seconds old
// is encoded and written, so a late buffer still lands in its place and the
// file trails the meeting by two seconds. A pause longer than the ring is
// skipped rather than written as silence. MeetingAudioTimeline does this.
//
// The file is fragmented MPEG-4 while it grows (a fragment every ten seconds
// of audio), so a crash leaves a file that reads up to its last fragment;
// finish() rewrites it as an ordinary movie in place.
//
// Any thread; one lock guards everything, file writes included.
class MeetingAudioWriter {
public:
    static constexpr int kBitRate = 32'000; // bit/s
    static constexpr std::int64_t kFragmentSamples = 10 * 16'000; // 10 s

    // Creates the file (owner-only, never over an existing file or through a
    // link); throws std::runtime_error with a sentence when it cannot. Time
    // comes from the clock's monotonic reading; the clock must outlive the
    // writer.
    MeetingAudioWriter(QString path, const Clock& clock);
    // Finishes the file when finish() was not called.
    ~MeetingAudioWriter();
    MeetingAudioWriter(const MeetingAudioWriter&) = delete;
    MeetingAudioWriter& operator=(const MeetingAudioWriter&) = delete;

    QString path() const { return m_path; }

    // A buffer in any PCM format; source 0 is the microphone, 1 any other.
    // Dropped after finish(), when empty or when it cannot be converted.
    // Never throws.
    void append(const PcmBuffer& buffer, int source);

    // Writes what is buffered, closes the file and gives its size in bytes;
    // 0 on a second call or when the size cannot be read.
    std::int64_t finish();

private:
    struct Impl;
    const QString m_path;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
