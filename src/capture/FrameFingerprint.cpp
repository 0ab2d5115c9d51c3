#include "capture/FrameFingerprint.h"

#include <algorithm>
#include <cstdlib>

namespace tavrik {

std::optional<PixelChannels> PixelChannels::of(PixelFormat format)
{
    switch (format) {
    case PixelFormat::bgra:
        return PixelChannels{0, 1, 2};
    case PixelFormat::argb:
        return PixelChannels{3, 2, 1};
    case PixelFormat::other:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<FrameFingerprint> FrameFingerprint::make(const PixelBuffer& buffer)
{
    const std::optional<PixelChannels> channels = PixelChannels::of(buffer.format());
    if (!channels)
        return std::nullopt;
    const std::int64_t width = buffer.width();
    const std::int64_t height = buffer.height();
    if (!buffer.data() || width <= 0 || height <= 0)
        return std::nullopt;

    // The column offsets are the same for every row.
    std::int64_t columnOffset[kColumns];
    for (int c = 0; c < kColumns; ++c)
        columnOffset[c] = 4 * std::min((width * c + width / 2) / kColumns, width - 1);

    std::vector<std::uint8_t> cells(kCells);
    for (int r = 0; r < kRows; ++r) {
        const std::int64_t y = std::min((height * r + height / 2) / kRows, height - 1);
        const std::uint8_t* row = buffer.row(int(y));
        std::uint8_t* out = cells.data() + r * kColumns;
        for (int c = 0; c < kColumns; ++c)
            out[c] = channels->luminance(row + columnOffset[c]);
    }
    return FrameFingerprint(std::move(cells));
}

double FrameFingerprint::changedFraction(const FrameFingerprint& earlier, int tolerance) const
{
    if (m_cells.empty() || m_cells.size() != earlier.m_cells.size())
        return 1.0;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < m_cells.size(); ++i)
        changed += std::abs(int(m_cells[i]) - int(earlier.m_cells[i])) > tolerance;
    return double(changed) / double(m_cells.size());
}

} // namespace tavrik
