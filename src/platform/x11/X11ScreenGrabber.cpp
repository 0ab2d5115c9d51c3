#include "platform/x11/X11ScreenGrabber.h"

#include "platform/desktop/ScreenSource.h"
#include "platform/x11/X11Connection.h"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace tavrik {

namespace {
const char* const kNotReadable = "The screen could not be read.";
const char* const kConnectionLost = "The connection to the display was lost.";

std::unique_ptr<X11Connection> connect(const QString& displayName)
{
    try {
        return X11Connection::open(displayName);
    } catch (const X11Error& e) {
        throw ScreenCaptureError(e.what());
    }
}
} // namespace

std::unique_ptr<X11ScreenGrabber> X11ScreenGrabber::open(const QString& displayName, QRect area)
{
    std::unique_ptr<X11Connection> connection = connect(displayName);
    auto grabber = std::make_unique<X11ScreenGrabber>(*connection, area);
    grabber->m_ownConnection = std::move(connection);
    return grabber;
}

X11ScreenGrabber::X11ScreenGrabber(X11Connection& connection, QRect area)
    : m_connection(connection)
    , m_area(area)
{
    if (area.isEmpty())
        throw ScreenCaptureError(kNotReadable);
    const xcb_setup_t* setup = xcb_get_setup(connection.get());
    const std::uint8_t depth = connection.screen()->root_depth;
    int bitsPerPixel = 0;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            bitsPerPixel = it.data->bits_per_pixel;
    }
    if ((depth != 24 && depth != 32) || bitsPerPixel != 32)
        throw ScreenCaptureError("The screen's colour depth is not supported.");
    // The pixel's bytes in memory follow the server's image byte order.
    m_format = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST ? PixelFormat::bgra : PixelFormat::argb;
    setUpSharedMemory();
}

X11ScreenGrabber::~X11ScreenGrabber()
{
    std::free(m_plainImage);
    if (m_shmAddress) {
        if (!m_connection.hasError()) {
            xcb_shm_detach(m_connection.get(), m_shmSegment);
            xcb_flush(m_connection.get());
        }
        ::shmdt(m_shmAddress);
    }
}

void X11ScreenGrabber::setUpSharedMemory()
{
    xcb_connection_t* c = m_connection.get();
    const auto* ext = xcb_get_extension_data(c, &xcb_shm_id);
    if (!ext || !ext->present)
        return; // plain GetImage instead
    const std::size_t bytes = std::size_t(m_area.width()) * std::size_t(m_area.height()) * 4;
    const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return;
    void* address = ::shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        ::shmctl(id, IPC_RMID, nullptr);
        return;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    XcbReply<xcb_generic_error_t> error(xcb_request_check(c, xcb_shm_attach_checked(c, segment, std::uint32_t(id), 0)));
    // Marked for removal now: it goes once both sides have detached, even if
    // this process dies.
    ::shmctl(id, IPC_RMID, nullptr);
    if (error) {
        ::shmdt(address);
        return;
    }
    m_shmSegment = segment;
    m_shmAddress = static_cast<std::uint8_t*>(address);
}

std::uint8_t* X11ScreenGrabber::grab()
{
    return grab(m_connection.root(), m_area.topLeft());
}

std::uint8_t* X11ScreenGrabber::grab(std::uint32_t drawable, QPoint at)
{
    xcb_connection_t* c = m_connection.get();
    const auto x = std::int16_t(at.x());
    const auto y = std::int16_t(at.y());
    const auto w = std::uint16_t(m_area.width());
    const auto h = std::uint16_t(m_area.height());
    xcb_generic_error_t* rawError = nullptr;
    if (m_shmAddress) {
        XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            c, xcb_shm_get_image(c, drawable, x, y, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_shmSegment, 0), &rawError));
        XcbReply<xcb_generic_error_t> error(rawError);
        if (!reply)
            throw ScreenCaptureError(m_connection.hasError() ? kConnectionLost : kNotReadable);
        return m_shmAddress;
    }
    std::free(m_plainImage);
    m_plainImage = nullptr;
    auto* reply = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y, w, h, ~0u), &rawError);
    XcbReply<xcb_generic_error_t> error(rawError);
    if (!reply)
        throw ScreenCaptureError(m_connection.hasError() ? kConnectionLost : kNotReadable);
    m_plainImage = reply;
    if (xcb_get_image_data_length(reply) < int(w) * int(h) * 4)
        throw ScreenCaptureError(kNotReadable);
    return xcb_get_image_data(reply);
}

} // namespace tavrik
