#pragma once

#include "platform/desktop/PixelBuffer.h"

#include <QRectF>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrik {

// The mean luminance of every 16 × 16 block of a frame. Fine enough that a
// new line of text changes a run of blocks, where the fingerprint's sample
// points, one per cell, can all fall between its strokes.
class FrameDetail {
public:
    static constexpr int kBlock = 16;

    // Nothing for a pixel format other than BGRA or ARGB, or an empty picture.
    static std::optional<FrameDetail> make(const PixelBuffer& buffer);

    // The blocks touching `regions` (picture pixels) whose mean in `buffer`
    // differs from this one's by more than `tolerance`; only those blocks are
    // read. 0 when `buffer` has another size or format.
    int changedBlocks(const PixelBuffer& buffer, const std::vector<QRectF>& regions, int tolerance) const;

private:
    FrameDetail(int width, int height, std::vector<std::uint8_t> means);

    int m_width = 0;
    int m_height = 0;
    int m_columns = 0;
    std::vector<std::uint8_t> m_means; // row by row
};

} // namespace tavrik
