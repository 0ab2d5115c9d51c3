#include "platform/x11/FrontAppSourceX11.h"

#include "common/Log.h"
#include "platform/identity/AppIdentity.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowTracker.h"

#include <QSocketNotifier>

namespace tavrik {

struct FrontAppSourceX11::Impl {
    std::shared_ptr<const AppIdentity> identity;
    QString displayName;
    std::unique_ptr<X11Connection> query;
    std::unique_ptr<X11WindowTracker> tracker;
    std::unique_ptr<X11Connection> events;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> changed;

    X11Connection* queryConnection()
    {
        if (query && query->hasError()) {
            tracker.reset();
            query.reset();
        }
        if (!query) {
            try {
                query = X11Connection::open(displayName);
                tracker = std::make_unique<X11WindowTracker>(*query, identity);
            } catch (const X11Error&) {
                return nullptr;
            }
        }
        return query.get();
    }

    void drain()
    {
        if (!events)
            return;
        const xcb_atom_t active = events->atom("_NET_ACTIVE_WINDOW");
        bool activeChanged = false;
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(events->get())}) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
                activeChanged |= reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->atom == active;
        }
        if (events->hasError()) {
            qCWarning(lcCapture, "Lost the X connection that watches the front window");
            notifier.reset();
            events.reset();
            return;
        }
        if (activeChanged && changed)
            changed();
    }
};

FrontAppSourceX11::FrontAppSourceX11(std::shared_ptr<const AppIdentity> identity, QString displayName)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->identity = identity ? std::move(identity) : std::make_shared<const AppIdentity>();
    m_impl->displayName = std::move(displayName);
}

FrontAppSourceX11::~FrontAppSourceX11() = default;

void FrontAppSourceX11::start(std::function<void()> changed)
{
    if (m_impl->events)
        return;
    m_impl->changed = std::move(changed);
    try {
        m_impl->events = X11Connection::open(m_impl->displayName);
    } catch (const X11Error& e) {
        qCWarning(lcCapture, "The front window cannot be watched: %s", e.what());
        return;
    }
    X11Connection& events = *m_impl->events;
    events.atom("_NET_ACTIVE_WINDOW"); // interned before events can arrive
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(events.get(), events.root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(events.get());
    m_impl->notifier = std::make_unique<QSocketNotifier>(events.fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(m_impl->notifier.get(), &QSocketNotifier::activated, m_impl->notifier.get(), [impl = m_impl.get()] { impl->drain(); });
}

std::optional<FrontApp> FrontAppSourceX11::frontApp()
{
    X11Connection* connection = m_impl->queryConnection();
    if (!connection)
        return std::nullopt;
    const auto window = connection->cardinalProperty(connection->root(), connection->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!window || *window == XCB_WINDOW_NONE)
        return std::nullopt;
    // Read afresh each time: a window id can be reused by another client.
    const X11WindowOwner owner = m_impl->tracker->lookUpOwner(*window);
    return FrontApp{owner.pid, owner.appID, owner.appName};
}

} // namespace tavrik
