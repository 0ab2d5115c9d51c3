#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace tavrik {

// A deterministic voice-like sound at 16 kHz: a gliding harmonic series with a
// little noise from `seed`, rising and falling in loudness.
inline std::vector<float> voiceLike(double seconds, double pitch, std::uint32_t seed)
{
    std::vector<float> samples(std::size_t(seconds * 16000));
    std::uint32_t state = seed;
    double phase = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / 16000;
        phase += 2 * std::numbers::pi * pitch * (1 + 0.03 * std::sin(2 * std::numbers::pi * 3 * t)) / 16000;
        double value = 0;
        for (int h = 1; h <= 8; ++h)
            value += std::sin(h * phase) / h;
        state = state * 1664525u + 1013904223u;
        value += 0.05 * (double(state >> 8) / double(1 << 24) - 0.5);
        samples[i] = float(0.2 * value * (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 2 * t)));
    }
    return samples;
}

} // namespace tavrik
