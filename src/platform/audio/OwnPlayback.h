#pragma once

#include <atomic>

namespace tavrik::ownPlayback {

// Whether Tavrik itself is playing sound. A monitor source records every
// client of the output and cannot leave one out; Tavrik's only sound is its
// meeting player, so the system-audio input hands on silence while this is
// set, and a meeting never records its own playback.
inline std::atomic<int>& playingCount()
{
    static std::atomic<int> count{0};
    return count;
}

// How many times a playback has ended: an input that sees it change knows
// its next buffers may still hold the last of that sound.
inline std::atomic<unsigned>& endCount()
{
    static std::atomic<unsigned> count{0};
    return count;
}

inline void began() { playingCount().fetch_add(1, std::memory_order_relaxed); }
inline void ended()
{
    endCount().fetch_add(1, std::memory_order_relaxed);
    playingCount().fetch_sub(1, std::memory_order_relaxed);
}
inline bool active() { return playingCount().load(std::memory_order_relaxed) > 0; }

} // namespace tavrik::ownPlayback
