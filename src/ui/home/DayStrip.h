#pragma once

#include "common/Calendar.h"
#include "database/ActivityStats.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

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
// "Call", "Busy", "Light", "Away".
QString legendLabel(ActivitySlot::Kind kind);
// The width of the time labels' row: the bars', at least 110 points.
double labelsWidth(double slotWidth, int slotCount);

// The texts. "Today" for the current day, else its wide weekday, month and day.
QString dayTitle(const QDateTime& day, const QDateTime& now, const Calendar& calendar, const QLocale& locale = QLocale());
// The header's hint: how to choose a stretch, or the one chosen.
QString hint(const std::optional<Range>& range, const QDateTime& now, const Calendar& calendar, const QLocale& locale = QLocale());
// A bar's tooltip: "9:41 AM · 12 moments".
QString barToolTip(const ActivitySlot& slot, const Calendar& calendar, const QLocale& locale = QLocale());
// Under the bars: the first slot's start, and "now" for the current day or
// else the end of the last slot; empty texts without slots (but "now").
std::pair<QString, QString> timeLabels(const QList<ActivitySlot>& bars, const QDateTime& day, const QDateTime& now,
                                       const Calendar& calendar, const QLocale& locale = QLocale());

} // namespace DayStrip

} // namespace tavrik
