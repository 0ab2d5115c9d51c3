#pragma once

#include "platform/desktop/PixelBuffer.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

namespace tavrik {

class X11Connection;

// Copies one rectangle of the root window into memory: through a MIT-SHM
// segment when the server offers one (the server writes straight into our
// memory), else with a plain GetImage. Only 32-bit pixels (depth 24 or 32)
// are supported. Not thread-safe; one grabber per thread.
class X11ScreenGrabber {
public:
    // Uses the connection, which must outlive the grabber. Throws ScreenCaptureError.
    X11ScreenGrabber(X11Connection& connection, QRect area);
    // With a connection of its own to `displayName` ($DISPLAY when empty).
    static std::unique_ptr<X11ScreenGrabber> open(const QString& displayName, QRect area);
    ~X11ScreenGrabber();

    X11ScreenGrabber(const X11ScreenGrabber&) = delete;
    X11ScreenGrabber& operator=(const X11ScreenGrabber&) = delete;

    // The area's pixels, rows of stride() bytes, valid until the next grab;
    // the caller may paint into them. Throws ScreenCaptureError.
    std::uint8_t* grab();
    // The same amount of pixels read from another drawable of 32-bit pixels
    // (a window's pixmap), starting at `at` in it.
    std::uint8_t* grab(std::uint32_t drawable, QPoint at);

    QRect area() const { return m_area; }
    int stride() const { return m_area.width() * 4; }
    PixelFormat format() const { return m_format; }
    bool usesSharedMemory() const { return m_shmAddress != nullptr; }

private:
    void setUpSharedMemory();

    std::unique_ptr<X11Connection> m_ownConnection;
    X11Connection& m_connection;
    QRect m_area;
    PixelFormat m_format = PixelFormat::bgra;
    std::uint32_t m_shmSegment = 0;
    std::uint8_t* m_shmAddress = nullptr;
    void* m_plainImage = nullptr; // the last GetImage reply, freed at the next grab
};

} // namespace tavrik
