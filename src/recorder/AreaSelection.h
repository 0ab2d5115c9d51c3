#pragma once

#include <QPointF>
#include <QRect>

#include <cstdint>
#include <optional>

namespace tavrik {

// The area a person dragged on one monitor: in that monitor's own pixels,
// origin at its top-left corner, y growing downwards.
struct AreaSelection {
    std::uint32_t displayID = 0;
    QRect rect;

    bool operator==(const AreaSelection&) const = default;
};

// The selection for a drag from `start` to `end` (the monitor's own pixels,
// top-left origin): the rectangle between them clipped to the monitor
// (`monitorSize`), none when the clipped rectangle is narrower or lower than
// kMinimumAreaSide, otherwise made whole outwards.
std::optional<AreaSelection> selectionFromDrag(std::uint32_t displayID, QSize monitorSize, QPointF start, QPointF end);

inline constexpr double kMinimumAreaSide = 40;

} // namespace tavrik
