#pragma once

#include "platform/speech/SpeechRecognizer.h"

#include <QStringList>

#include <mutex>

namespace tavrik {

// For tests: recognises the languages it is told to, records what each
// request receives, and hands the results a test scripts to a request's
// handler on the test's thread.
class SpeechRecognizerFake final : public SpeechRecognizer {
public:
    // What one started request has received.
    struct Request {
        QString language; // the recogniser's, after any fallback
        int buffers = 0;
        std::size_t frames = 0;
        bool audioEnded = false;
    };

    // Languages with an on-device recogniser, and the user's own language
    // that start() falls back to.
    void setSupported(QStringList languages, QString userLanguage = QStringLiteral("en-US"))
    {
        std::lock_guard lock(m_state->mutex);
        m_state->supported = std::move(languages);
        m_state->userLanguage = std::move(userLanguage);
    }

    bool supportsOnDevice(const QString& language) const override
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->supported.contains(language);
    }

    std::shared_ptr<Task> start(const QString& language, Handler handler) override
    {
        std::lock_guard lock(m_state->mutex);
        QString used = language;
        if (!m_state->supported.contains(used))
            used = m_state->userLanguage;
        if (!m_state->supported.contains(used))
            return nullptr;
        const std::size_t index = m_state->requests.size();
        m_state->requests.push_back({used, 0, 0, false});
        m_state->handlers.push_back(std::move(handler));
        return std::make_shared<FakeTask>(m_state, index);
    }

    std::size_t requestCount() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->requests.size();
    }
    Request request(std::size_t index) const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->requests.at(index);
    }

    // Hands request `index` a result, or an error, as the recogniser would.
    void deliver(std::size_t index, const QString& text, bool isFinal, std::vector<Segment> segments = {})
    {
        call(index, Result{text, std::move(segments), isFinal}, std::nullopt);
    }
    void fail(std::size_t index, const QString& domain, long code) { call(index, std::nullopt, Error{domain, code}); }

private:
    struct State {
        mutable std::mutex mutex;
        QStringList supported{QStringLiteral("en-US")};
        QString userLanguage = QStringLiteral("en-US");
        std::vector<Request> requests;
        std::vector<Handler> handlers;
    };

    class FakeTask final : public Task {
    public:
        FakeTask(std::shared_ptr<State> state, std::size_t index)
            : m_state(std::move(state))
            , m_index(index)
        {
        }
        void append(const PcmBuffer& buffer) override
        {
            std::lock_guard lock(m_state->mutex);
            ++m_state->requests[m_index].buffers;
            m_state->requests[m_index].frames += buffer.frameCount();
        }
        void endAudio() override
        {
            std::lock_guard lock(m_state->mutex);
            m_state->requests[m_index].audioEnded = true;
        }

    private:
        std::shared_ptr<State> m_state;
        std::size_t m_index;
    };

    void call(std::size_t index, const std::optional<Result>& result, const std::optional<Error>& error)
    {
        Handler handler;
        {
            std::lock_guard lock(m_state->mutex);
            handler = m_state->handlers.at(index);
        }
        handler(result, error);
    }

    // Shared with the tasks, which may outlive the fake.
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace tavrik
