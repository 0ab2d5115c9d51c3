#pragma once

#include "platform/desktop/PixelBuffer.h"
#include "platform/desktop/WindowList.h"

#include <QDateTime>
#include <QRectF>

#include <cstdint>
#include <vector>

namespace tavrik {

// One kept screen frame on its way from a screen stream's receiver through the
// frame pipeline to the frame processor and the frame store. A plain value:
// copies share the one read-only picture, which is freed with the last copy.
struct CapturedFrame {
    PixelBufferPtr pixelBuffer;
    QDateTime capturedAt; // when the receiver kept it
    QRectF contentRect; // as the stream reported it; all zero when it reported none
    std::vector<QRectF> dirtyRects; // changed areas in picture pixels; empty when none were reported
    std::uint32_t displayID = 0; // 0 for the main display's stream
    QRectF displayBounds; // the display in global screen pixels; all zero for the main display
    // The desktop's windows when the frame was kept: the frame is read with
    // these, however long it waits, since its pixels are theirs. Null where
    // the list is not taken per frame (Wayland): then asked when it is read.
    WindowSnapshotPtr windows{};
};

} // namespace tavrik
