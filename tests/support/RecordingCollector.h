#pragma once

#include "platform/desktop/RecordingSource.h"

#include <QString>

#include <mutex>
#include <utility>
#include <vector>

namespace tavrik::test {

// Collects what a recording stream hands over, from its thread.
class RecordingCollector {
public:
    RecordingSource::FrameSink sink()
    {
        return [this](RecordingFramePtr frame) {
            std::lock_guard lock(m_mutex);
            m_frames.push_back(std::move(frame));
        };
    }
    RecordingSource::Stopped stopped()
    {
        return [this](const QString& reason) {
            std::lock_guard lock(m_mutex);
            m_stops.push_back(reason);
        };
    }
    std::size_t frameCount()
    {
        std::lock_guard lock(m_mutex);
        return m_frames.size();
    }
    RecordingFramePtr last()
    {
        std::lock_guard lock(m_mutex);
        return m_frames.empty() ? nullptr : m_frames.back();
    }
    std::vector<RecordingFramePtr> frames()
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    std::vector<QString> stops()
    {
        std::lock_guard lock(m_mutex);
        return m_stops;
    }
    // Forgets what came so far.
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_frames.clear();
        m_stops.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<RecordingFramePtr> m_frames;
    std::vector<QString> m_stops;
};

} // namespace tavrik::test
