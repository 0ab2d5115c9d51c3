#pragma once

#include <span>

namespace tavrik {

// Levels of float samples. Both read the samples in eight lanes, so the
// additions do not wait on one another: the root mean square may differ from a
// one-by-one sum in its last bits, the peak never does. Zero when empty.
float rootMeanSquare(std::span<const float> samples);
float peakLevel(std::span<const float> samples);

} // namespace tavrik
