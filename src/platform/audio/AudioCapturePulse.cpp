#include "platform/audio/AudioCapturePulse.h"

#include "common/Log.h"
#include "common/SerialQueue.h"
#include "platform/audio/MicrophoneProbePulse.h"
#include "platform/audio/PulseLoop.h"

#include <pulse/error.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <vector>

namespace tavrik {

namespace {

using pulse::Connection;
using pulse::Deadline;
using pulse::LoopLock;

const QString kServerNotRunning = QStringLiteral("The sound server is not running.");
const QString kNoOutput = QStringLiteral("No audio output to record.");

// libpulse's texts are lower-case phrases without a full stop.
QString serverSentence(int error)
{
    QString text = QString::fromUtf8(pa_strerror(error));
    if (text.isEmpty())
        return kServerNotRunning;
    text[0] = text[0].toUpper();
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

bool meansNoServer(int error)
{
    switch (error) {
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_INVALIDSERVER:
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_TIMEOUT:
        return true;
    default:
        return false;
    }
}

class PulseStream final : public AudioStream {
public:
    PulseStream(std::shared_ptr<Connection> connection, AudioSource source, PcmFormat format, AudioCapture::Append append,
                std::size_t capacity)
        : m_connection(std::move(connection))
        , m_source(source)
        , m_format(format)
        , m_blockBytes(AudioCapture::kFramesPerBuffer * format.bytesPerFrame())
        , m_append(std::make_shared<const AudioCapture::Append>(std::move(append)))
        , m_queue(source == AudioSource::Microphone ? QStringLiteral("com.tavrik.Tavrik.microphone")
                                                    : QStringLiteral("com.tavrik.Tavrik.systemaudio"),
                  capacity)
    {
    }

    ~PulseStream() override { stop(); }

    // Under the loop's lock; throws AudioCaptureError and leaves nothing
    // connected.
    void connect(Deadline& deadline)
    {
        pa_context* context = m_connection->context();
        const pa_sample_spec spec{m_format.sampleFormat == SampleFormat::Int16 ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE,
                                  static_cast<std::uint32_t>(m_format.sampleRate), static_cast<std::uint8_t>(m_format.channels)};
        const char* name = m_source == AudioSource::Microphone ? "Microphone" : "System audio";
        m_stream = pa_stream_new(context, name, &spec, nullptr);
        if (!m_stream)
            throw AudioCaptureError(serverSentence(pa_context_errno(context)));
        pa_stream_set_state_callback(m_stream, &PulseStream::stateChanged, this);
        pa_stream_set_read_callback(m_stream, &PulseStream::readable, this);

        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = static_cast<std::uint32_t>(-1);
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        attributes.minreq = static_cast<std::uint32_t>(-1);
        attributes.fragsize = static_cast<std::uint32_t>(m_blockBytes);
        const char* device = m_source == AudioSource::Microphone ? nullptr : "@DEFAULT_MONITOR@";
        if (pa_stream_connect_record(m_stream, device, &attributes, PA_STREAM_ADJUST_LATENCY) < 0)
            fail(pa_context_errno(context));
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            if (state == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(state))
                fail(pa_context_errno(context));
            if (deadline.passed) {
                release();
                throw AudioCaptureError(kServerNotRunning);
            }
            pa_threaded_mainloop_wait(m_connection->loop());
        }
        m_running = true;
    }

    void stop() override
    {
        {
            LoopLock lock(m_connection->loop());
            release();
            m_running = false;
            if (!m_pending.empty()) {
                // The short last block still belongs to the recording.
                handOver(std::move(m_pending));
                m_pending.clear();
            }
        }
        m_queue.stop(SerialQueue::StopMode::Drain);
    }

    bool isRunning() const override { return m_running; }
    std::size_t droppedCount() const override { return m_queue.droppedCount(); }

private:
    [[noreturn]] void fail(int error)
    {
        release();
        if (m_source == AudioSource::SystemAudio && error == PA_ERR_NOENTITY)
            throw AudioCaptureError(kNoOutput);
        throw AudioCaptureError(meansNoServer(error) ? kServerNotRunning : serverSentence(error));
    }

    // Under the loop's lock. Clearing the callbacks first keeps our own
    // disconnect out of the log and this object out of later callbacks.
    void release()
    {
        if (!m_stream)
            return;
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    void handOver(std::vector<std::byte> bytes)
    {
        auto append = m_append;
        PcmBuffer buffer{m_format, std::move(bytes)};
        m_queue.async([append, buffer = std::move(buffer)] { (*append)(buffer); });
    }

    static void stateChanged(pa_stream* stream, void* userdata)
    {
        auto* self = static_cast<PulseStream*>(userdata);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (self->m_running && !PA_STREAM_IS_GOOD(state)) {
            // Logged before it reads as stopped: whoever sees it stop finds the reason already written.
            const QByteArray reason = serverSentence(pa_context_errno(pa_stream_get_context(stream))).toUtf8();
            if (self->m_source == AudioSource::Microphone)
                qCWarning(lcApp, "Microphone stream stopped: %s", reason.constData());
            else
                qCWarning(lcApp, "System audio stream stopped: %s", reason.constData());
            self->m_running = false;
        }
        pa_threaded_mainloop_signal(self->m_connection->loop(), 0);
    }

    // On libpulse's thread: copy, cut into blocks, queue. Nothing here waits
    // for the consumer.
    static void readable(pa_stream* stream, std::size_t, void* userdata)
    {
        auto* self = static_cast<PulseStream*>(userdata);
        const void* data = nullptr;
        std::size_t size = 0;
        while (pa_stream_readable_size(stream) > 0) {
            if (pa_stream_peek(stream, &data, &size) < 0 || size == 0)
                return;
            // A hole (no data) is skipped: there is nothing to transcribe.
            if (data) {
                const auto* bytes = static_cast<const std::byte*>(data);
                self->m_pending.insert(self->m_pending.end(), bytes, bytes + size);
            }
            pa_stream_drop(stream);
        }
        std::size_t offset = 0;
        while (self->m_pending.size() - offset >= self->m_blockBytes) {
            const auto first = self->m_pending.begin() + static_cast<std::ptrdiff_t>(offset);
            self->handOver(std::vector<std::byte>(first, first + static_cast<std::ptrdiff_t>(self->m_blockBytes)));
            offset += self->m_blockBytes;
        }
        self->m_pending.erase(self->m_pending.begin(), self->m_pending.begin() + static_cast<std::ptrdiff_t>(offset));
    }

    std::shared_ptr<Connection> m_connection;
    AudioSource m_source;
    PcmFormat m_format;
    std::size_t m_blockBytes; // one block of kFramesPerBuffer frames
    std::shared_ptr<const AudioCapture::Append> m_append;
    SerialQueue m_queue;
    pa_stream* m_stream = nullptr; // under the loop's lock
    std::vector<std::byte> m_pending; // under the loop's lock: bytes short of a block
    std::atomic<bool> m_running{false};
};

} // namespace

AudioCapturePulse::AudioCapturePulse()
    : AudioCapturePulse(Options{})
{
}

AudioCapturePulse::AudioCapturePulse(Options options)
    : m_options(options)
{
}

AudioCapturePulse::~AudioCapturePulse() = default;

bool AudioCapturePulse::microphoneGranted() const
{
    std::call_once(m_probeMade, [this] {
        MicrophoneProbePulse::Options options;
        options.queryTimeout = m_options.microphoneTimeout;
        m_probe = std::make_unique<MicrophoneProbePulse>(options);
    });
    return m_probe->hasDefaultInput();
}

std::shared_ptr<Connection> AudioCapturePulse::connection() const
{
    std::lock_guard guard(m_mutex);
    if (!m_connection) {
        auto started = std::make_shared<Connection>("pulse-capture");
        if (!started->isStarted())
            throw AudioCaptureError(kServerNotRunning);
        m_connection = std::move(started);
    }
    return m_connection;
}

std::optional<QString> AudioCapturePulse::unavailableReason(AudioSource) const
{
    std::shared_ptr<Connection> connection;
    try {
        connection = this->connection();
    } catch (const AudioCaptureError& error) {
        return error.sentence();
    }
    LoopLock lock(connection->loop());
    Deadline deadline(connection->loop(), m_options.probeTimeout);
    std::optional<int> error;
    if (!connection->connect(deadline, &error))
        return error && !meansNoServer(*error) ? serverSentence(*error) : kServerNotRunning;

    // A context made for an earlier question may not have heard yet that its
    // server went away: only an answer now says the server is there.
    struct Asked {
        pa_threaded_mainloop* loop;
        bool answered = false;
    } asked{connection->loop()};
    pa_context* context = connection->context();
    pa_operation* operation = pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* userdata) {
            auto* asked = static_cast<Asked*>(userdata);
            asked->answered = info != nullptr;
            pa_threaded_mainloop_signal(asked->loop, 0);
        },
        &asked);
    while (operation && !asked.answered && !deadline.passed && pa_operation_get_state(operation) == PA_OPERATION_RUNNING
           && PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        pa_threaded_mainloop_wait(connection->loop());
    if (operation) {
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    if (asked.answered)
        return std::nullopt;
    const int code = pa_context_errno(context);
    connection->dropContext();
    return code != PA_OK && !meansNoServer(code) ? serverSentence(code) : kServerNotRunning;
}

std::unique_ptr<AudioStream> AudioCapturePulse::start(AudioSource source, Append append, PcmFormat format)
{
    const std::shared_ptr<Connection> connection = this->connection();
    auto stream = std::make_unique<PulseStream>(connection, source, format, std::move(append), m_options.queueCapacity);
    {
        LoopLock lock(connection->loop());
        Deadline deadline(connection->loop(), m_options.startTimeout);
        std::optional<int> error;
        if (!connection->connect(deadline, &error))
            throw AudioCaptureError(error && !meansNoServer(*error) ? serverSentence(*error) : kServerNotRunning);
        stream->connect(deadline);
    }
    return stream;
}

} // namespace tavrik
