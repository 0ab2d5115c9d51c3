#pragma once

#include "platform/desktop/PixelBuffer.h"
#include "platform/desktop/ScreenSource.h"

#include <QRect>

namespace tavrik {

// One picture of a whole display, taken on request (remember-now).
struct ScreenshotImage {
    PixelBufferPtr pixels; // BGRA, the display's full pixel size
    QRect displayFrame;    // the display in global pixels
};

class Screenshot {
public:
    virtual ~Screenshot() = default;
    // The display under the pointer (the main display when the pointer cannot
    // be found), with this process's windows painted black and no cursor.
    // Throws ScreenCaptureError when there is no display.
    virtual ScreenshotImage grabDisplayUnderPointer() = 0;
};

} // namespace tavrik
