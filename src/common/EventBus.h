#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace tavrik {

// The in-process publisher of live events. A publisher hands over a kind and a
// payload; the bus writes the payload once as a server-sent-event frame and
// hands the same bytes to every subscriber of that kind. The subscribers are
// the local API's live streams, each writing frames to its own connection, so
// their number is capped. Nothing is kept: an event nobody listens to is gone.
//
// Threads: the bus has no thread of its own. The lock guards the subscriber
// table only and is never held while a callback runs, so a callback may
// subscribe or unsubscribe, and a slow subscriber never holds up another
// publisher's lock. Deliveries happen on the publishing thread, possibly on
// two threads at once; every deliver callback must accept that.
class EventBus {
public:
    enum class Kind { screen, transcript, meeting, agent };

    using Deliver = std::function<void(const QByteArray& frame)>;

    static constexpr int kMaxSubscribers = 8;

    EventBus() = default;
    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    // The process's bus, created empty on first use.
    static EventBus& shared();

    // "screen", "transcript", "meeting", "agent": the event name in each frame.
    static QString kindName(Kind kind);

    // Nothing when kMaxSubscribers are already registered; the caller tells its
    // client that too many streams are open.
    std::optional<QUuid> subscribe(std::set<Kind> kinds, Deliver deliver);
    // An unknown id changes nothing. A frame already on its way may still
    // arrive after this returns; none published later will.
    void unsubscribe(const QUuid& id);

    // For publishers that would otherwise build a payload nobody receives.
    bool hasSubscribers(Kind kind) const;

    // Never throws. A payload that cannot be written as JSON goes out as "{}".
    void publish(Kind kind, const nlohmann::json& payload);

    // The frame exactly as subscribers receive it:
    // "event: <kind>\ndata: <JSON, keys sorted, compact, '/' escaped>\n\n".
    static QByteArray frame(Kind kind, const nlohmann::json& payload);

private:
    struct Subscriber {
        std::set<Kind> kinds;
        Deliver deliver;
    };

    mutable std::mutex m_mutex;
    std::map<QUuid, Subscriber> m_subscribers;
};

} // namespace tavrik
