#include "capture/FrameFingerprint.h"

#include <algorithm>
#include <cstdlib>

namespace tavrik {

std::optional<FrameFingerprint> FrameFingerprint::make(const PixelBuffer& buffer)
{
    int blue = 0;
    int green = 0;
    int red = 0;
    switch (buffer.format()) {
    case PixelFormat::bgra:
        blue = 0, green = 1, red = 2;
        break;
    case PixelFormat::argb:
        blue = 3, green = 2, red = 1;
        break;
    case PixelFormat::other:
        return std::nullopt;
    }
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
        for (int c = 0; c < kColumns; ++c) {
            const std::uint8_t* p = row + columnOffset[c];
            out[c] = std::uint8_t((77 * p[red] + 151 * p[green] + 28 * p[blue]) >> 8);
        }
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
