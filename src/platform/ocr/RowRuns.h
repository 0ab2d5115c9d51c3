#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace tavrik {

// Runs of picture rows as (first, last) pairs. Sorts them and joins every run
// that starts at or before the end of the one before it, so that no rows are
// read twice and no line is cut between two readings.
inline std::vector<std::pair<int, int>> joinedRowRuns(std::vector<std::pair<int, int>> runs)
{
    std::sort(runs.begin(), runs.end());
    std::vector<std::pair<int, int>> joined;
    for (const auto& run : runs) {
        if (!joined.empty() && run.first <= joined.back().second)
            joined.back().second = std::max(joined.back().second, run.second);
        else
            joined.push_back(run);
    }
    return joined;
}

} // namespace tavrik
