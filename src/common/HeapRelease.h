#pragma once

#include "common/Clock.h"

#include <cstdint>
#include <functional>

namespace tavrik {

// Gives the allocator's free memory back to the system once a busy spell is
// over. glibc keeps what its per-thread arenas freed for the next allocation,
// so a minute of capture leaves tens of megabytes resident on a still screen
// for as long as the screen stays still.
class HeapRelease {
public:
    using Release = std::function<void()>;

    // `release` runs once per quiet spell; by default it trims every arena.
    explicit HeapRelease(Clock::Duration quiet, Release release = &HeapRelease::trim);

    // Called now and then with a count that grows with the work done (frames
    // kept): releases once the count has not moved for `quiet`, and not again
    // until it moves.
    void step(std::int64_t work, Clock::MonotonicTime now);

    // Returns every arena's free pages to the system; takes a few
    // milliseconds with tens of megabytes free.
    static void trim();

    // Makes every block of at least kMappedBlockBytes a mapping of its own,
    // given back to the system when freed. glibc otherwise raises that
    // threshold to the largest block freed so far (up to 32 MB), after which
    // the encoder's and the pictures' megabyte buffers come from the arenas
    // and leave them fragmented, a few megabytes more each segment. Once, at
    // start-up, before threads start.
    static void mapLargeBlocksApart();
    static constexpr int kMappedBlockBytes = 512 * 1024;

private:
    Clock::Duration m_quiet;
    Release m_release;
    std::int64_t m_work = -1;
    Clock::MonotonicTime m_movedAt{};
    bool m_released = false;
};

} // namespace tavrik
