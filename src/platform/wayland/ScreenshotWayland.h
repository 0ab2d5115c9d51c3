#pragma once

#include "platform/desktop/ScreenPictures.h"
#include "platform/desktop/ScreenSource.h"
#include "platform/desktop/Screenshot.h"
#include "platform/desktop/WindowList.h"

#include <functional>
#include <memory>

namespace tavrik {

class ScreenshotPortal;

// Where pictures come from on a Wayland desktop. A client sees no other
// client's pixels there: the newest frame of the live screen stream is used
// while recording runs (no new dialog), else the desktop's Screenshot portal.
struct WaylandStillSources {
    // The front window; on Wayland it is the only window known, so only it
    // can be painted black. This process's own windows cannot be located
    // unless one of them is in front.
    std::shared_ptr<WindowList> windows;
    // The newest frame of the live stream of a display (by its DisplayInfo::id);
    // null when recording is off or no frame came yet. Unset: always the portal.
    std::function<PixelBufferPtr(std::uint32_t displayID)> liveFrame;
    // The displays as the screen stream knows them, primary first. Unset or
    // empty: the window list's main display alone, with id 0.
    std::function<std::vector<DisplayInfo>()> displays;
    // Unset: nothing can be pictured while nothing streams.
    std::shared_ptr<ScreenshotPortal> portal;
};

// Remember-now on Wayland. The pointer's place is the compositor's secret, so
// the display pictured is the front window's (else the primary). Any thread.
class ScreenshotWayland final : public Screenshot {
public:
    explicit ScreenshotWayland(WaylandStillSources sources);

    ScreenshotImage grabDisplayUnderPointer(const ScreenshotExclusions& excluded) override;

private:
    WaylandStillSources m_sources;
};

// The screen tools' pictures on Wayland. A window picture is the front
// window's bounds cut out of its display's picture, and only while its bounds
// are known (the accessibility bus gave them): a window of unknown place is
// refused rather than answered with the whole display. Thread-safe.
class ScreenPicturesWayland final : public ScreenPictures {
public:
    explicit ScreenPicturesWayland(WaylandStillSources sources);

    std::optional<ShareableContent> shareableContent() override;
    PixelBufferPtr windowPicture(std::uint32_t window) override;
    PixelBufferPtr displayPicture(const QRect& display, const std::vector<std::uint32_t>& blackWindows,
                                  const QSet<QString>& blackApps) override;

private:
    WaylandStillSources m_sources;
};

} // namespace tavrik
