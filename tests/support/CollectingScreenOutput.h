#pragma once

#include "common/SerialQueue.h"
#include "platform/desktop/ScreenSource.h"

#include <QStringList>

#include <mutex>
#include <utility>
#include <vector>

namespace tavrik::test {

// Collects what a screen stream delivers, on a queue of its own.
class CollectingScreenOutput final : public ScreenStreamOutput {
public:
    SerialQueue& sampleQueue() override { return m_queue; }
    void streamDidOutput(const ScreenSample& sample) override
    {
        std::lock_guard lock(m_mutex);
        m_samples.push_back(sample);
    }
    void streamDidStop(const std::optional<QString>& error) override
    {
        std::lock_guard lock(m_mutex);
        m_stops.push_back(error.value_or(QString()));
    }

    // Every sample so far, once the queue has delivered what it holds.
    std::vector<ScreenSample> samples()
    {
        m_queue.waitUntilIdle();
        std::lock_guard lock(m_mutex);
        return m_samples;
    }
    // The samples since the last take.
    std::vector<ScreenSample> take()
    {
        m_queue.waitUntilIdle();
        std::lock_guard lock(m_mutex);
        return std::exchange(m_samples, {});
    }
    QStringList stops()
    {
        m_queue.waitUntilIdle();
        std::lock_guard lock(m_mutex);
        return m_stops;
    }

private:
    SerialQueue m_queue{QStringLiteral("com.tavrik.Tavrik.test.samples")};
    std::mutex m_mutex;
    std::vector<ScreenSample> m_samples;
    QStringList m_stops;
};

} // namespace tavrik::test
