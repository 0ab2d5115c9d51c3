#include "platform/x11/X11Monitors.h"

#include <xcb/randr.h>

#include <algorithm>

namespace tavrik {

std::vector<QRect> x11MonitorFrames(X11Connection& connection)
{
    xcb_connection_t* c = connection.get();
    std::vector<std::pair<QRect, bool>> found;
    if (const auto* ext = xcb_get_extension_data(c, &xcb_randr_id); ext && ext->present) {
        XcbReply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        if (version && (version->major_version > 1 || version->minor_version >= 5)) {
            XcbReply<xcb_randr_get_monitors_reply_t> monitors(
                xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, connection.root(), 1), nullptr));
            if (monitors) {
                for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
                    const QRect frame(it.data->x, it.data->y, it.data->width, it.data->height);
                    if (!frame.isEmpty())
                        found.emplace_back(frame, it.data->primary != 0);
                }
            }
        }
    }
    std::stable_partition(found.begin(), found.end(), [](const auto& m) { return m.second; });
    std::vector<QRect> frames;
    for (const auto& m : found)
        frames.push_back(m.first);
    if (frames.empty()) {
        const xcb_screen_t* screen = connection.screen();
        frames.emplace_back(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    }
    return frames;
}

} // namespace tavrik
