#pragma once

#include "database/ActivityStats.h"

#include <QDateTime>
#include <QList>

#include <optional>
#include <utility>

namespace tavrik {

// The arithmetic of the chat's day strip: one bar per 900-second slot; a drag
// across bars (a click is a drag of length zero) chooses the stretch the next
// question is about.
namespace DayStrip {

using Range = std::pair<QDateTime, QDateTime>;
// Slot indexes covered by a drag under way: where it started, where it is.
using Drag = std::pair<int, int>;

inline constexpr double kSlotSeconds = 900;
inline constexpr double kMaxSlotWidth = 22; // points
inline constexpr double kAreaHeight = 82;
inline constexpr double kBarAreaHeight = kAreaHeight - 18;
inline constexpr double kMinLabelsWidth = 110;

// The smaller of the even share of `areaWidth` and 22 points.
double slotWidth(double areaWidth, int slotCount);
// The empty space on each side of a bar: 15% of the slot, at most 1.5 points.
double barInset(double slotWidth);
// The bar under `x` in the bars row's coordinates, clamped to the bars.
int slotIndex(double x, double slotWidth, int slotCount);
// The stretch a finished drag chooses: from the start of its lower slot to the
// end of its higher one; nothing without a drag or bars to hit.
std::optional<Range> dragRange(const QList<ActivitySlot>& bars, const std::optional<Drag>& drag);
// Whether bar `index` is outlined: the dragged bars while a drag is under way,
// else the bars starting from a second before the range up to (not at) its end.
bool isSelected(const QList<ActivitySlot>& bars, int index, const std::optional<Drag>& drag, const std::optional<Range>& range);
// The share of the bar area a kind's bar fills.
double barHeightShare(ActivitySlot::Kind kind);

} // namespace DayStrip

} // namespace tavrik
