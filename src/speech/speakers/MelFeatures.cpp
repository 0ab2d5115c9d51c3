#include "speech/speakers/MelFeatures.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>
#include <numbers>

namespace tavrik {

// FFTW's planner is not thread-safe, and plans are costly to make: one plan for
// the process, made under a lock on first use. Executing a plan on other
// arrays (fftwf_execute_dft_r2c) is safe from any thread; the plan is made
// unaligned so those arrays may be plain vectors.
struct MelFeatures::Plan {
    fftwf_plan plan = nullptr;
};

namespace {

const MelFeatures::Plan* sharedPlan()
{
    static std::mutex lock;
    static MelFeatures::Plan* made = nullptr;
    std::lock_guard guard(lock);
    if (!made) {
        std::vector<float> in(MelFeatures::kFftLength);
        std::vector<fftwf_complex> out(MelFeatures::kFftLength / 2 + 1);
        made = new MelFeatures::Plan{
            fftwf_plan_dft_r2c_1d(MelFeatures::kFftLength, in.data(), out.data(), FFTW_ESTIMATE | FFTW_UNALIGNED)};
    }
    return made;
}

double mel(double hz)
{
    return 2595.0 * std::log10(1.0 + hz / 700.0);
}

} // namespace

MelFeatures::MelFeatures()
    : m_fft(sharedPlan())
    , m_window(kFrameLength)
{
    for (int i = 0; i < kFrameLength; ++i)
        m_window[i] = float(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * i / kFrameLength)));

    constexpr int kEdges = kBands + 2;
    const double low = mel(80);
    const double span = mel(7000) - low;
    std::array<double, kEdges> edges{};
    for (int i = 0; i < kEdges; ++i)
        edges[i] = 700.0 * (std::pow(10.0, (low + i * span / (kEdges - 1)) / 2595.0) - 1.0);

    const double binHz = 16000.0 / kFftLength;
    for (int k = 0; k < kBands; ++k) {
        const double lower = edges[k], centre = edges[k + 1], upper = edges[k + 2];
        for (int bin = 0; bin < kFftLength / 2; ++bin) {
            const double f = bin * binHz;
            if (f <= lower || f >= upper)
                continue;
            const double weight = f <= centre ? (f - lower) / (centre - lower) : (upper - f) / (upper - centre);
            m_filterbank[k].push_back({bin, float(weight)});
        }
    }
}

MelFeatures::Frames MelFeatures::frames(std::span<const float> samples) const
{
    Frames result;
    if (samples.size() < std::size_t(kFrameLength))
        return result;
    const std::size_t count = (samples.size() - kFrameLength) / kHop + 1;
    result.logMel.reserve(count);
    result.rms.reserve(count);

    std::vector<float> frame(kFftLength, 0.0f); // zero-padded past the window
    std::vector<fftwf_complex> spectrum(kFftLength / 2 + 1);
    std::array<float, kFftLength / 2> power{};
    for (std::size_t start = 0; start + kFrameLength <= samples.size(); start += kHop) {
        float squares = 0;
        for (int i = 0; i < kFrameLength; ++i) {
            frame[i] = samples[start + i] * m_window[i];
            squares += frame[i] * frame[i];
        }
        result.rms.push_back(std::sqrt(squares / kFrameLength));

        fftwf_execute_dft_r2c(m_fft->plan, frame.data(), spectrum.data());
        for (int bin = 1; bin < kFftLength / 2; ++bin) {
            const float re = 2 * spectrum[bin][0];
            const float im = 2 * spectrum[bin][1];
            power[bin] = re * re + im * im;
        }

        Frame& bands = result.logMel.emplace_back();
        for (int k = 0; k < kBands; ++k) {
            float energy = 0;
            for (const Weight& w : m_filterbank[k])
                energy += w.weight * power[w.index];
            bands[k] = std::log(energy + kFloor);
        }
    }
    return result;
}

} // namespace tavrik
