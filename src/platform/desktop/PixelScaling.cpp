#include "platform/desktop/PixelScaling.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace tavrik {

bool scalePixels(ffmpeg::Scaler& scaler, const std::uint8_t* source, int sourceStride, QSize sourceSize, PixelBuffer& target)
{
    const AVPixelFormat format = target.format() == PixelFormat::bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;
    scaler.reset(sws_getCachedContext(scaler.release(), sourceSize.width(), sourceSize.height(), format, target.width(), target.height(),
                                      format, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler)
        return false;
    const std::uint8_t* sourcePlanes[4] = {source, nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {sourceStride, 0, 0, 0};
    std::uint8_t* targetPlanes[4] = {target.data(), nullptr, nullptr, nullptr};
    const int targetStrides[4] = {target.bytesPerRow(), 0, 0, 0};
    sws_scale(scaler.get(), sourcePlanes, sourceStrides, 0, sourceSize.height(), targetPlanes, targetStrides);
    return true;
}

} // namespace tavrik
