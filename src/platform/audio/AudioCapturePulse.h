#pragma once

#include "platform/audio/AudioCapture.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>

namespace tavrik {

class MicrophoneProbePulse;

namespace pulse {
class Connection;
}

// Audio inputs from the sound server over libpulse (PulseAudio, or PipeWire's
// PulseAudio service): the microphone is the default source, the system audio
// the default sink's monitor ("@DEFAULT_MONITOR@"), both recorded as float32
// mono 16 kHz in 4,096-frame fragments. The server converts and resamples.
//
// One pa_threaded_mainloop serves every input of this object, connected on
// the first start. Its thread only cuts the incoming bytes into buffers and
// queues them on the input's bounded SerialQueue ("com.tavrik.Tavrik.microphone"
// or "com.tavrik.Tavrik.systemaudio"), which calls the consumer; it never waits
// for the consumer, and a full queue drops its oldest buffer.
//
// A monitor carries everything the sink plays, our own sounds included: the
// server offers no way to leave one client out of it.
//
// An input the server ends later (the server quits, the device goes away) is
// logged in the category "app" as "Microphone stream stopped: %s" or "System
// audio stream stopped: %s" and delivers nothing more; the stream object
// still has to be stopped.
class AudioCapturePulse final : public AudioCapture {
public:
    struct Options {
        // How long a start may wait for the server and the stream.
        std::chrono::milliseconds startTimeout{5000};
        // Buffers waiting for a slow consumer, per input (64 are about 16 s).
        std::size_t queueCapacity = 64;
        // How long the microphone question may wait for the server.
        std::chrono::milliseconds microphoneTimeout{1000};
        // How long unavailableReason may wait for the server.
        std::chrono::milliseconds probeTimeout{1000};
    };

    AudioCapturePulse();
    explicit AudioCapturePulse(Options options);
    ~AudioCapturePulse() override;

    AudioCapturePulse(const AudioCapturePulse&) = delete;
    AudioCapturePulse& operator=(const AudioCapturePulse&) = delete;

    // Not from a consumer of this object (the start may wait on the server)
    // and never from libpulse's own thread.
    std::unique_ptr<AudioStream> start(AudioSource source, Append append, PcmFormat format = kSpeechFormat) override;
    // Whether the server answers; a missing output is found only by start().
    std::optional<QString> unavailableReason(AudioSource source) const override;
    // Whether the sound server has a default source that is a real input;
    // waits up to `microphoneTimeout` for the server, so never on the main
    // thread.
    bool microphoneGranted() const override;
    bool speechGranted() const override { return true; }

private:
    // The one connection, started on first use; throws AudioCaptureError.
    std::shared_ptr<pulse::Connection> connection() const;

    Options m_options;
    mutable std::mutex m_mutex;
    // Shared with the streams, which may outlive this object.
    mutable std::shared_ptr<pulse::Connection> m_connection;
    // Made on the first microphone question; it takes turns itself.
    mutable std::once_flag m_probeMade;
    mutable std::unique_ptr<MicrophoneProbePulse> m_probe;
};

} // namespace tavrik
