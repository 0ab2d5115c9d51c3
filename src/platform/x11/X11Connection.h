#pragma once

#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace tavrik {

// A failure to reach or use the X display; what() is a sentence for the log
// or the user.
class X11Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// XCB replies and events are malloc'd.
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// One connection to the X display, its default screen and a cache of atoms.
// XCB is thread-safe, so one connection may be used from several threads; the
// classes here still give each event consumer a connection of its own, since
// events go to whoever reads the connection next.
class X11Connection {
public:
    // Connects to `displayName`, or to $DISPLAY when empty. Throws X11Error.
    static std::unique_ptr<X11Connection> open(const QString& displayName = {});
    ~X11Connection();

    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* get() const { return m_connection; }
    xcb_screen_t* screen() const { return m_screen; }
    xcb_window_t root() const { return m_screen->root; }
    int fileDescriptor() const { return xcb_get_file_descriptor(m_connection); }
    bool hasError() const { return xcb_connection_has_error(m_connection) != 0; }

    // Interns (once) and returns the atom; XCB_ATOM_NONE when the server does
    // not answer.
    xcb_atom_t atom(const char* name);

    // The first 32-bit value of a CARDINAL or WINDOW property.
    std::optional<std::uint32_t> cardinalProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);

    // Whether a compositing manager draws this screen now (it owns
    // _NET_WM_CM_S<screen>): then windows keep pixmaps of their own and
    // translucent windows show what lies beneath; without one, their
    // translucent parts show black. Also false when the server cannot name
    // window pixmaps (Composite before 0.2).
    bool compositingManagerRuns();

    // Whether the server is XWayland, a Wayland compositor's X server: its
    // root window holds none of the Wayland clients' pixels.
    bool isXwayland();

private:
    X11Connection(xcb_connection_t* connection, xcb_screen_t* screen, int screenNumber);

    xcb_connection_t* m_connection;
    xcb_screen_t* m_screen;
    int m_screenNumber;
    std::mutex m_atomMutex;
    std::unordered_map<std::string, xcb_atom_t> m_atoms;
};

} // namespace tavrik
