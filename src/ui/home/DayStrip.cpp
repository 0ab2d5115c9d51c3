#include "ui/home/DayStrip.h"

#include "common/CountText.h"
#include "ui/home/HomeText.h"

#include <algorithm>
#include <cmath>

namespace tavrik::DayStrip {

double slotWidth(double areaWidth, int slotCount)
{
    if (slotCount <= 0)
        return kMaxSlotWidth;
    return std::min(areaWidth / slotCount, kMaxSlotWidth);
}

double barInset(double slotWidth)
{
    return std::min(slotWidth * 0.15, 1.5);
}

int slotIndex(double x, double slotWidth, int slotCount)
{
    const double raw = std::trunc(x / std::max(slotWidth, 1.0));
    if (!(raw > 0))
        return 0;
    return int(std::min(raw, double(std::max(slotCount - 1, 0))));
}

std::optional<Range> dragRange(const QList<ActivitySlot>& bars, const std::optional<Drag>& drag)
{
    if (!drag || bars.isEmpty())
        return std::nullopt;
    const int last = int(bars.size()) - 1;
    const int lo = std::clamp(std::min(drag->first, drag->second), 0, last);
    const int hi = std::clamp(std::max(drag->first, drag->second), 0, last);
    return Range{bars[lo].start, bars[hi].start.addMSecs(qint64(kSlotSeconds * 1000))};
}

bool isSelected(const QList<ActivitySlot>& bars, int index, const std::optional<Drag>& drag, const std::optional<Range>& range)
{
    if (drag)
        return index >= std::min(drag->first, drag->second) && index <= std::max(drag->first, drag->second);
    if (!range || index < 0 || index >= bars.size())
        return false;
    const QDateTime& start = bars[index].start;
    return start >= range->first.addSecs(-1) && start < range->second;
}

double barHeightShare(ActivitySlot::Kind kind)
{
    switch (kind) {
    case ActivitySlot::Kind::call:
    case ActivitySlot::Kind::busy:
        return 1.0;
    case ActivitySlot::Kind::light:
        return 0.62;
    case ActivitySlot::Kind::away:
        return 0.3;
    }
    return 0.3;
}

QString legendLabel(ActivitySlot::Kind kind)
{
    switch (kind) {
    case ActivitySlot::Kind::call:
        return QStringLiteral("Call");
    case ActivitySlot::Kind::busy:
        return QStringLiteral("Busy");
    case ActivitySlot::Kind::light:
        return QStringLiteral("Light");
    case ActivitySlot::Kind::away:
        return QStringLiteral("Away");
    }
    return {};
}

double labelsWidth(double slotWidth, int slotCount)
{
    return std::max(slotWidth * slotCount, kMinLabelsWidth);
}

QString dayTitle(const QDateTime& day, const QDateTime& now, const Calendar& calendar, const QLocale& locale)
{
    if (calendar.dateOf(day) == calendar.dateOf(now))
        return QStringLiteral("Today");
    return locale.toString(calendar.dateOf(day), weekdayMonthDayFormat(locale));
}

QString hint(const std::optional<Range>& range, const QDateTime& now, const Calendar& calendar, const QLocale& locale)
{
    if (!range)
        return QStringLiteral("Drag across a stretch to ask about it");
    return QStringLiteral("Asking about ") + rangeText(range->first, range->second, now, calendar, locale);
}

QString barToolTip(const ActivitySlot& slot, const Calendar& calendar, const QLocale& locale)
{
    return shortTimeText(slot.start, calendar, locale) + QStringLiteral(" \u00B7 ") + countText(slot.moments, QStringLiteral("moment"), QStringLiteral("moments"));
}

std::pair<QString, QString> timeLabels(const QList<ActivitySlot>& bars, const QDateTime& day, const QDateTime& now,
                                       const Calendar& calendar, const QLocale& locale)
{
    const QString left = bars.isEmpty() ? QString() : shortTimeText(bars.first().start, calendar, locale);
    if (calendar.dateOf(day) == calendar.dateOf(now))
        return {left, QStringLiteral("now")};
    if (bars.isEmpty())
        return {left, QString()};
    return {left, shortTimeText(bars.last().start.addSecs(qint64(kSlotSeconds)), calendar, locale)};
}

} // namespace tavrik::DayStrip
