#pragma once

#include "platform/desktop/ScreenSource.h"
#include "platform/wayland/PipeWireVideoStream.h"

#include <cstdint>
#include <memory>

namespace tavrik {

class Clock;
class ScreenCastPortal;
struct ScreenCastStream;

// Where a stream's frames come from: a PipeWireVideoStream, or a stand-in in
// unit tests. Handlers are called on the feed's own thread, never after stop()
// has returned.
class VideoFeed {
public:
    virtual ~VideoFeed() = default;
    // Throws ScreenCaptureError.
    virtual void start() = 0;
    virtual void stop() = 0;
};
using VideoFeedFactory = std::function<std::unique_ptr<VideoFeed>(int remoteFd, std::uint32_t nodeId, PipeWireVideoStream::Handlers)>;

// The screens a Wayland desktop shares through its ScreenCast portal. The
// displays are the streams of the portal's session (opened on first use, which
// may show the desktop's chooser once); each ScreenStream reads its monitor's
// PipeWire node.
//
// PipeWire sends a frame only when the monitor changed, so a still screen
// costs nothing here: there is no timer per interval and no idle sample (the
// capture chain drops those anyway). A frame that arrives sooner than one
// interval after the last delivered sample waits, replaced by any newer
// frame, for a single one-shot timer at the interval's end; the damage of the
// frames it stands for is merged. Pictures are scaled to the configured size
// with libswscale (passed on as they are when the size already fits), and the
// damage PipeWire reports becomes the sample's dirty rectangles.
//
// A Wayland client cannot tell where other windows are, this process's own
// included, so nothing is painted black: exclusions by app apply to the front
// window, upstream of the picture.
//
// When the desktop closes the session, or a stream's node goes away (a monitor
// unplugged), the streams stop with a sentence and the screens-changed handler
// runs, so capture starts again as after a display change.
class ScreenSourceWayland final : public ScreenSource {
public:
    // The portal is shared with the access check and the stills; this source
    // sets its closed handler. The clock times the streams' intervals. No
    // factory: PipeWire.
    ScreenSourceWayland(std::shared_ptr<ScreenCastPortal> portal, Clock& clock, VideoFeedFactory feeds = {});
    ~ScreenSourceWayland() override;

    // The "capture all displays" setting: the session is opened with
    // `multiple` set. A change ends the live session and counts as a change
    // of the screens.
    void setCapturesAllDisplays(bool all);

    // Opens the portal session when none is live (throws ScreenCastError).
    std::vector<DisplayInfo> displays() override;
    std::unique_ptr<ScreenStream> createStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                                               ScreenStreamOutput& output) override;
    void setScreensChangedHandler(std::function<void()> handler) override;

    // The newest whole picture (unscaled) of the display's running stream;
    // null when none runs. Any thread.
    PixelBufferPtr latestFrame(std::uint32_t displayID) const;
    // Seconds since any stream last brought a changed picture; nothing before
    // the first. Any thread.
    std::optional<double> secondsSinceLastFrame() const;

    // The displays a session's streams stand for, in the portal's order, the
    // first one primary.
    static std::vector<DisplayInfo> displaysOf(const std::vector<ScreenCastStream>& streams);
    // The stable id of a shared monitor: the portal's node ids change with
    // every session, its place and size do not.
    static std::uint32_t displayID(const QRect& frame);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
