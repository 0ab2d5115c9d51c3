#include "platform/x11/IdleTimeSourceX11.h"

#include "platform/x11/X11Connection.h"

#include <xcb/screensaver.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

namespace tavrik {

namespace {

std::unique_ptr<X11Connection> reopen(std::unique_ptr<X11Connection> connection, const QString& displayName)
{
    if (connection && !connection->hasError())
        return connection;
    try {
        return X11Connection::open(displayName);
    } catch (const X11Error&) {
        return nullptr;
    }
}

// Debian ships no XCB binding for DPMS, so its one request used here,
// DPMSInfo (minor opcode 7), is sent by hand. Reply: power level (0 on,
// 1 standby, 2 suspend, 3 off) and whether DPMS is enabled.
xcb_extension_t dpmsExtension = {"DPMS", 0};

struct DpmsInfoReply {
    std::uint8_t responseType;
    std::uint8_t pad0;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint16_t powerLevel;
    std::uint8_t state;
    std::uint8_t pad1[21];
};

std::optional<bool> dpmsAsleep(xcb_connection_t* c)
{
    const auto* ext = xcb_get_extension_data(c, &dpmsExtension);
    if (!ext || !ext->present)
        return std::nullopt;
    struct {
        std::uint8_t majorOpcode;
        std::uint8_t minorOpcode;
        std::uint16_t length;
    } request = {0, 7, 0};
    iovec parts[4];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof(request);
    parts[3].iov_base = nullptr;
    parts[3].iov_len = 0;
    xcb_protocol_request_t protocol = {2, &dpmsExtension, 7, 0};
    const unsigned int sequence = xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &protocol);
    xcb_generic_error_t* rawError = nullptr;
    XcbReply<DpmsInfoReply> reply(static_cast<DpmsInfoReply*>(xcb_wait_for_reply(c, sequence, &rawError)));
    XcbReply<xcb_generic_error_t> error(rawError);
    if (!reply)
        return std::nullopt;
    return reply->state != 0 && reply->powerLevel != 0;
}

} // namespace

IdleTimeSourceX11::IdleTimeSourceX11(QString displayName)
    : m_displayName(std::move(displayName))
{
}

IdleTimeSourceX11::~IdleTimeSourceX11() = default;

X11Connection* IdleTimeSourceX11::connectionLocked()
{
    m_connection = reopen(std::move(m_connection), m_displayName);
    return m_connection.get();
}

std::optional<double> IdleTimeSourceX11::idleSeconds()
{
    std::lock_guard lock(m_mutex);
    X11Connection* connection = connectionLocked();
    if (!connection)
        return std::nullopt;
    xcb_connection_t* c = connection->get();
    XcbReply<xcb_screensaver_query_info_reply_t> info(
        xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, connection->root()), nullptr));
    if (!info)
        return std::nullopt;
    return info->ms_since_user_input / 1000.0;
}

DisplayPowerSourceX11::DisplayPowerSourceX11(QString displayName)
    : m_displayName(std::move(displayName))
{
}

DisplayPowerSourceX11::~DisplayPowerSourceX11() = default;

X11Connection* DisplayPowerSourceX11::connectionLocked()
{
    m_connection = reopen(std::move(m_connection), m_displayName);
    return m_connection.get();
}

bool DisplayPowerSourceX11::displaysAsleep()
{
    std::lock_guard lock(m_mutex);
    X11Connection* connection = connectionLocked();
    if (!connection)
        return false;
    xcb_connection_t* c = connection->get();
    if (dpmsAsleep(c).value_or(false))
        return true;
    XcbReply<xcb_screensaver_query_info_reply_t> info(
        xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, connection->root()), nullptr));
    return info && info->state == XCB_SCREENSAVER_STATE_ON;
}

} // namespace tavrik
