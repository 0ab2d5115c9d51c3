#include "common/DurationText.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace tavrik {

QString durationText(double seconds)
{
    // The cast below is undefined for NaN, infinity and anything from 2^63 up.
    const double wholeMinutes = std::isfinite(seconds) ? std::trunc(seconds / 60) : 0;
    constexpr double kTooLarge = 9223372036854775808.0; // 2^63
    std::int64_t minutes = 0;
    if (wholeMinutes >= kTooLarge)
        minutes = std::numeric_limits<std::int64_t>::max();
    else if (wholeMinutes > 0)
        minutes = static_cast<std::int64_t>(wholeMinutes);
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace tavrik
