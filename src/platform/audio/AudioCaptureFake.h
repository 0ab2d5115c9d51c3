#pragma once

#include "platform/audio/AudioCapture.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace tavrik {

// For tests: starts whatever is asked unless told to fail, and hands the
// buffers a test feeds straight to the consumer on the calling thread.
class AudioCaptureFake final : public AudioCapture {
public:
    std::unique_ptr<AudioStream> start(AudioSource source, Append append, PcmFormat format = kSpeechFormat) override
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->noServer)
            throw AudioCaptureError(*m_state->noServer);
        if (auto failure = m_state->failures.find(source); failure != m_state->failures.end())
            throw AudioCaptureError(failure->second);
        m_state->endedByServer.erase(source);
        m_state->consumers[source] = std::move(append);
        m_state->formats[source] = format;
        ++m_state->starts;
        return std::make_unique<Stream>(m_state, source);
    }
    std::optional<QString> unavailableReason(AudioSource) const override
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->probes;
        return m_state->noServer;
    }
    bool microphoneGranted() const override { return m_microphoneGranted; }
    bool speechGranted() const override { return m_speechGranted; }

    void setFailure(AudioSource source, QString sentence)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->failures[source] = std::move(sentence);
    }
    // A desktop without a sound server: every start fails with `sentence`,
    // and the probe says so.
    void setNoServer(std::optional<QString> sentence)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->noServer = std::move(sentence);
    }
    // The server ends the running input by itself (it quit): the consumer
    // gets nothing more, and the stream reads as stopped.
    void endByServer(AudioSource source)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->consumers.erase(source);
        m_state->endedByServer.insert(source);
    }
    int probeCount() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->probes;
    }
    void setGranted(bool microphone, bool speech)
    {
        m_microphoneGranted = microphone;
        m_speechGranted = speech;
    }
    // False when that input is not running.
    bool feed(AudioSource source, const PcmBuffer& buffer)
    {
        Append consumer;
        {
            std::lock_guard lock(m_state->mutex);
            auto found = m_state->consumers.find(source);
            if (found == m_state->consumers.end())
                return false;
            consumer = found->second;
        }
        consumer(buffer);
        return true;
    }
    bool isRunning(AudioSource source) const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->consumers.count(source) != 0;
    }
    // The format the input was last started with.
    std::optional<PcmFormat> format(AudioSource source) const
    {
        std::lock_guard lock(m_state->mutex);
        auto found = m_state->formats.find(source);
        return found == m_state->formats.end() ? std::nullopt : std::optional(found->second);
    }
    int startCount() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->starts;
    }

private:
    // Shared with the streams, which may outlive the fake.
    struct State {
        mutable std::mutex mutex;
        std::map<AudioSource, Append> consumers;
        std::map<AudioSource, QString> failures;
        std::map<AudioSource, PcmFormat> formats;
        std::set<AudioSource> endedByServer;
        std::optional<QString> noServer;
        int starts = 0;
        int probes = 0;
    };

    class Stream final : public AudioStream {
    public:
        Stream(std::shared_ptr<State> state, AudioSource source)
            : m_state(std::move(state))
            , m_source(source)
        {
        }
        ~Stream() override { stop(); }
        void stop() override
        {
            std::lock_guard lock(m_state->mutex);
            if (m_running && !m_state->endedByServer.erase(m_source))
                m_state->consumers.erase(m_source);
            m_running = false;
        }
        bool isRunning() const override
        {
            std::lock_guard lock(m_state->mutex);
            return m_running && !m_state->endedByServer.count(m_source);
        }
        std::size_t droppedCount() const override { return 0; }

    private:
        std::shared_ptr<State> m_state;
        AudioSource m_source;
        bool m_running = true;
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
    bool m_microphoneGranted = true;
    bool m_speechGranted = true;
};

} // namespace tavrik
