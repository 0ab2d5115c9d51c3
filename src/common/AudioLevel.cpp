#include "common/AudioLevel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace tavrik {

namespace {

constexpr std::size_t kLanes = 8;

} // namespace

float rootMeanSquare(std::span<const float> samples)
{
    if (samples.empty())
        return 0;
    std::array<double, kLanes> sums{};
    std::size_t i = 0;
    for (; i + kLanes <= samples.size(); i += kLanes) {
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            sums[lane] += double(samples[i + lane]) * samples[i + lane];
    }
    for (; i < samples.size(); ++i)
        sums[0] += double(samples[i]) * samples[i];
    double sum = 0;
    for (const double lane : sums)
        sum += lane;
    return float(std::sqrt(sum / double(samples.size())));
}

float peakLevel(std::span<const float> samples)
{
    std::array<float, kLanes> loudest{};
    std::size_t i = 0;
    for (; i + kLanes <= samples.size(); i += kLanes) {
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            loudest[lane] = std::max(loudest[lane], std::fabs(samples[i + lane]));
    }
    for (; i < samples.size(); ++i)
        loudest[0] = std::max(loudest[0], std::fabs(samples[i]));
    return *std::max_element(loudest.begin(), loudest.end());
}

} // namespace tavrik
