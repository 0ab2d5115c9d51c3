#pragma once

#include "platform/desktop/PixelBuffer.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrik {

// Where blue, green and red sit in a pixel of the formats intake reads, and
// the luminance of one pixel (Rec. 601 weights, in 8 bits).
struct PixelChannels {
    int blue = 0;
    int green = 0;
    int red = 0;

    // Nothing for a format other than BGRA or ARGB.
    static std::optional<PixelChannels> of(PixelFormat format);
    std::uint8_t luminance(const std::uint8_t* pixel) const
    {
        return std::uint8_t((77 * pixel[red] + 151 * pixel[green] + 28 * pixel[blue]) >> 8);
    }
};

// A coarse brightness picture of a frame: the luminance of one pixel at the
// centre of each of 30 rows by 48 columns of cells (index row * 48 + column).
// It reads 1,440 pixels, never the whole frame.
class FrameFingerprint {
public:
    static constexpr int kRows = 30;
    static constexpr int kColumns = 48;
    static constexpr int kCells = kRows * kColumns;

    explicit FrameFingerprint(std::vector<std::uint8_t> cells)
        : m_cells(std::move(cells))
    {
    }

    // Nothing for a pixel format other than BGRA or ARGB, or an empty picture.
    static std::optional<FrameFingerprint> make(const PixelBuffer& buffer);

    // Share of cells whose values differ by more than `tolerance`; 1.0 when
    // this fingerprint is empty or the two differ in size.
    double changedFraction(const FrameFingerprint& earlier, int tolerance) const;

    const std::vector<std::uint8_t>& cells() const { return m_cells; }
    bool operator==(const FrameFingerprint& other) const = default;

private:
    std::vector<std::uint8_t> m_cells;
};

} // namespace tavrik
