#include "speech/speakers/Utterances.h"

#include <algorithm>
#include <cstdint>

namespace tavrik::Utterances {

std::vector<Utterance> group(const std::vector<Word>& words, double maxGap)
{
    std::vector<Utterance> utterances;
    if (words.empty())
        return utterances;
    Utterance current{words.front().start, words.front().start + words.front().duration, words.front().text};
    for (std::size_t i = 1; i < words.size(); ++i) {
        const Word& word = words[i];
        const Word& previous = words[i - 1];
        if (word.start - (previous.start + previous.duration) <= maxGap) {
            if (!current.text.isEmpty())
                current.text += QLatin1Char(' ');
            current.text += word.text;
        } else {
            utterances.push_back(current);
            current = {word.start, word.start, word.text};
        }
        current.end = word.start + word.duration;
    }
    utterances.push_back(current);
    return utterances;
}

std::vector<float> slice(std::span<const float> samples, double start, double end)
{
    // Rounded toward zero, as the recogniser's timings are cut everywhere.
    const std::int64_t first = std::max<std::int64_t>(0, std::int64_t(start * 16000));
    const std::int64_t last = std::min<std::int64_t>(std::int64_t(samples.size()), std::int64_t(end * 16000));
    if (first >= last)
        return {};
    return {samples.begin() + first, samples.begin() + last};
}

} // namespace tavrik::Utterances
