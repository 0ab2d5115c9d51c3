#include "api/LiveStream.h"

#include "api/APIResponse.h"
#include "common/Text.h"

#include <QStringList>

namespace tavrik {

std::set<EventBus::Kind> LiveStream::parseKinds(const std::optional<QString>& types)
{
    static const std::set<EventBus::Kind> kAll{EventBus::Kind::screen, EventBus::Kind::transcript, EventBus::Kind::meeting,
                                               EventBus::Kind::agent};
    std::set<EventBus::Kind> kinds;
    for (const QString& piece : types.value_or(QString()).split(u',', Qt::SkipEmptyParts)) {
        const QString lower = trimmedSpacesAndTabs(piece).toString().toLower();
        for (const EventBus::Kind kind : kAll) {
            if (EventBus::kindName(kind) == lower)
                kinds.insert(kind);
        }
    }
    return kinds.empty() ? kAll : kinds;
}

QByteArray LiveStream::opening(const std::set<EventBus::Kind>& kinds)
{
    QStringList names;
    for (const EventBus::Kind kind : kinds)
        names.append(EventBus::kindName(kind));
    names.sort();
    return QByteArrayLiteral("HTTP/1.1 200 OK\r\n"
                             "Content-Type: text/event-stream; charset=utf-8\r\n"
                             "Cache-Control: no-store\r\n"
                             "Connection: keep-alive\r\n\r\n")
        + ": connected; events: " + names.join(u',').toUtf8() + "\n\n";
}

QByteArray LiveStream::keepAlive()
{
    return QByteArrayLiteral(": keep-alive\n\n");
}

QByteArray LiveStream::refusal()
{
    return APIResponse::error(QStringLiteral("Too many live streams are open (at most %1).").arg(EventBus::kMaxSubscribers), 400)
        .httpData();
}

} // namespace tavrik
