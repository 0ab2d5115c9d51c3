#pragma once

#include "platform/desktop/RecordingSource.h"

#include <QString>

#include <memory>

namespace tavrik {

class AppIdentity;

// Screen recordings on X11. Displays are the RandR monitors; a capture runs
// on a thread of its own ("com.tavrik.Tavrik.recorder") with its own X
// connection, one tick per interval of the steady clock (real capture timing,
// not the application's injectable clock):
//
//   1. Events: XDamage on the root window (and on the recorded window), the
//      root's and the window's structure, RandR and XFixes cursor changes.
//   2. Nothing changed in the recorded rectangle and the pointer did not move
//      over it: no grab, no frame (a quiet tick). Since damage can miss
//      drawing, every 60th quiet tick in a row grabs anyway and delivers
//      only when the picture differs from the last one. The first tick
//      always delivers.
//   3. A display or an area is grabbed from the root window through MIT-SHM,
//      and the windows of excluded apps and of this process (the recorder's
//      own bar and panel) are painted black, read before and after the grab.
//      A window is read from its own pixmap while a compositing manager
//      keeps one; otherwise its area of the screen is grabbed and whatever
//      covers it painted black. A recorded window that belongs to an excluded
//      app or to us comes out black.
//   4. The XFixes cursor image is drawn in, and libswscale turns the BGRX
//      picture into NV12 (BT.709, video range) at the capture's output size,
//      its shape kept and the rest black. The size is fixed at start: a
//      window or monitor that changes size later is scaled into it.
//
// The capture ends by itself, reported once, when its display disappears, its
// window is destroyed or the X connection fails. A stream must not be stopped
// or destroyed from its own sink or stop report.
class RecordingSourceX11 final : public RecordingSource {
public:
    // `displayName` empty: $DISPLAY. Opens its connection on first use.
    explicit RecordingSourceX11(std::shared_ptr<const AppIdentity> identity = nullptr, QString displayName = {});
    ~RecordingSourceX11() override;

    std::vector<DisplayInfo> displays() override;
    std::uint32_t displayUnderPointer() override;
    QSize contentSize(const RecordingTarget& target) override;
    std::unique_ptr<RecordingStream> start(const RecordingTarget& target, const RecordingCapture& capture, FrameSink sink,
                                           Stopped stopped) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
