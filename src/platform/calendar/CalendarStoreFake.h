#pragma once

#include "platform/calendar/CalendarStore.h"

#include <mutex>

namespace tavrik {

// For tests: a calendar of the events a test puts in. Answers like the real
// store: only events that overlap the asked range, and none at all while
// `setAvailable(false)`. Remembers the last range asked for.
class CalendarStoreFake final : public CalendarStore {
public:
    bool isAvailable() override
    {
        std::lock_guard lock(m_mutex);
        return m_available;
    }

    std::optional<std::vector<CalendarEvent>> events(const QDateTime& from, const QDateTime& to) override
    {
        std::lock_guard lock(m_mutex);
        m_lastRange = {from, to};
        ++m_reads;
        if (!m_available)
            return std::nullopt;
        std::vector<CalendarEvent> overlapping;
        for (const CalendarEvent& event : m_events) {
            if (event.start < to && event.end > from)
                overlapping.push_back(event);
        }
        return overlapping;
    }

    void setAvailable(bool available)
    {
        std::lock_guard lock(m_mutex);
        m_available = available;
    }
    void setEvents(std::vector<CalendarEvent> events)
    {
        std::lock_guard lock(m_mutex);
        m_events = std::move(events);
    }
    std::pair<QDateTime, QDateTime> lastRange() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastRange;
    }
    int reads() const
    {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }

private:
    mutable std::mutex m_mutex;
    bool m_available = true;
    std::vector<CalendarEvent> m_events;
    std::pair<QDateTime, QDateTime> m_lastRange;
    int m_reads = 0;
};

} // namespace tavrik
