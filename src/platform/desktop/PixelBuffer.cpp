#include "platform/desktop/PixelBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace tavrik {

namespace {

// Large pictures get a mapping of their own with every page in place at
// once: the producer writes each byte right away, and one call that fills
// the mapping costs far less than a page fault per 4 KB, which was most of a
// still screen's periodic full grab. Freed, they go straight back.
constexpr std::size_t kMappedFrom = std::size_t(1) << 20;

} // namespace

void PixelBuffer::Free::operator()(std::uint8_t* p) const
{
    if (mappedBytes > 0)
        ::munmap(p, mappedBytes);
    else
        std::free(p);
}

PixelBuffer::PixelBuffer(int width, int height, PixelFormat format)
    : m_width(width)
    , m_height(height)
    , m_bytesPerRow((width * 4 + kRowAlignment - 1) / kRowAlignment * kRowAlignment)
    , m_format(format)
{
    if (width <= 0 || height <= 0)
        throw std::bad_alloc();
    const std::size_t bytes = std::size_t(m_bytesPerRow) * std::size_t(height);
    if (bytes >= kMappedFrom) {
        // Page-aligned, so the rows' alignment holds.
        void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        m_data = std::unique_ptr<std::uint8_t[], Free>(static_cast<std::uint8_t*>(mapped), Free{bytes});
        return;
    }
    m_data.reset(static_cast<std::uint8_t*>(std::aligned_alloc(kRowAlignment, bytes)));
    if (!m_data)
        throw std::bad_alloc();
}

void PixelBuffer::fillBlack(int x, int y, int width, int height)
{
    const int x0 = std::clamp(x, 0, m_width);
    const int y0 = std::clamp(y, 0, m_height);
    const int x1 = std::clamp(x + width, 0, m_width);
    const int y1 = std::clamp(y + height, 0, m_height);
    if (x0 >= x1 || y0 >= y1)
        return;
    // Opaque black is 0,0,0,255 in both byte orders' colour bytes; the alpha
    // byte sits at offset 3 (BGRA) or 0 (ARGB).
    const int alphaOffset = m_format == PixelFormat::argb ? 0 : 3;
    for (int row = y0; row < y1; ++row) {
        std::uint8_t* p = this->row(row) + std::size_t(x0) * 4;
        std::memset(p, 0, std::size_t(x1 - x0) * 4);
        for (int i = 0; i < x1 - x0; ++i)
            p[i * 4 + alphaOffset] = 0xff;
    }
}

} // namespace tavrik
