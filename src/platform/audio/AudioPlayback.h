#pragma once

#include "platform/audio/PcmBuffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace tavrik {

class AudioPlaybackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One sound playing to the default output. It pulls its samples from the
// source it was opened with, on a thread of the output's own, until the
// source reports its end; then it plays out what it holds and counts as
// ended. Destroying it stops the sound at once and returns only when the
// source will not be called again. Queries are callable from any thread.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Frames the device has played since the output was opened: what the
    // listener has heard, behind what was pulled by the output's latency.
    virtual std::int64_t playedFrames() const = 0;
    // The source ended and everything it gave has been played.
    virtual bool ended() const = 0;
    // The sound server refused or dropped the stream; nothing more plays.
    virtual bool failed() const = 0;
};

// The sound output of the meeting player.
//
// Implementations: AudioPlaybackPulse (the PulseAudio protocol, which
// PipeWire also serves) and AudioPlaybackFake (unit tests).
class AudioPlayback {
public:
    // Fills up to `frames` interleaved float frames of the opened format and
    // returns how many it filled; 0 means the end of the sound.
    using Pull = std::function<std::size_t(float* frames, std::size_t count)>;

    virtual ~AudioPlayback() = default;

    // Starts playing float samples of `format` (any rate and channel count;
    // the server converts). Throws AudioPlaybackError when the sound server
    // cannot be reached; a stream the server refuses later shows as failed().
    virtual std::unique_ptr<AudioOutput> open(const PcmFormat& format, Pull pull) = 0;
};

} // namespace tavrik
