#pragma once

#include "platform/audio/AudioPlayback.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavrik {

// For tests: nothing sounds; the test moves time on the device with pump(),
// which pulls from the newest open output on the calling thread and counts
// what it pulled as played.
class AudioPlaybackFake final : public AudioPlayback {
public:
    std::unique_ptr<AudioOutput> open(const PcmFormat& format, Pull pull) override
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->failure)
            throw AudioPlaybackError(*m_state->failure);
        ++m_state->opens;
        auto output = std::make_unique<Output>(m_state, format, std::move(pull));
        m_state->current = output.get();
        return output;
    }

    // Opening fails with this message from now on; nothing: opening works.
    void setFailure(std::optional<std::string> message)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->failure = std::move(message);
    }
    // The open output drops out, as when the server goes away.
    void failCurrent()
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->current)
            m_state->current->m_failed = true;
    }

    // Plays `frames` frames of the open output; returns how many it got
    // (fewer at the end of the sound, 0 without an open output).
    std::size_t pump(std::size_t frames)
    {
        std::lock_guard lock(m_state->mutex);
        Output* output = m_state->current;
        if (!output || output->m_ended || output->m_failed)
            return 0;
        std::vector<float> samples(frames * std::size_t(output->m_format.channels));
        std::size_t got = 0;
        while (got < frames) {
            const std::size_t n = output->m_pull(samples.data() + got * std::size_t(output->m_format.channels), frames - got);
            if (n == 0) {
                output->m_ended = true;
                break;
            }
            got += n;
        }
        output->m_played += std::int64_t(got);
        m_state->played.insert(m_state->played.end(), samples.begin(),
                               samples.begin() + std::ptrdiff_t(got * std::size_t(output->m_format.channels)));
        return got;
    }

    bool isOpen() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->current != nullptr;
    }
    std::optional<PcmFormat> openFormat() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->current ? std::optional<PcmFormat>(m_state->current->m_format) : std::nullopt;
    }
    int openCount() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->opens;
    }
    // Every sample pumped so far, interleaved.
    std::vector<float> played() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->played;
    }

private:
    class Output;
    // Shared with the outputs, which may outlive the fake.
    struct State {
        mutable std::mutex mutex;
        Output* current = nullptr;
        std::optional<std::string> failure;
        std::vector<float> played;
        int opens = 0;
    };

    class Output final : public AudioOutput {
    public:
        Output(std::shared_ptr<State> state, PcmFormat format, Pull pull)
            : m_state(std::move(state))
            , m_format(format)
            , m_pull(std::move(pull))
        {
        }
        ~Output() override
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->current == this)
                m_state->current = nullptr;
        }
        std::int64_t playedFrames() const override
        {
            std::lock_guard lock(m_state->mutex);
            return m_played;
        }
        bool ended() const override
        {
            std::lock_guard lock(m_state->mutex);
            return m_ended;
        }
        bool failed() const override
        {
            std::lock_guard lock(m_state->mutex);
            return m_failed;
        }

    private:
        friend class AudioPlaybackFake;
        std::shared_ptr<State> m_state;
        PcmFormat m_format;
        Pull m_pull;
        std::int64_t m_played = 0;
        bool m_ended = false;
        bool m_failed = false;
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace tavrik
