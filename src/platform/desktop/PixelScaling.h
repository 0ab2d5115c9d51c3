#pragma once

#include "platform/FfmpegHandles.h"
#include "platform/desktop/PixelBuffer.h"

#include <QSize>

#include <cstdint>

namespace tavrik {

// Scales a 32-bit picture (bgra or argb, as `target` is) into `target`
// through the cached context, which is reused or freed and replaced. Fast
// bilinear: about half the time of the exact bilinear filter for BGRA
// pictures (measured in bench_capture). False when no context can be made.
bool scalePixels(ffmpeg::Scaler& scaler, const std::uint8_t* source, int sourceStride, QSize sourceSize, PixelBuffer& target);

} // namespace tavrik
