#include "capture/FrameDetail.h"

#include "capture/FrameFingerprint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tavrik {

namespace {

// The mean luminance of the block at (column, row), clipped to the picture.
std::uint8_t blockMean(const PixelBuffer& buffer, const PixelChannels& c, int column, int row)
{
    const int x0 = column * FrameDetail::kBlock;
    const int y0 = row * FrameDetail::kBlock;
    const int x1 = std::min(x0 + FrameDetail::kBlock, buffer.width());
    const int y1 = std::min(y0 + FrameDetail::kBlock, buffer.height());
    std::uint32_t sum = 0;
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* p = buffer.row(y) + 4 * x0;
        for (int x = x0; x < x1; ++x, p += 4)
            sum += c.luminance(p);
    }
    return std::uint8_t(sum / std::uint32_t((x1 - x0) * (y1 - y0)));
}

int blocksAcross(int pixels)
{
    return (pixels + FrameDetail::kBlock - 1) / FrameDetail::kBlock;
}

} // namespace

FrameDetail::FrameDetail(int width, int height, std::vector<std::uint8_t> means)
    : m_width(width)
    , m_height(height)
    , m_columns(blocksAcross(width))
    , m_means(std::move(means))
{
}

std::optional<FrameDetail> FrameDetail::make(const PixelBuffer& buffer)
{
    const std::optional<PixelChannels> c = PixelChannels::of(buffer.format());
    if (!c || !buffer.data() || buffer.width() <= 0 || buffer.height() <= 0)
        return std::nullopt;
    const int columns = blocksAcross(buffer.width());
    const int rows = blocksAcross(buffer.height());
    std::vector<std::uint8_t> means(std::size_t(columns) * std::size_t(rows));
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column)
            means[std::size_t(row) * std::size_t(columns) + std::size_t(column)] = blockMean(buffer, *c, column, row);
    }
    return FrameDetail(buffer.width(), buffer.height(), std::move(means));
}

int FrameDetail::changedBlocks(const PixelBuffer& buffer, const std::vector<QRectF>& regions, int tolerance) const
{
    const std::optional<PixelChannels> c = PixelChannels::of(buffer.format());
    if (!c || !buffer.data() || buffer.width() != m_width || buffer.height() != m_height)
        return 0;
    const int rows = blocksAcross(m_height);
    // Regions may overlap: each block is looked at once.
    std::vector<bool> seen(m_means.size(), false);
    int changed = 0;
    for (const QRectF& region : regions) {
        const QRectF clipped = region.intersected(QRectF(0, 0, m_width, m_height));
        if (clipped.isEmpty())
            continue;
        const int firstColumn = int(std::floor(clipped.left())) / kBlock;
        const int lastColumn = std::min(m_columns - 1, (int(std::ceil(clipped.right())) - 1) / kBlock);
        const int firstRow = int(std::floor(clipped.top())) / kBlock;
        const int lastRow = std::min(rows - 1, (int(std::ceil(clipped.bottom())) - 1) / kBlock);
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = firstColumn; column <= lastColumn; ++column) {
                const std::size_t index = std::size_t(row) * std::size_t(m_columns) + std::size_t(column);
                if (seen[index])
                    continue;
                seen[index] = true;
                changed += std::abs(int(blockMean(buffer, *c, column, row)) - int(m_means[index])) > tolerance;
            }
        }
    }
    return changed;
}

} // namespace tavrik
