#include "ui/pages/HourCells.h"

#include "ui/pages/LifeDays.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavrik {

HourCells::HourCells(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAntialiasing(true);
}

void HourCells::setHours(const std::array<int, 24>& hours)
{
    if (hours == m_hours)
        return;
    m_hours = hours;
    emit hoursChanged();
    emit hoverChanged();
    update();
}

QVariantList HourCells::hourList() const
{
    QVariantList list;
    list.reserve(24);
    for (int count : m_hours)
        list << count;
    return list;
}

void HourCells::setHourList(const QVariantList& hours)
{
    std::array<int, 24> counts{};
    for (int hour = 0; hour < 24 && hour < hours.size(); ++hour)
        counts[hour] = hours[hour].toInt();
    setHours(counts);
}

void HourCells::setPeak(int peak)
{
    if (peak == m_peak)
        return;
    m_peak = peak;
    emit hoursChanged();
    update();
}

void HourCells::setFillColor(const QColor& color)
{
    if (color == m_fill)
        return;
    m_fill = color;
    emit colorsChanged();
    update();
}

void HourCells::setEmptyColor(const QColor& color)
{
    if (color == m_empty)
        return;
    m_empty = color;
    emit colorsChanged();
    update();
}

QString HourCells::tooltip() const
{
    return m_hovered < 0 ? QString() : hourTooltip(m_hovered, m_hours[m_hovered]);
}

qreal HourCells::cellWidth() const
{
    return std::max<qreal>(0, (width() - 23 * kGap) / 24);
}

int HourCells::hourAt(qreal x) const
{
    const qreal step = cellWidth() + kGap;
    if (x < 0 || step <= 0)
        return -1;
    const int hour = int(x / step);
    if (hour >= 24 || x - hour * step > cellWidth())
        return -1;
    return hour;
}

QColor HourCells::cellColor(int hour) const
{
    const int count = m_hours[hour];
    if (count <= 0)
        return m_empty;
    QColor color = m_fill;
    color.setAlphaF(color.alphaF() * hourOpacity(count, m_peak));
    return color;
}

void HourCells::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const qreal cell = cellWidth();
    const qreal radius = std::min<qreal>(kRadius, std::min(cell, height()) / 2);
    for (int hour = 0; hour < 24; ++hour) {
        painter->setBrush(cellColor(hour));
        painter->drawRoundedRect(QRectF(hour * (cell + kGap), 0, cell, height()), radius, radius);
    }
}

void HourCells::setHovered(int hour)
{
    if (hour == m_hovered)
        return;
    m_hovered = hour;
    emit hoverChanged();
}

void HourCells::hoverMoveEvent(QHoverEvent* event)
{
    setHovered(hourAt(event->position().x()));
}

void HourCells::hoverLeaveEvent(QHoverEvent*)
{
    setHovered(-1);
}

void HourCells::mousePressEvent(QMouseEvent* event)
{
    m_pressed = hourAt(event->position().x());
    event->accept();
}

void HourCells::mouseReleaseEvent(QMouseEvent* event)
{
    const int hour = hourAt(event->position().x());
    const bool same = hour >= 0 && hour == m_pressed;
    m_pressed = -1;
    if (same && m_hours[hour] > 0)
        emit hourClicked(hour);
}

} // namespace tavrik
