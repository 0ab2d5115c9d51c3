#pragma once

#include <QString>

#include <span>
#include <vector>

namespace tavrik {

// Recognised words grouped into utterances at pauses, and the samples of an
// utterance cut out of a request's 16 kHz audio.
namespace Utterances {

struct Word {
    double start = 0; // seconds
    double duration = 0;
    QString text;
};

struct Utterance {
    double start = 0; // seconds
    double end = 0;
    QString text;
    bool operator==(const Utterance&) const = default;
};

// A word joins the current utterance when it starts at most maxGap seconds
// after the previous word ends.
std::vector<Utterance> group(const std::vector<Word>& words, double maxGap);
// samples[start * 16000 ..< end * 16000], clamped to what exists.
std::vector<float> slice(std::span<const float> samples, double start, double end);

} // namespace Utterances

} // namespace tavrik
