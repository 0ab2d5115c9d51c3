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
// Any thread; one lock guards everything.
class MeetingAudioWriter {
public:
    // Creates the file; throws std::runtime_error with a sentence when it
    // cannot. Time comes from the clock's monotonic reading.
    MeetingAudioWriter(QString path, const Clock& clock);
    ~MeetingAudioWriter();
    MeetingAudioWriter(const MeetingAudioWriter&) = delete;
    MeetingAudioWriter& operator=(const MeetingAudioWriter&) = delete;

    QString path() const { return m_path; }

    // A buffer in any PCM format; source 0 is the microphone, 1 any other.
    // Dropped after finish(), when empty or when it cannot be converted.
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
