#include "platform/x11/AppLauncherX11.h"

#include "common/Log.h"
#include "platform/desktop/DesktopEntryLauncher.h"
#include "platform/identity/AppIdentity.h"
#include "platform/x11/WindowListX11.h"
#include "platform/x11/X11Connection.h"

#include <QDeadlineTimer>

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <chrono>
#include <mutex>

namespace tavrik {

namespace {

constexpr std::uint32_t kSourceUser = 2; // EWMH source indication: a pager, i.e. the user's choice
constexpr xcb_keysym_t kControlL = 0xffe3;
constexpr xcb_keysym_t kLetterV = 0x0076;
constexpr std::chrono::milliseconds kTimestampWait{500};

struct KeySymbolsFree {
    void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};

} // namespace

struct AppLauncherX11::Impl {
    std::shared_ptr<const DesktopEntryIndex> index;
    QString displayName;
    WindowListX11 windows;
    std::mutex mutex;
    std::unique_ptr<X11Connection> connection;
    xcb_window_t timeWindow = XCB_WINDOW_NONE; // an unmapped window whose property changes tell the server time

    Impl(std::shared_ptr<const DesktopEntryIndex> entries, QString display)
        : index(std::move(entries))
        , displayName(display)
        , windows(std::make_shared<const AppIdentity>(index), std::move(display))
    {
    }

    // Under the mutex. nullptr when the display cannot be reached.
    X11Connection* ensureConnection()
    {
        if (connection && connection->hasError()) {
            connection.reset();
            timeWindow = XCB_WINDOW_NONE;
        }
        if (!connection) {
            try {
                connection = X11Connection::open(displayName);
            } catch (const X11Error& error) {
                qCInfo(lcWindows, "Cannot reach the display to bring an app forward: %s", error.what());
                return nullptr;
            }
        }
        return connection.get();
    }

    // The server's current time: the X protocol hands it out only in events,
    // so a property of our own window is touched and its notification read.
    // Nothing else is selected on this connection, so every event read here
    // is ours or an error to drop.
    xcb_timestamp_t serverTime()
    {
        xcb_connection_t* c = connection->get();
        if (timeWindow == XCB_WINDOW_NONE) {
            timeWindow = xcb_generate_id(c);
            const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_create_window(c, XCB_COPY_FROM_PARENT, timeWindow, connection->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                              XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        }
        const xcb_atom_t atom = connection->atom("_TAVRIK_TIMESTAMP");
        xcb_change_property(c, XCB_PROP_MODE_APPEND, timeWindow, atom, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(c);
        // A guard against a server that stopped answering, not a timer of ours.
        const QDeadlineTimer deadline(kTimestampWait);
        while (!connection->hasError()) {
            while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
                if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    continue;
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
                if (notify->window == timeWindow && notify->atom == atom)
                    return notify->time;
            }
            if (deadline.hasExpired())
                break;
            pollfd fd{connection->fileDescriptor(), POLLIN, 0};
            ::poll(&fd, 1, int(deadline.remainingTime()));
        }
        return XCB_CURRENT_TIME;
    }

    std::optional<std::uint32_t> activeWindow()
    {
        return connection->cardinalProperty(connection->root(), connection->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    }
};

AppLauncherX11::AppLauncherX11(std::shared_ptr<const DesktopEntryIndex> index, QString displayName)
    : m_impl(std::make_unique<Impl>(index ? std::move(index) : std::make_shared<const DesktopEntryIndex>(), std::move(displayName)))
{
}

AppLauncherX11::~AppLauncherX11() = default;

bool AppLauncherX11::activate(const QString& appID)
{
    if (appID.isEmpty())
        return false;
    std::optional<std::uint32_t> target;
    for (const DesktopWindow& window : m_impl->windows.managedWindows()) {
        if (window.appID == appID && window.layer == 0) {
            target = window.id;
            break;
        }
    }
    if (!target)
        return false;

    std::lock_guard lock(m_impl->mutex);
    X11Connection* x = m_impl->ensureConnection();
    if (!x)
        return false;
    xcb_connection_t* c = x->get();
    const xcb_timestamp_t time = m_impl->serverTime();
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = *target;
    message.type = x->atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = kSourceUser;
    message.data.data32[1] = time;
    message.data.data32[2] = m_impl->activeWindow().value_or(XCB_WINDOW_NONE);
    xcb_send_event(c, 0, x->root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // Window managers that keep activation and stacking apart still raise
    // on a restack request, which the server hands them as ConfigureRequest.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, *target, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c);
    return !x->hasError();
}

bool AppLauncherX11::launch(const QString& appID)
{
    return launchDesktopEntry(*m_impl->index, appID);
}

bool AppLauncherX11::pasteInto(std::uint32_t windowID)
{
    if (windowID == XCB_WINDOW_NONE)
        return false;
    std::lock_guard lock(m_impl->mutex);
    X11Connection* x = m_impl->ensureConnection();
    if (!x)
        return false;
    xcb_connection_t* c = x->get();
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present)
        return false;
    if (m_impl->activeWindow() != windowID)
        return false;

    // Keycodes from the current keyboard mapping, which the user may change
    // at any time.
    std::unique_ptr<xcb_key_symbols_t, KeySymbolsFree> symbols(xcb_key_symbols_alloc(c));
    if (!symbols)
        return false;
    const auto firstKeycode = [&](xcb_keysym_t keysym) {
        std::unique_ptr<xcb_keycode_t, XcbFree> codes(xcb_key_symbols_get_keycode(symbols.get(), keysym));
        return codes ? codes.get()[0] : xcb_keycode_t(XCB_NO_SYMBOL);
    };
    const xcb_keycode_t control = firstKeycode(kControlL);
    const xcb_keycode_t v = firstKeycode(kLetterV);
    if (control == XCB_NO_SYMBOL || v == XCB_NO_SYMBOL)
        return false;
    const struct {
        std::uint8_t type;
        xcb_keycode_t key;
    } strokes[] = {{XCB_KEY_PRESS, control}, {XCB_KEY_PRESS, v}, {XCB_KEY_RELEASE, v}, {XCB_KEY_RELEASE, control}};
    for (const auto& stroke : strokes)
        xcb_test_fake_input(c, stroke.type, stroke.key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    // A round trip: the server has handled the keys when it answers.
    XcbReply<xcb_get_input_focus_reply_t> synced(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return synced && !x->hasError();
}

} // namespace tavrik
