#pragma once

#include "platform/desktop/PixelBuffer.h"
#include "platform/desktop/ScreenSource.h"

#include <QRect>
#include <QSet>
#include <QString>

#include <cstdint>
#include <vector>

namespace tavrik {

// One picture of a whole display, taken on request (remember-now).
struct ScreenshotImage {
    PixelBufferPtr pixels; // BGRA, the display's full pixel size
    QRect displayFrame; // the display in global pixels
    // 0 for the main display, else the display's id as the screen streams
    // know it (DisplayInfo::id), so the picture joins that display's video.
    std::uint32_t displayID = 0;
};

// What a picture must not show: these windows (WindowList ids) and every
// window of these apps, menus and pop-ups included.
struct ScreenshotExclusions {
    std::vector<std::uint32_t> windows;
    QSet<QString> apps;
};

class Screenshot {
public:
    virtual ~Screenshot() = default;
    // The display under the pointer (the main display when the pointer cannot
    // be found), with the excluded windows and this process's windows painted
    // black and no cursor. Throws ScreenCaptureError when there is no display.
    virtual ScreenshotImage grabDisplayUnderPointer(const ScreenshotExclusions& excluded) = 0;
};

} // namespace tavrik
