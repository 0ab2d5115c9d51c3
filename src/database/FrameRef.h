#pragma once

#include <QHashFunctions>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tavrik {

// The address of one frame: the segment whose video holds it and its position
// in that video. Built by the timeline queries from capture.segmentID and
// capture.frameTime; the capture subsystem's frame reader resolves it.
struct FrameRef {
    std::int64_t segmentID = 0;
    double time = 0; // seconds into the segment's video

    bool operator==(const FrameRef& other) const = default;
};

// 0.0 and -0.0 are equal, so they must hash alike.
inline std::size_t hashValue(const FrameRef& ref) noexcept
{
    const double time = ref.time == 0 ? 0.0 : ref.time;
    const std::size_t h1 = std::hash<std::int64_t>{}(ref.segmentID);
    const std::size_t h2 = std::hash<double>{}(time);
    return h1 ^ (h2 + 0x9e3779b97f4a7c15ULL + (h1 << 6) + (h1 >> 2));
}

inline size_t qHash(const FrameRef& ref, size_t seed = 0) noexcept
{
    return hashValue(ref) ^ seed;
}

} // namespace tavrik

template <>
struct std::hash<tavrik::FrameRef> {
    std::size_t operator()(const tavrik::FrameRef& ref) const noexcept { return tavrik::hashValue(ref); }
};
