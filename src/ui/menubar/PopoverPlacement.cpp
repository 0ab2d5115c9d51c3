#include "ui/menubar/PopoverPlacement.h"

#include <algorithm>

namespace tavrik {

namespace {
// Between the anchor and the popover's edge, in device-independent pixels.
constexpr int kGap = 4;
} // namespace

QPoint popoverPosition(const QRect& trayGeometry, const QPoint& pointer, const QRect& screen, const QSize& popover)
{
    const QRect anchor = trayGeometry.isValid() ? trayGeometry : QRect(pointer, QSize(1, 1));
    int x = anchor.center().x() - popover.width() / 2;
    int y = anchor.bottom() + 1 + kGap;
    if (y + popover.height() > screen.bottom() + 1)
        y = anchor.top() - kGap - popover.height();
    // Left and top win over right and bottom when the popover is larger.
    x = std::max(std::min(x, screen.right() + 1 - popover.width()), screen.left());
    y = std::max(std::min(y, screen.bottom() + 1 - popover.height()), screen.top());
    return {x, y};
}

} // namespace tavrik
