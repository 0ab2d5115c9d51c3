#pragma once

#include "platform/FfmpegHandles.h"
#include "platform/desktop/PixelBuffer.h"
#include "platform/desktop/RecordingSource.h"

#include <QSize>

#include <chrono>
#include <cstdint>

namespace tavrik {

// 32-bit pixels of one picture about to become a recording frame: rows
// `stride` bytes apart, in `format` (bgra or argb).
struct RecordingPicture {
    const std::uint8_t* pixels = nullptr;
    int stride = 0;
    QSize size;
    PixelFormat format = PixelFormat::bgra;
};

// Turns pictures into a recording's NV12 frames (BT.709, video range) with
// libswscale: the picture's shape kept inside the output size, centred on
// even pixels, the rest black. Every recording source converts through it, so
// a display comes out the same whichever way its pixels were read. The
// scaler is kept while the picture's size and format stay; one thread at a
// time.
class RecordingFrameConverter {
public:
    // Throws ScreenCaptureError when the scaler cannot be made (an odd format
    // or a size libswscale refuses).
    RecordingFramePtr convert(const RecordingPicture& picture, QSize outputSize, std::chrono::steady_clock::time_point time);

private:
    ffmpeg::Scaler m_scaler;
    QSize m_scaledFrom;
    QSize m_scaledTo;
    PixelFormat m_format = PixelFormat::other;
};

} // namespace tavrik
