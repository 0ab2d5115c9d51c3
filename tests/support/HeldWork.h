#pragma once

#include <QCoreApplication>

#include <deque>
#include <functional>

namespace tavrik::test {

// Background work a model hands off, held until the test runs it on the
// main thread, so a test sees the busy state and then the result landing.
class HeldWork {
public:
    std::function<void(std::function<void()>)> runner()
    {
        return [this](std::function<void()> job) { m_jobs.push_back(std::move(job)); };
    }
    std::size_t size() const { return m_jobs.size(); }
    bool empty() const { return m_jobs.empty(); }

    // Runs every held job, and the jobs those hand off, letting each result land.
    void run()
    {
        while (!m_jobs.empty()) {
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            job();
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }

private:
    std::deque<std::function<void()>> m_jobs;
};

} // namespace tavrik::test
