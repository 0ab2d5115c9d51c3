// The short duration text: truncation to whole minutes, hours past a day, and
// the values callers should not pass but might (negative, NaN, infinite, huge).
#include "common/DurationText.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavrik {
namespace {

TEST(DurationTextTest, Table)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> cases[] = {
        {0, "0m"},
        {59, "0m"},
        {59.9, "0m"},
        {60, "1m"},
        {3599, "59m"},
        {3600, "1h 00m"},
        {65 * 60, "1h 05m"},
        {5400, "1h 30m"},
        {25 * 3600 + 61, "25h 01m"},
        {86400, "24h 00m"},
        {-0.5, "0m"},
        {-90, "0m"},
        {kNaN, "0m"},
        {kInfinity, "0m"},
        {-kInfinity, "0m"},
        // Clamped at the largest 64-bit minute count: 2^63 - 1 = 153722867280912930 h 7 min.
        {1e300, "153722867280912930h 07m"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(durationText(seconds), QString::fromLatin1(text)) << seconds;
}

} // namespace
} // namespace tavrik
