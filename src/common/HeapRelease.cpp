#include "common/HeapRelease.h"

#include <malloc.h>

namespace tavrik {

HeapRelease::HeapRelease(Clock::Duration quiet, Release release)
    : m_quiet(quiet)
    , m_release(std::move(release))
{
}

void HeapRelease::step(std::int64_t work, Clock::MonotonicTime now)
{
    if (work != m_work) {
        m_work = work;
        m_movedAt = now;
        m_released = false;
        return;
    }
    if (m_released || now - m_movedAt < m_quiet)
        return;
    m_released = true;
    m_release();
}

void HeapRelease::trim()
{
    ::malloc_trim(0);
}

void HeapRelease::mapLargeBlocksApart()
{
    ::mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
}

} // namespace tavrik
