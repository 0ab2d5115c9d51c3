#include "platform/audio/AudioPlaybackPulse.h"

#include "common/Log.h"
#include "platform/audio/PulseLoop.h"

#include <pulse/error.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace tavrik {

namespace {

using pulse::Connection;
using pulse::Deadline;
using pulse::LoopLock;

const char* const kServerNotRunning = "The sound server is not running.";

std::string serverText(int error)
{
    const char* text = pa_strerror(error);
    return text && *text ? std::string("The sound server refused to play: ") + text + "." : std::string(kServerNotRunning);
}

// Under the loop's lock: a ready context, or AudioPlaybackError.
void makeReady(Connection& connection, std::chrono::milliseconds timeout)
{
    if (connection.context() && pa_context_get_state(connection.context()) == PA_CONTEXT_READY)
        return;
    Deadline deadline(connection.loop(), timeout);
    if (!connection.connect(deadline))
        throw AudioPlaybackError(kServerNotRunning);
}

class PulseOutput final : public AudioOutput {
public:
    PulseOutput(std::shared_ptr<Connection> connection, const PcmFormat& format, AudioPlayback::Pull pull)
        : m_connection(std::move(connection))
        , m_format(format)
        , m_pull(std::move(pull))
    {
    }

    ~PulseOutput() override
    {
        LoopLock lock(m_connection->loop());
        release();
    }

    // Under the loop's lock; throws AudioPlaybackError and leaves nothing
    // connected. Does not wait for the stream: the server asks for samples
    // once it is ready.
    void connect(std::chrono::milliseconds latency)
    {
        pa_context* context = m_connection->context();
        const pa_sample_spec samples{PA_SAMPLE_FLOAT32NE, std::uint32_t(m_format.sampleRate), std::uint8_t(m_format.channels)};
        if (!pa_sample_spec_valid(&samples))
            throw AudioPlaybackError("The sound server cannot play this format.");
        m_stream = pa_stream_new(context, "Meeting audio", &samples, nullptr);
        if (!m_stream)
            throw AudioPlaybackError(serverText(pa_context_errno(context)));
        pa_stream_set_state_callback(m_stream, &PulseOutput::stateChanged, this);
        pa_stream_set_write_callback(m_stream, &PulseOutput::writable, this);

        pa_buffer_attr attributes{};
        attributes.maxlength = std::uint32_t(-1);
        attributes.tlength = std::uint32_t(pa_usec_to_bytes(pa_usec_t(latency.count()) * PA_USEC_PER_MSEC, &samples));
        attributes.prebuf = std::uint32_t(-1);
        attributes.minreq = std::uint32_t(-1);
        attributes.fragsize = std::uint32_t(-1);
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_playback(m_stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
            const int error = pa_context_errno(context);
            release();
            throw AudioPlaybackError(serverText(error));
        }
    }

    std::int64_t playedFrames() const override
    {
        LoopLock lock(m_connection->loop());
        pa_usec_t played = 0;
        if (m_stream && pa_stream_get_time(m_stream, &played) == 0) {
            const auto frames = std::int64_t(played * pa_usec_t(m_format.sampleRate) / PA_USEC_PER_SEC);
            m_played = std::max(m_played, std::min(frames, m_pulled));
        }
        return m_ended ? m_pulled : m_played;
    }
    bool ended() const override { return m_ended; }
    bool failed() const override { return m_failed; }

private:
    // Under the loop's lock. Clearing the callbacks first keeps our own
    // disconnect from counting as a failure and this object out of later
    // callbacks; a pending drain is cancelled for the same reason.
    void release()
    {
        if (m_drain) {
            pa_operation_cancel(m_drain);
            pa_operation_unref(m_drain);
            m_drain = nullptr;
        }
        if (!m_stream)
            return;
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    static void stateChanged(pa_stream* stream, void* userdata)
    {
        auto* self = static_cast<PulseOutput*>(userdata);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (!PA_STREAM_IS_GOOD(state) && !self->m_failed) {
            self->m_failed = true;
            qCWarning(lcApp, "Meeting audio playback stopped: %s", serverText(pa_context_errno(pa_stream_get_context(stream))).c_str());
        }
    }

    // On libpulse's thread, with the loop's lock held.
    static void writable(pa_stream* stream, std::size_t requested, void* userdata)
    {
        auto* self = static_cast<PulseOutput*>(userdata);
        const std::size_t frameBytes = self->m_format.bytesPerFrame();
        while (!self->m_sourceEnded && requested >= frameBytes) {
            void* data = nullptr;
            std::size_t bytes = requested;
            if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data)
                return;
            const std::size_t frames = std::min(bytes, requested) / frameBytes;
            const std::size_t got = frames > 0 ? self->m_pull(static_cast<float*>(data), frames) : 0;
            if (got == 0) {
                pa_stream_cancel_write(stream);
                if (frames == 0)
                    return;
                // The end: play out what the server holds, then count as ended.
                self->m_sourceEnded = true;
                self->m_drain = pa_stream_drain(stream, &PulseOutput::drained, self);
                return;
            }
            pa_stream_write(stream, data, got * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
            self->m_pulled += std::int64_t(got);
            requested -= got * frameBytes;
        }
    }

    static void drained(pa_stream*, int success, void* userdata)
    {
        auto* self = static_cast<PulseOutput*>(userdata);
        if (self->m_drain) {
            pa_operation_unref(self->m_drain);
            self->m_drain = nullptr;
        }
        if (success)
            self->m_ended = true;
        else
            self->m_failed = true;
    }

    std::shared_ptr<Connection> m_connection;
    const PcmFormat m_format;
    const AudioPlayback::Pull m_pull;
    // Under the loop's lock.
    pa_stream* m_stream = nullptr;
    pa_operation* m_drain = nullptr;
    bool m_sourceEnded = false;
    std::int64_t m_pulled = 0;
    mutable std::int64_t m_played = 0; // never goes back, whatever the timing says
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_failed{false};
};

} // namespace

AudioPlaybackPulse::AudioPlaybackPulse()
    : AudioPlaybackPulse(Options{})
{
}

AudioPlaybackPulse::AudioPlaybackPulse(Options options)
    : m_options(options)
{
}

AudioPlaybackPulse::~AudioPlaybackPulse() = default;

std::unique_ptr<AudioOutput> AudioPlaybackPulse::open(const PcmFormat& format, Pull pull)
{
    if (format.sampleFormat != SampleFormat::Float32)
        throw AudioPlaybackError("The sound server cannot play this format.");
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard guard(m_mutex);
        if (!m_connection) {
            auto started = std::make_shared<Connection>("pulse-playback");
            if (!started->isStarted())
                throw AudioPlaybackError(kServerNotRunning);
            m_connection = std::move(started);
        }
        connection = m_connection;
    }
    auto output = std::make_unique<PulseOutput>(connection, format, std::move(pull));
    {
        LoopLock lock(connection->loop());
        makeReady(*connection, m_options.connectTimeout);
        output->connect(m_options.latency);
    }
    return output;
}

} // namespace tavrik
