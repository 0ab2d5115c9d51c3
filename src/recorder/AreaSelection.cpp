#include "recorder/AreaSelection.h"

#include <algorithm>

namespace tavrik {

std::optional<AreaSelection> selectionFromDrag(std::uint32_t displayID, QSize monitorSize, QPointF start, QPointF end)
{
    const QRectF dragged(QPointF(std::min(start.x(), end.x()), std::min(start.y(), end.y())),
                         QPointF(std::max(start.x(), end.x()), std::max(start.y(), end.y())));
    // Clipped first: a drag that ran past the edge must still be 40 wide on
    // the monitor itself, or the recording would be narrower than allowed.
    const QRectF clipped = dragged & QRectF(QPointF(0, 0), QSizeF(monitorSize));
    if (clipped.width() < kMinimumAreaSide || clipped.height() < kMinimumAreaSide)
        return std::nullopt;
    return AreaSelection{displayID, clipped.toAlignedRect()};
}

} // namespace tavrik
