#pragma once

#include "platform/desktop/RecordingSource.h"
#include "platform/wayland/ScreenSourceWayland.h"

#include <functional>
#include <memory>

namespace tavrik {

class Clock;
class ScreenCastPortal;

// Screen recordings on a Wayland desktop, from the monitors the ScreenCast
// portal shares.
//
// While the capture's own session is live its monitors are recorded through
// a second PipeWire connection to the same nodes, so no dialog appears; the
// desktop then leaves the pointer out, as the capture asked. With recording
// off the recorder opens a session of its own that shows the pointer and
// keeps its saved choice under an account of its own, and closes it when the
// last recording that used it stops (or, opened only to list the monitors,
// once the event loop comes round with no recording started).
//
// Wayland tells a client neither where the pointer is nor where other
// windows are, so:
//   - the display under the pointer is the first (primary) one;
//   - a single window cannot be recorded (the portal's window source asks
//     in a dialog for every window): the window target fails with a sentence
//     pointing to the screen or an area, and recordsWindows() says so ahead;
//   - excluded apps cannot be painted black: their windows are recorded.
// An area is cut from its display's pictures, scaled from the display's
// logical size to the picture's pixels.
//
// A capture ticks once per interval on the injectable clock: the newest
// picture PipeWire brought since the last tick is cropped and converted to
// NV12 at the output size (RecordingFrameConverter, as on X11) on the
// stream's thread ("com.tavrik.Tavrik.recorder") and handed to the sink; a
// tick without a new picture is a quiet tick (PipeWire sends nothing while the
// screen is still). The capture ends by itself, reported once on that thread,
// when its node goes away or the session closes.
class RecordingSourceWayland final : public RecordingSource {
public:
    // Where the monitors and their pictures come from; unit tests pass
    // stand-ins. Main thread; both throw ScreenCaptureError.
    struct Seams {
        // The monitors now, primary first.
        std::function<std::vector<DisplayInfo>()> displays;
        // A feed (not yet started) of the display's pictures.
        std::function<std::unique_ptr<VideoFeed>(std::uint32_t displayID, PipeWireVideoStream::Handlers handlers)> feed;
    };

    // Seams over the portals: `live` is the capture's session, used while it
    // is open; `makeOwn` makes the recorder's own (on first use).
    static Seams portalSeams(std::shared_ptr<ScreenCastPortal> live, std::function<std::shared_ptr<ScreenCastPortal>()> makeOwn);

    RecordingSourceWayland(Seams seams, Clock& clock);
    ~RecordingSourceWayland() override;

    std::vector<DisplayInfo> displays() override;
    std::uint32_t displayUnderPointer() override;
    QSize contentSize(const RecordingTarget& target) override;
    std::unique_ptr<RecordingStream> start(const RecordingTarget& target, const RecordingCapture& capture, FrameSink sink,
                                           Stopped stopped) override;
    bool recordsWindows() const override { return false; }
    bool hidesExcludedApps() const override { return false; }

    // The sentence a window target fails with.
    static const char* const kNoWindows;

private:
    Seams m_seams;
    Clock& m_clock;
};

} // namespace tavrik
