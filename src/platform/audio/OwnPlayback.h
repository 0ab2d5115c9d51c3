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

inline void began()
{
    playingCount().fetch_add(1, std::memory_order_relaxed);
}
inline void ended()
{
    endCount().fetch_add(1, std::memory_order_relaxed);
    playingCount().fetch_sub(1, std::memory_order_relaxed);
}
inline bool active()
{
    return playingCount().load(std::memory_order_relaxed) > 0;
}

// Decides, buffer by buffer, which buffers of a system-audio input to replace
// by silence of the same length: those heard while our player plays, and the
// two after it stopped (a buffer is handed on once it is full, and the
// monitor trails the output, so the buffer being filled and possibly the next
// still carry its last sound). Silence rather than nothing keeps the
// listener's timeline whole. One input's buffers, one at a time, in order.
class Trail {
public:
    bool silences()
    {
        const unsigned ends = endCount().load(std::memory_order_relaxed);
        if (ends != m_endsSeen) {
            m_endsSeen = ends;
            m_silentBuffers = kBuffersAfter;
        }
        if (active()) {
            m_silentBuffers = kBuffersAfter;
            return true;
        }
        if (m_silentBuffers == 0)
            return false;
        --m_silentBuffers;
        return true;
    }

private:
    static constexpr int kBuffersAfter = 2;

    unsigned m_endsSeen = endCount().load(std::memory_order_relaxed);
    int m_silentBuffers = 0;
};

} // namespace tavrik::ownPlayback
