#pragma once

#include <array>
#include <span>
#include <utility>
#include <vector>

namespace tavrik {

// Log-mel frames of 16 kHz mono audio: 25 ms Hann-windowed frames every 10 ms,
// a 512-point real FFT and 32 triangular mel bands from 80 Hz to 7 kHz.
//
// The power of a bin is that of a packed real FFT whose output is twice the
// plain DFT (4 |X|^2). The scale matters: band energies get a floor of 1e-6
// before the logarithm, and voice prints stored in earlier meetings were made
// with this scale. Holds no mutable state; any thread.
class MelFeatures {
public:
    static constexpr int kFrameLength = 400;
    static constexpr int kHop = 160;
    static constexpr int kFftLength = 512;
    static constexpr int kBands = 32;
    static constexpr float kFloor = 0.000001f;

    struct Weight {
        int index = 0; // FFT bin
        float weight = 0;
    };
    using Frame = std::array<float, kBands>;
    struct Frames {
        std::vector<Frame> logMel;
        std::vector<float> rms; // of each windowed frame
    };

    MelFeatures();

    Frames frames(std::span<const float> samples) const;

    const std::vector<float>& window() const { return m_window; }
    const std::array<std::vector<Weight>, kBands>& filterbank() const { return m_filterbank; }

    struct Plan; // the process's FFT plan

private:
    const Plan* m_fft; // shared by the process, never freed
    std::vector<float> m_window;
    std::array<std::vector<Weight>, kBands> m_filterbank;
};

} // namespace tavrik
