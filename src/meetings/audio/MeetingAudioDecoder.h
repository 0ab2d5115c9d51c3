#pragma once

#include "platform/audio/PcmBuffer.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace tavrik {

class MeetingAudioDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes a meeting recording (an MPEG-4 audio file) held in memory, on
// demand: opening reads only the file's index, and read() decodes just what
// it hands out. The bytes stay in memory; nothing is written anywhere.
//
// Not thread-safe: one user at a time (the player hands it to one playback
// stream at a time).
class MeetingAudioDecoder {
public:
    // `meetingID` only names the bytes in FFmpeg's logs. Throws
    // MeetingAudioDecodeError when the bytes hold no audio FFmpeg can decode.
    MeetingAudioDecoder(QByteArray data, std::int64_t meetingID);
    ~MeetingAudioDecoder();
    MeetingAudioDecoder(const MeetingAudioDecoder&) = delete;
    MeetingAudioDecoder& operator=(const MeetingAudioDecoder&) = delete;

    // Float samples at the file's own rate and channel count, interleaved.
    const PcmFormat& format() const;
    double duration() const; // seconds
    std::int64_t frameCount() const; // duration in frames of format()

    // The next read() starts at this frame (clamped to the audio), exactly.
    void seek(std::int64_t frame);
    // Fills up to `count` frames; fewer only at the end, 0 past it. A packet
    // that fails to decode is skipped.
    std::size_t read(float* out, std::size_t count);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
