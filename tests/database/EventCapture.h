#pragma once

#include "common/EventBus.h"
#include "common/Json.h"

#include <QByteArray>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace tavrik::test {

// A real subscriber of the process's bus for the length of a test. Frames are
// parsed back into their event name and JSON payload; `onFrame` runs inside
// the delivery, where a test can look at the store as the subscriber would.
class EventCapture {
public:
    struct Event {
        QByteArray name;
        nlohmann::json payload;
    };

    explicit EventCapture(std::set<EventBus::Kind> kinds)
    {
        m_id = EventBus::shared().subscribe(std::move(kinds), [this](const QByteArray& frame) {
            Event event;
            const qsizetype dataAt = frame.indexOf("\ndata: ");
            event.name = frame.mid(7, dataAt - 7);
            const QByteArray data = frame.mid(dataAt + 7, frame.size() - dataAt - 7 - 2);
            event.payload = Json::parse(data.toStdString()).value_or(nlohmann::json());
            m_events.push_back(event);
            m_frames.push_back(frame);
            if (onFrame)
                onFrame(event);
        });
        EXPECT_TRUE(m_id.has_value());
    }
    ~EventCapture()
    {
        if (m_id)
            EventBus::shared().unsubscribe(*m_id);
    }
    EventCapture(const EventCapture&) = delete;
    EventCapture& operator=(const EventCapture&) = delete;

    const std::vector<Event>& events() const { return m_events; }
    const std::vector<QByteArray>& frames() const { return m_frames; }

    std::function<void(const Event&)> onFrame;

private:
    std::optional<QUuid> m_id;
    std::vector<Event> m_events;
    std::vector<QByteArray> m_frames;
};

} // namespace tavrik::test
