#include "common/EventBus.h"

#include "common/DateForm.h"
#include "common/Json.h"
#include "common/Text.h"

#include <vector>

namespace tavrik {

EventBus& EventBus::shared()
{
    static EventBus bus;
    return bus;
}

QString EventBus::kindName(Kind kind)
{
    switch (kind) {
    case Kind::screen:
        return QStringLiteral("screen");
    case Kind::transcript:
        return QStringLiteral("transcript");
    case Kind::meeting:
        return QStringLiteral("meeting");
    case Kind::agent:
        return QStringLiteral("agent");
    }
    return QString();
}

QStringList EventBus::kindNames(const std::set<Kind>& kinds)
{
    QStringList names;
    for (Kind kind : kinds)
        names << kindName(kind);
    return names;
}

nlohmann::json EventBus::screenPayload(const ScreenCapture& capture)
{
    return {{"app", capture.appName.toStdString()},
            {"at", DateForm::toApiText(capture.capturedAt).toStdString()},
            {"bundleID", capture.bundleID.toStdString()},
            {"id", capture.id},
            {"source", capture.source.toStdString()},
            {"text", graphemePrefix(capture.text, kScreenTextLimit).toStdString()},
            {"title", capture.title.toStdString()},
            {"url", capture.url ? nlohmann::json(capture.url->toStdString()) : nlohmann::json(nullptr)}};
}

void EventBus::publishCaptures(const QList<std::int64_t>& ids, const ReadCapture& read)
{
    if (!hasSubscribers(Kind::screen))
        return;
    for (std::int64_t id : ids) {
        std::optional<ScreenCapture> capture;
        try {
            capture = read(id);
        } catch (...) {
            // A failed read skips this capture, as a deleted one would be.
        }
        if (capture)
            publish(Kind::screen, screenPayload(*capture));
    }
}

std::optional<QUuid> EventBus::subscribe(std::set<Kind> kinds, Deliver deliver)
{
    std::lock_guard lock(m_mutex);
    if (m_subscribers.size() >= std::size_t(kMaxSubscribers))
        return std::nullopt;
    const QUuid id = QUuid::createUuid();
    m_subscribers.emplace(id, Subscriber{std::move(kinds), std::move(deliver)});
    return id;
}

void EventBus::unsubscribe(const QUuid& id)
{
    Deliver removed;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_subscribers.find(id);
        if (found == m_subscribers.end())
            return;
        removed = std::move(found->second.deliver);
        m_subscribers.erase(found);
    }
    // Whatever the callback captured is released outside the lock.
}

std::size_t EventBus::subscriberCount() const
{
    std::lock_guard lock(m_mutex);
    return m_subscribers.size();
}

bool EventBus::hasSubscribers(Kind kind) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& [id, subscriber] : m_subscribers) {
        if (subscriber.kinds.count(kind))
            return true;
    }
    return false;
}

QByteArray EventBus::frame(Kind kind, const nlohmann::json& payload)
{
    JsonForm form;
    form.sortedKeys = true;
    form.escapeSlashes = true;
    const std::optional<std::string> data = Json::tryWrite(payload, form);

    QByteArray bytes;
    bytes += "event: ";
    bytes += kindName(kind).toUtf8();
    bytes += "\ndata: ";
    if (data)
        bytes += QByteArray::fromStdString(*data);
    else
        bytes += "{}";
    bytes += "\n\n";
    return bytes;
}

void EventBus::publish(Kind kind, const nlohmann::json& payload)
{
    std::vector<Deliver> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, subscriber] : m_subscribers) {
            if (subscriber.kinds.count(kind))
                targets.push_back(subscriber.deliver);
        }
    }
    if (targets.empty())
        return;

    QByteArray bytes;
    try {
        bytes = frame(kind, payload);
    } catch (...) {
        // Out of memory while building the frame: the event is dropped, as
        // publishing must never fail the write that announced it.
        return;
    }
    for (const Deliver& deliver : targets) {
        try {
            deliver(bytes);
        } catch (...) {
            // A subscriber's failure is its own; the others still get the frame.
        }
    }
}

} // namespace tavrik
