#include "platform/clipboard/ClipboardX11.h"

#include "platform/x11/X11Connection.h"

#include <xcb/xfixes.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>

#include <poll.h>

namespace tavrik {

struct ClipboardX11::Impl {
    std::unique_ptr<X11Connection> x;
    xcb_window_t window = XCB_WINDOW_NONE;
    std::uint8_t xfixesEventBase = 0;
    std::int64_t changes = 0;
    std::chrono::milliseconds timeout;
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    xcb_atom_t incr = XCB_ATOM_NONE;
    QHash<xcb_atom_t, QString> names;

    // Handles one event; true when it is the one `wanted` accepts.
    template <class Wanted>
    bool handle(xcb_generic_event_t* event, Wanted wanted)
    {
        const std::uint8_t type = event->response_type & 0x7f;
        if (xfixesEventBase && type == xfixesEventBase + XCB_XFIXES_SELECTION_NOTIFY) {
            ++changes;
            return false;
        }
        return wanted(event);
    }

    void drain()
    {
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(x->get())})
            handle(event.get(), [](xcb_generic_event_t*) { return false; });
    }

    // Waits for an event `wanted` accepts, counting selection changes on the way.
    template <class Wanted>
    XcbReply<xcb_generic_event_t> waitFor(Wanted wanted)
    {
        QElapsedTimer timer;
        timer.start();
        xcb_flush(x->get());
        for (;;) {
            while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(x->get())}) {
                if (handle(event.get(), wanted))
                    return event;
            }
            const qint64 left = timeout.count() - timer.elapsed();
            if (left <= 0 || x->hasError())
                return nullptr;
            pollfd fd{x->fileDescriptor(), POLLIN, 0};
            ::poll(&fd, 1, int(left));
        }
    }

    // The selection converted to `target`; nothing when the owner refused or
    // did not answer in time.
    std::optional<QByteArray> convert(xcb_atom_t target)
    {
        xcb_connection_t* c = x->get();
        drain();
        xcb_delete_property(c, window, property);
        xcb_convert_selection(c, window, clipboard, target, property, XCB_CURRENT_TIME);
        XcbReply<xcb_generic_event_t> event = waitFor([&](xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(e);
            return notify->requestor == window && notify->selection == clipboard;
        });
        if (!event)
            return std::nullopt;
        const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
        if (notify->property == XCB_ATOM_NONE)
            return std::nullopt;
        XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxBytes / 4), nullptr));
        if (!reply)
            return std::nullopt;
        if (reply->type != incr) {
            return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get()));
        }
        // Incremental: the owner writes chunks as we delete each one; an
        // empty chunk ends the transfer.
        QByteArray data;
        for (;;) {
            XcbReply<xcb_generic_event_t> changed = waitFor([&](xcb_generic_event_t* e) {
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                return p->window == window && p->atom == property && p->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!changed)
                return std::nullopt;
            XcbReply<xcb_get_property_reply_t> chunk(
                xcb_get_property_reply(c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxBytes / 4), nullptr));
            if (!chunk)
                return std::nullopt;
            const int length = xcb_get_property_value_length(chunk.get());
            if (length == 0)
                return data;
            data.append(static_cast<const char*>(xcb_get_property_value(chunk.get())), length);
            if (std::size_t(data.size()) > kMaxBytes)
                return std::nullopt;
        }
    }

    QString atomName(xcb_atom_t atom)
    {
        if (const auto it = names.constFind(atom); it != names.constEnd())
            return *it;
        xcb_connection_t* c = x->get();
        XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
        QString name;
        if (reply)
            name = QString::fromLatin1(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
        names.insert(atom, name);
        return name;
    }
};

ClipboardX11::ClipboardX11(const QString& displayName, std::chrono::milliseconds timeout)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->timeout = timeout;
    m_impl->x = X11Connection::open(displayName);
    xcb_connection_t* c = m_impl->x->get();
    const auto* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!ext || !ext->present)
        throw X11Error("The X display has no XFixes extension.");
    XcbReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    if (!version)
        throw X11Error("The X display has no XFixes extension.");
    m_impl->xfixesEventBase = ext->first_event;

    m_impl->window = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_impl->window, m_impl->x->root(), -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    m_impl->clipboard = m_impl->x->atom("CLIPBOARD");
    m_impl->property = m_impl->x->atom("TAVRIK_CLIPBOARD");
    m_impl->incr = m_impl->x->atom("INCR");
    xcb_xfixes_select_selection_input(c, m_impl->window, m_impl->clipboard,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(c);
}

ClipboardX11::~ClipboardX11()
{
    if (m_impl->x && m_impl->window != XCB_WINDOW_NONE) {
        xcb_destroy_window(m_impl->x->get(), m_impl->window);
        xcb_flush(m_impl->x->get());
    }
}

std::int64_t ClipboardX11::changeCount()
{
    m_impl->drain();
    return m_impl->changes;
}

QStringList ClipboardX11::formats()
{
    const std::optional<QByteArray> data = m_impl->convert(m_impl->x->atom("TARGETS"));
    QStringList result;
    if (!data)
        return result;
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(data->constData());
    const qsizetype count = data->size() / qsizetype(sizeof(xcb_atom_t));
    for (qsizetype i = 0; i < count; ++i) {
        const QString name = m_impl->atomName(atoms[i]);
        if (!name.isEmpty())
            result.append(name);
    }
    return result;
}

std::optional<QString> ClipboardX11::text()
{
    if (const auto utf8 = m_impl->convert(m_impl->x->atom("UTF8_STRING")))
        return QString::fromUtf8(*utf8);
    if (const auto latin1 = m_impl->convert(XCB_ATOM_STRING))
        return QString::fromLatin1(*latin1);
    return std::nullopt;
}

} // namespace tavrik
