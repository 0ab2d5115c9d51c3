#pragma once

#include "platform/audio/AudioPlayback.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace tavrik {

namespace pulse {
class Connection;
}

// Sound output to the default sink over libpulse (PulseAudio, or PipeWire's
// PulseAudio service): one float32 playback stream per output, named
// "Meeting audio", with about `latency` of sound queued in the server.
//
// One pa_threaded_mainloop ("pulse-playback") serves every output of this
// object, connected on the first open; its thread calls the outputs' sources
// when the server asks for more, so a source must be quick (decoding a few
// hundred milliseconds of audio is).
class AudioPlaybackPulse final : public AudioPlayback {
public:
    struct Options {
        // How long an open may wait for the server to answer.
        std::chrono::milliseconds connectTimeout{3000};
        std::chrono::milliseconds latency{200};
    };

    AudioPlaybackPulse();
    explicit AudioPlaybackPulse(Options options);
    ~AudioPlaybackPulse() override;

    AudioPlaybackPulse(const AudioPlaybackPulse&) = delete;
    AudioPlaybackPulse& operator=(const AudioPlaybackPulse&) = delete;

    // Blocks while the first connection is made (at most connectTimeout);
    // never from libpulse's own thread, so never from a source.
    std::unique_ptr<AudioOutput> open(const PcmFormat& format, Pull pull) override;

private:
    Options m_options;
    std::mutex m_mutex;
    // Shared with the outputs, which may outlive this object.
    std::shared_ptr<pulse::Connection> m_connection;
};

} // namespace tavrik
