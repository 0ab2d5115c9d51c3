#pragma once

#include "speech/SpeechEngine.h"

#include <deque>
#include <mutex>

namespace tavrik {

// A speech engine for tests: hands out scripted answers in order and records
// what it was asked. With no scripted answer left it gives nothing. Any
// thread.
class SpeechEngineFake final : public SpeechEngine {
public:
    struct TranscribeCall {
        std::vector<float> samples;
        bool urgent = false;
        std::optional<QString> language;
    };

    void scriptTranscription(std::optional<Result> result)
    {
        const std::lock_guard lock(m_mutex);
        m_transcriptions.push_back(std::move(result));
    }
    void scriptDetection(std::optional<Detection> detection)
    {
        const std::lock_guard lock(m_mutex);
        m_detections.push_back(std::move(detection));
    }

    std::optional<Result> transcribe(const std::vector<float>& samples, bool urgent, const std::optional<QString>& language) override
    {
        const std::lock_guard lock(m_mutex);
        m_transcribeCalls.push_back({samples, urgent, language});
        return next(m_transcriptions);
    }
    std::optional<Detection> detectLanguage(const std::vector<float>& samples) override
    {
        const std::lock_guard lock(m_mutex);
        m_detectCalls.push_back(samples);
        return next(m_detections);
    }
    void unload() override
    {
        const std::lock_guard lock(m_mutex);
        ++m_unloads;
    }

    std::vector<TranscribeCall> transcribeCalls() const
    {
        const std::lock_guard lock(m_mutex);
        return m_transcribeCalls;
    }
    std::vector<std::vector<float>> detectCalls() const
    {
        const std::lock_guard lock(m_mutex);
        return m_detectCalls;
    }
    int unloadCount() const
    {
        const std::lock_guard lock(m_mutex);
        return m_unloads;
    }

private:
    template <class T>
    static std::optional<T> next(std::deque<std::optional<T>>& script)
    {
        if (script.empty())
            return std::nullopt;
        std::optional<T> front = std::move(script.front());
        script.pop_front();
        return front;
    }

    mutable std::mutex m_mutex;
    std::deque<std::optional<Result>> m_transcriptions;
    std::deque<std::optional<Detection>> m_detections;
    std::vector<TranscribeCall> m_transcribeCalls;
    std::vector<std::vector<float>> m_detectCalls;
    int m_unloads = 0;
};

} // namespace tavrik
