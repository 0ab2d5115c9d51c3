#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cstdint>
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

    // What a `screen` event tells about one stored capture.
    struct ScreenCapture {
        std::int64_t id = 0;
        QDateTime capturedAt;
        QString appName;
        QString bundleID;
        QString source; // "ax", "ocr" or "clipboard"
        QString text;
        QString title;
        std::optional<QString> url;
    };
    // Reads a capture by id; nothing when it is gone or cannot be read.
    using ReadCapture = std::function<std::optional<ScreenCapture>(std::int64_t id)>;

    static constexpr int kMaxSubscribers = 8;
    static constexpr qsizetype kScreenTextLimit = 2000; // user-perceived characters

    EventBus() = default;
    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    // The process's bus, created empty on first use.
    static EventBus& shared();

    // "screen", "transcript", "meeting", "agent": the event name in each frame.
    static QString kindName(Kind kind);
    // The names of the kinds in the set, in the kinds' order.
    static QStringList kindNames(const std::set<Kind>& kinds);

    // Nothing when kMaxSubscribers are already registered; the caller tells its
    // client that too many streams are open.
    std::optional<QUuid> subscribe(std::set<Kind> kinds, Deliver deliver);
    // An unknown id changes nothing. A frame already on its way may still
    // arrive after this returns; none published later will.
    void unsubscribe(const QUuid& id);

    // For publishers that would otherwise build a payload nobody receives.
    bool hasSubscribers(Kind kind) const;
    std::size_t subscriberCount() const;

    // Never throws. A payload that cannot be written as JSON goes out as "{}".
    void publish(Kind kind, const nlohmann::json& payload);

    // One `screen` event per id, in order, for the captures the writer has just
    // stored. Reads nothing when nobody listens to `screen`; an id that reads
    // as nothing is skipped. The bus knows no database: `read` does.
    void publishCaptures(const QList<std::int64_t>& ids, const ReadCapture& read);
    // The `screen` payload: the text cut to kScreenTextLimit characters, never
    // inside one; a capture without a web address has "url": null.
    static nlohmann::json screenPayload(const ScreenCapture& capture);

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
