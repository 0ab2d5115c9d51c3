#pragma once

#include "ui/home/DayStrip.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tavrik {

// What the day strip view shows, worked out here so the view only lays out:
// the bars' looks, texts and outlines from the home model's slots, day and
// range, and the drag under way. A finished drag emits `rangeChosen`; the
// view writes it into the home model.
class DayStripState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The home model's `daySlots`: maps of start, kind ("call", …) and moments.
    Q_PROPERTY(QVariantList daySlots READ slotList WRITE setSlotList NOTIFY daySlotsChanged)
    Q_PROPERTY(QDateTime day MEMBER m_day NOTIFY textsChanged)
    // The current moment, for "Today" and "now".
    Q_PROPERTY(QDateTime now MEMBER m_now NOTIFY textsChanged)
    Q_PROPERTY(bool hasRange READ hasRange WRITE setHasRange NOTIFY selectionChanged)
    Q_PROPERTY(QDateTime rangeStart MEMBER m_rangeStart NOTIFY selectionChanged)
    Q_PROPERTY(QDateTime rangeEnd MEMBER m_rangeEnd NOTIFY selectionChanged)
    Q_PROPERTY(int count READ count NOTIFY daySlotsChanged)
    // Per bar: kind, share (of the bar area's height) and toolTip.
    Q_PROPERTY(QVariantList bars READ bars NOTIFY textsChanged)
    // Per bar: whether it is outlined.
    Q_PROPERTY(QVariantList selected READ selected NOTIFY selectionChanged)
    Q_PROPERTY(QString dayTitle READ dayTitle NOTIFY textsChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY selectionChanged)
    Q_PROPERTY(QString firstTime READ firstTime NOTIFY textsChanged)
    Q_PROPERTY(QString lastTime READ lastTime NOTIFY textsChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY selectionChanged)

public:
    explicit DayStripState(QObject* parent = nullptr);

    QVariantList slotList() const;
    void setSlotList(const QVariantList& list);
    // Slots as the strip reads them: maps of "start", "kind" and "moments".
    static QVariantList toVariantList(const QList<ActivitySlot>& daySlots);
    bool hasRange() const { return m_hasRange; }
    void setHasRange(bool on);
    int count() const { return int(m_slots.size()); }
    QVariantList bars() const;
    QVariantList selected() const;
    QString dayTitle() const;
    QString hint() const;
    QString firstTime() const;
    QString lastTime() const;
    bool dragging() const { return m_drag.has_value(); }

    // Taking the count lets a QML binding follow it.
    Q_INVOKABLE double slotWidth(double areaWidth, int count) const { return DayStrip::slotWidth(areaWidth, count); }
    Q_INVOKABLE double barInset(double slotWidth) const { return DayStrip::barInset(slotWidth); }
    Q_INVOKABLE double labelsWidth(double slotWidth, int count) const { return DayStrip::labelsWidth(slotWidth, count); }
    // A gesture on the bars row, in its coordinates: a press and every move.
    Q_INVOKABLE void dragTo(double startX, double currentX, double slotWidth);
    // The gesture ends: emits the chosen stretch and forgets the drag.
    Q_INVOKABLE void endDrag();

signals:
    void daySlotsChanged();
    void textsChanged();
    void selectionChanged();
    void rangeChosen(const QDateTime& lower, const QDateTime& upper);

private:
    std::optional<DayStrip::Range> range() const;

    QList<ActivitySlot> m_slots;
    QDateTime m_day;
    QDateTime m_now;
    bool m_hasRange = false;
    QDateTime m_rangeStart;
    QDateTime m_rangeEnd;
    std::optional<DayStrip::Drag> m_drag;
};

} // namespace tavrik
