#include "platform/desktop/RecordingFrameConverter.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace tavrik {

namespace {

const char* const kNotReadable = "The screen could not be read.";

} // namespace

RecordingFramePtr RecordingFrameConverter::convert(const RecordingPicture& picture, QSize outputSize,
                                                   std::chrono::steady_clock::time_point time)
{
    if (picture.format == PixelFormat::other || picture.size.isEmpty() || !picture.pixels)
        throw ScreenCaptureError(kNotReadable);
    const QSize out = outputSize;
    // The picture's shape kept inside the output, centred on even pixels
    // (chroma covers two by two).
    const double scale = std::min(double(out.width()) / picture.size.width(), double(out.height()) / picture.size.height());
    const int width = std::clamp(int(std::lround(picture.size.width() * scale)) & ~1, 2, out.width());
    const int height = std::clamp(int(std::lround(picture.size.height() * scale)) & ~1, 2, out.height());
    const int left = ((out.width() - width) / 2) & ~1;
    const int top = ((out.height() - height) / 2) & ~1;

    if (!m_scaler || picture.size != m_scaledFrom || QSize(width, height) != m_scaledTo || picture.format != m_format) {
        const AVPixelFormat format = picture.format == PixelFormat::argb ? AV_PIX_FMT_0RGB : AV_PIX_FMT_BGR0;
        m_scaler.reset(sws_getContext(picture.size.width(), picture.size.height(), format, width, height, AV_PIX_FMT_NV12, SWS_BILINEAR,
                                      nullptr, nullptr, nullptr));
        if (!m_scaler)
            throw ScreenCaptureError(kNotReadable);
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(m_scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        m_scaledFrom = picture.size;
        m_scaledTo = QSize(width, height);
        m_format = picture.format;
    }

    auto frame = std::make_shared<RecordingFrame>();
    frame->size = out;
    frame->time = time;
    const std::size_t lumaBytes = std::size_t(out.width()) * std::size_t(out.height());
    frame->nv12.assign(lumaBytes, 16); // video-range black
    frame->nv12.resize(lumaBytes + lumaBytes / 2, 128);
    std::uint8_t* planes[4] = {frame->nv12.data() + std::size_t(top) * out.width() + left,
                               frame->nv12.data() + lumaBytes + std::size_t(top / 2) * out.width() + left, nullptr, nullptr};
    const int strides[4] = {out.width(), out.width(), 0, 0};
    const std::uint8_t* source[4] = {picture.pixels, nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {picture.stride, 0, 0, 0};
    sws_scale(m_scaler.get(), source, sourceStrides, 0, picture.size.height(), planes, strides);
    return frame;
}

} // namespace tavrik
