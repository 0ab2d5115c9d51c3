#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace tavrik {

// One day's row of the Life page's hours grid: 24 rounded cells, 2 apart,
// sharing the item's width; a used hour in the accent at its opacity against
// the grid's peak, an empty one in the placeholder colour. The hovered cell's
// tooltip is `tooltip`; a click on a used hour says which. Main thread.
//
// Painted in one pass: fourteen rows are fourteen images instead of 336
// scene-graph nodes.
class HourCells : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // 24 counts, hour 0 first; missing hours count 0.
    Q_PROPERTY(QVariantList hours READ hourList WRITE setHourList NOTIFY hoursChanged)
    Q_PROPERTY(int peak READ peak WRITE setPeak NOTIFY hoursChanged)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor emptyColor READ emptyColor WRITE setEmptyColor NOTIFY colorsChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY hoverChanged)

public:
    static constexpr qreal kGap = 2;
    static constexpr qreal kRadius = 4;

    explicit HourCells(QQuickItem* parent = nullptr);

    const std::array<int, 24>& hours() const { return m_hours; }
    void setHours(const std::array<int, 24>& hours);
    QVariantList hourList() const;
    void setHourList(const QVariantList& hours);
    int peak() const { return m_peak; }
    void setPeak(int peak);
    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor& color);
    QColor emptyColor() const { return m_empty; }
    void setEmptyColor(const QColor& color);
    QString tooltip() const;

    // The hour under x, -1 in a gap or outside.
    int hourAt(qreal x) const;
    // The colour of one hour's cell.
    QColor cellColor(int hour) const;

    void paint(QPainter* painter) override;

signals:
    void hoursChanged();
    void colorsChanged();
    void hoverChanged();
    // Only for hours with a capture.
    void hourClicked(int hour);

protected:
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    qreal cellWidth() const;
    void setHovered(int hour);

    std::array<int, 24> m_hours{};
    int m_peak = 1;
    QColor m_fill;
    QColor m_empty;
    int m_hovered = -1;
    int m_pressed = -1;
};

} // namespace tavrik
