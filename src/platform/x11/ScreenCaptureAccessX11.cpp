#include "platform/x11/ScreenCaptureAccessX11.h"

#include "platform/x11/X11Connection.h"

#include <xcb/shm.h>

#include <sys/shm.h>

namespace tavrik {

ScreenCaptureAccessX11::ScreenCaptureAccessX11(QString displayName)
    : m_displayName(std::move(displayName))
{
}

bool ScreenCaptureAccessX11::canCapture()
{
    std::unique_ptr<X11Connection> connection;
    try {
        connection = X11Connection::open(m_displayName);
    } catch (const X11Error&) {
        return false;
    }
    xcb_connection_t* c = connection->get();
    const auto* extension = xcb_get_extension_data(c, &xcb_shm_id);
    if (!extension || !extension->present)
        return false;

    // The extension can be present yet unusable (a remote display, a server
    // that refuses the segment), so one pixel is read through a segment.
    const int id = ::shmget(IPC_PRIVATE, 4, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* address = ::shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        ::shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    XcbReply<xcb_generic_error_t> attachError(xcb_request_check(c, xcb_shm_attach_checked(c, segment, std::uint32_t(id), 0)));
    // Marked for removal now: it goes once both sides have detached.
    ::shmctl(id, IPC_RMID, nullptr);
    bool read = false;
    if (!attachError) {
        xcb_generic_error_t* rawError = nullptr;
        XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            c, xcb_shm_get_image(c, connection->root(), 0, 0, 1, 1, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0), &rawError));
        XcbReply<xcb_generic_error_t> imageError(rawError);
        read = reply && !imageError;
        xcb_shm_detach(c, segment);
        xcb_flush(c);
    }
    ::shmdt(address);
    return read;
}

} // namespace tavrik
