#include "ui/home/DayStripState.h"

namespace tavrik {

DayStripState::DayStripState(QObject* parent)
    : QObject(parent)
{
    // Every input changes what the texts and outlines say.
    connect(this, &DayStripState::daySlotsChanged, this, &DayStripState::textsChanged);
    connect(this, &DayStripState::daySlotsChanged, this, &DayStripState::selectionChanged);
    connect(this, &DayStripState::textsChanged, this, &DayStripState::selectionChanged);
}

QVariantList DayStripState::toVariantList(const QList<ActivitySlot>& daySlots)
{
    QVariantList list;
    for (const ActivitySlot& slot : daySlots)
        list.append(QVariantMap{{QStringLiteral("start"), slot.start},
                                {QStringLiteral("kind"), rawValue(slot.kind)},
                                {QStringLiteral("moments"), slot.moments}});
    return list;
}

QVariantList DayStripState::slotList() const
{
    return toVariantList(m_slots);
}

void DayStripState::setSlotList(const QVariantList& list)
{
    QList<ActivitySlot> loaded;
    for (const QVariant& value : list) {
        const QVariantMap map = value.toMap();
        ActivitySlot slot;
        slot.start = map.value(QStringLiteral("start")).toDateTime();
        slot.kind = activitySlotKindFromRaw(map.value(QStringLiteral("kind")).toString()).value_or(ActivitySlot::Kind::away);
        slot.moments = map.value(QStringLiteral("moments")).toInt();
        loaded << slot;
    }
    if (loaded == m_slots)
        return;
    m_slots = loaded;
    // A drag over the old bars means nothing over the new ones.
    m_drag.reset();
    emit daySlotsChanged();
}

void DayStripState::setHasRange(bool on)
{
    if (on == m_hasRange)
        return;
    m_hasRange = on;
    emit selectionChanged();
}

std::optional<DayStrip::Range> DayStripState::range() const
{
    if (!m_hasRange)
        return std::nullopt;
    return DayStrip::Range{m_rangeStart, m_rangeEnd};
}

QVariantList DayStripState::bars() const
{
    const Calendar calendar = Calendar::current();
    QVariantList list;
    for (const ActivitySlot& slot : m_slots)
        list.append(QVariantMap{{QStringLiteral("kind"), rawValue(slot.kind)},
                                {QStringLiteral("share"), DayStrip::barHeightShare(slot.kind)},
                                {QStringLiteral("toolTip"), DayStrip::barToolTip(slot, calendar)}});
    return list;
}

QVariantList DayStripState::selected() const
{
    QVariantList list;
    for (int index = 0; index < count(); ++index)
        list.append(DayStrip::isSelected(m_slots, index, m_drag, range()));
    return list;
}

QString DayStripState::dayTitle() const
{
    return DayStrip::dayTitle(m_day, m_now, Calendar::current());
}

QString DayStripState::hint() const
{
    return DayStrip::hint(range(), m_now, Calendar::current());
}

QString DayStripState::firstTime() const
{
    return DayStrip::timeLabels(m_slots, m_day, m_now, Calendar::current()).first;
}

QString DayStripState::lastTime() const
{
    return DayStrip::timeLabels(m_slots, m_day, m_now, Calendar::current()).second;
}

void DayStripState::dragTo(double startX, double currentX, double slotWidth)
{
    if (m_slots.isEmpty())
        return;
    const DayStrip::Drag drag{DayStrip::slotIndex(startX, slotWidth, count()), DayStrip::slotIndex(currentX, slotWidth, count())};
    if (m_drag == drag)
        return;
    m_drag = drag;
    emit selectionChanged();
}

void DayStripState::endDrag()
{
    const std::optional<DayStrip::Range> chosen = DayStrip::dragRange(m_slots, m_drag);
    if (!m_drag)
        return;
    m_drag.reset();
    emit selectionChanged();
    if (chosen)
        emit rangeChosen(chosen->first, chosen->second);
}

} // namespace tavrik
