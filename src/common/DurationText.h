#pragma once

#include <QString>

namespace tavrik {

// The short duration of the home window, the Life page and the tray panel:
// whole minutes truncated, "42m" under an hour, else "1h 05m" (hours not
// wrapped at a day). Negative, NaN and infinite durations read "0m"; finite
// minutes beyond a 64-bit integer are held at its largest value.
QString durationText(double seconds);

} // namespace tavrik
