#include "platform/x11/X11Monitors.h"

#include <xcb/randr.h>

#include <algorithm>

namespace tavrik {

std::vector<DisplayInfo> x11Monitors(X11Connection& connection)
{
    xcb_connection_t* c = connection.get();
    std::vector<DisplayInfo> result;
    if (const auto* ext = xcb_get_extension_data(c, &xcb_randr_id); ext && ext->present) {
        XcbReply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        if (version && (version->major_version > 1 || version->minor_version >= 5)) {
            XcbReply<xcb_randr_get_monitors_reply_t> monitors(
                xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, connection.root(), 1), nullptr));
            if (monitors) {
                std::vector<xcb_get_atom_name_cookie_t> names;
                for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
                    DisplayInfo display;
                    display.id = it.data->name;
                    display.frame = QRect(it.data->x, it.data->y, it.data->width, it.data->height);
                    display.primary = it.data->primary;
                    result.push_back(display);
                    names.push_back(xcb_get_atom_name(c, it.data->name));
                }
                for (std::size_t i = 0; i < names.size(); ++i) {
                    XcbReply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c, names[i], nullptr));
                    if (name)
                        result[i].name = QString::fromLatin1(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
                }
            }
        }
    }
    std::erase_if(result, [](const DisplayInfo& d) { return d.frame.isEmpty(); });
    if (result.empty()) {
        const xcb_screen_t* screen = connection.screen();
        result.push_back({screen->root, QStringLiteral("screen"), QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels), true});
    }
    std::stable_partition(result.begin(), result.end(), [](const DisplayInfo& d) { return d.primary; });
    return result;
}

std::vector<QRect> x11MonitorFrames(X11Connection& connection)
{
    std::vector<QRect> frames;
    for (const DisplayInfo& display : x11Monitors(connection))
        frames.push_back(display.frame);
    return frames;
}

xcb_window_t x11TopLevelOf(X11Connection& connection, xcb_window_t window)
{
    xcb_connection_t* c = connection.get();
    for (int depth = 0; depth < 16; ++depth) {
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree)
            return XCB_WINDOW_NONE;
        if (tree->parent == connection.root() || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

} // namespace tavrik
