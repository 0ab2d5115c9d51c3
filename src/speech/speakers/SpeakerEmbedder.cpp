#include "speech/speakers/SpeakerEmbedder.h"

#include <algorithm>
#include <cmath>

namespace tavrik {

namespace {

constexpr int kPitchFrame = 640; // 40 ms
constexpr int kPitchHop = 320;
constexpr int kMinLag = 40; // 400 Hz
constexpr int kMaxLag = 228; // 70 Hz
constexpr float kMinEnergy = 0.0001f;
constexpr float kMinPeriodicity = 0.45f;

// x . y over n values, in eight running sums so the compiler can keep them in
// one vector register; the pitch search spends most of the embedding here.
float dot(const float* x, const float* y, int n)
{
    float lanes[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        for (int j = 0; j < 8; ++j)
            lanes[j] += x[i + j] * y[i + j];
    }
    float sum = ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
    for (; i < n; ++i)
        sum += x[i] * y[i];
    return sum;
}

} // namespace

std::vector<float> SpeakerEmbedder::pitchTrack(std::span<const float> samples)
{
    std::vector<float> pitches;
    for (std::size_t start = 0; start + kPitchFrame <= samples.size(); start += kPitchHop) {
        const float* x = samples.data() + start;
        const float energy = dot(x, x, kPitchFrame);
        if (!(energy > kMinEnergy))
            continue;
        int best = 0;
        float bestR = 0;
        for (int lag = kMinLag; lag <= kMaxLag; ++lag) {
            const float r = dot(x, x + lag, kPitchFrame - lag);
            if (r > 0 && r > bestR) {
                bestR = r;
                best = lag;
            }
        }
        if (best > 0 && bestR / energy > kMinPeriodicity)
            pitches.push_back(16000.0f / float(best));
    }
    return pitches;
}

std::optional<std::vector<float>> SpeakerEmbedder::embed(std::span<const float> samples) const
{
    const MelFeatures::Frames features = m_features.frames(samples);
    if (features.logMel.size() < kMinFrames)
        return std::nullopt;

    std::vector<float> sorted = features.rms;
    std::sort(sorted.begin(), sorted.end());
    const float median = sorted[sorted.size() / 2];
    std::vector<const MelFeatures::Frame*> voiced;
    for (std::size_t i = 0; i < features.rms.size(); ++i) {
        if (features.rms[i] >= median)
            voiced.push_back(&features.logMel[i]);
    }
    if (voiced.size() < kMinVoicedFrames)
        return std::nullopt;
    const float count = float(voiced.size());

    constexpr int kBands = MelFeatures::kBands;
    std::array<float, kBands> mean{};
    std::array<float, kBands> sd{};
    for (int k = 0; k < kBands; ++k) {
        float sum = 0;
        for (const MelFeatures::Frame* frame : voiced)
            sum += (*frame)[k];
        mean[k] = sum / count;
        float squares = 0;
        for (const MelFeatures::Frame* frame : voiced)
            squares += (mean[k] - (*frame)[k]) * (mean[k] - (*frame)[k]);
        sd[k] = std::sqrt(squares / count);
    }

    float low = 0, high = 0, level = 0;
    for (int k = 0; k < 10; ++k)
        low += mean[k];
    for (int k = 22; k < kBands; ++k)
        high += mean[k];
    for (int k = 0; k < kBands; ++k)
        level += mean[k];
    const float tilt = low / 10 - high / 10;
    level /= kBands;

    std::vector<float> pitches = pitchTrack(samples);
    float pitch = 0, spread = 0;
    if (!pitches.empty()) {
        std::sort(pitches.begin(), pitches.end());
        pitch = pitches[pitches.size() / 2];
        float squares = 0;
        for (const float p : pitches)
            squares += (p - pitch) * (p - pitch);
        spread = std::sqrt(squares / float(pitches.size()));
    }

    std::vector<float> embedding;
    embedding.reserve(kDimensions);
    for (int k = 0; k < kBands; ++k)
        embedding.push_back(mean[k] - level);
    for (int k = 0; k < kBands; ++k)
        embedding.push_back(0.5f * sd[k]);
    embedding.push_back(0.5f * tilt);
    embedding.push_back(3 * std::log(pitch + 1));
    embedding.push_back(spread / 40);
    embedding.push_back(0.1f * std::log(count + 1));

    const float length = std::sqrt(dot(embedding.data(), embedding.data(), kDimensions));
    if (!(length > 0))
        return std::nullopt;
    for (float& value : embedding)
        value /= length;
    return embedding;
}

} // namespace tavrik
