#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tavrik {

// Byte order of one 32-bit pixel in memory.
enum class PixelFormat {
    bgra, // blue, green, red, alpha: what X11 ZPixmaps at depth 24/32 hold on little-endian machines
    argb,
    other,
};

// One picture in memory, 4 bytes a pixel, rows padded to 64 bytes so vector
// loads and libswscale never read past a row's allocation. Written by its
// producer, then shared read-only (std::shared_ptr<const PixelBuffer>) down the
// capture chain; the last holder frees it.
//
// Pictures grabbed from an X screen of depth 24 carry padding, not opacity,
// in the alpha byte (often 0): read them as BGRX, never as transparent.
class PixelBuffer {
public:
    static constexpr int kRowAlignment = 64;

    // Throws std::bad_alloc; width and height must be positive.
    PixelBuffer(int width, int height, PixelFormat format = PixelFormat::bgra);

    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bytesPerRow() const { return m_bytesPerRow; }
    PixelFormat format() const { return m_format; }

    std::uint8_t* data() { return m_data.get(); }
    const std::uint8_t* data() const { return m_data.get(); }
    std::uint8_t* row(int y) { return m_data.get() + std::size_t(y) * std::size_t(m_bytesPerRow); }
    const std::uint8_t* row(int y) const { return m_data.get() + std::size_t(y) * std::size_t(m_bytesPerRow); }

    // Paints the rectangle (clipped to the picture) opaque black.
    void fillBlack(int x, int y, int width, int height);

private:
    struct Free {
        Free() noexcept
            : mappedBytes(0)
        {
        }
        explicit Free(std::size_t bytes) noexcept
            : mappedBytes(bytes)
        {
        }
        std::size_t mappedBytes; // a mapping of its own, else from the heap
        void operator()(std::uint8_t* p) const;
    };

    int m_width;
    int m_height;
    int m_bytesPerRow;
    PixelFormat m_format;
    std::unique_ptr<std::uint8_t[], Free> m_data;
};

using PixelBufferPtr = std::shared_ptr<const PixelBuffer>;

} // namespace tavrik
