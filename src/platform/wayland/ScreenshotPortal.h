#pragma once

#include "platform/desktop/PixelBuffer.h"

#include <QDBusConnection>

#include <chrono>
#include <memory>

namespace tavrik {

// One picture of the whole desktop through the desktop portal's Screenshot
// call, without a dialog (interactive false). The portal answers through a
// Request object: its Response signal is subscribed on a listener thread of
// our own before the call, so the answer cannot be missed and no caller's
// event loop is spun. The picture arrives as a file the portal wrote; it is
// read, then removed when it lies in a temporary folder (wlroots' portal
// writes a fixed file there; others save into the user's pictures, which are
// left alone).
//
// Any thread; one request at a time.
class ScreenshotPortal {
public:
    static constexpr std::chrono::milliseconds kTimeout{30'000}; // a desktop may ask the person first
    static constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;

    // A session bus connection of its own: Qt's shared one dispatches no
    // signal before the main event loop first runs, and a still may be
    // asked for sooner.
    explicit ScreenshotPortal(std::chrono::milliseconds timeout = kTimeout);
    ScreenshotPortal(QDBusConnection bus, std::chrono::milliseconds timeout = kTimeout);
    ~ScreenshotPortal();

    // BGRA, opaque, the size the portal pictured (every output of the
    // desktop's layout). Throws ScreenCaptureError with the sentence to show.
    PixelBufferPtr take();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
