#include "recorder/AreaSelection.h"

namespace tavrik {

std::optional<AreaSelection> selectionFromDrag(std::uint32_t, QSize, QPointF, QPointF)
{
    return std::nullopt; // TODO(recorder)
}

} // namespace tavrik
