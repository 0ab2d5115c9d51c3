#pragma once

// What the settings card tests share: app icons, a card laid out the way a
// settings page lays it out, and a click on an item's centre.
#include "ui/design/DesignSystem.h"
#include "support/QuickClick.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>

namespace tavrik {

// The application's icon provider lives with the search panel; in the card
// tests every app gets a plain tile of its tint.
class TileProvider : public QQuickImageProvider {
public:
    TileProvider()
        : QQuickImageProvider(QQuickImageProvider::Pixmap)
    {
    }
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requested) override
    {
        const QSize drawn = requested.isValid() ? requested : QSize(32, 32);
        QPixmap tile(drawn);
        tile.fill(Qt::transparent);
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(DS::instance()->tint(id));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(QPointF(0, 0), drawn), drawn.width() / 5.0, drawn.width() / 5.0);
        *size = drawn;
        return tile;
    }
};

namespace test {

// The card 16 from the edges of a window of `size`, on the page colour, shown.
inline void placeCard(QQuickWindow& window, QQuickItem& card, QSize size)
{
    window.resize(size);
    card.setParentItem(window.contentItem());
    card.setX(16);
    card.setY(16);
    card.setWidth(size.width() - 32);
    window.setColor(DS::instance()->background());
    window.show();
    QCoreApplication::processEvents();
}

// A press and release at the item's centre; what changed is laid out before
// and after.
inline void clickCentre(QQuickWindow& window, QQuickItem& item)
{
    window.grabWindow();
    pressAndRelease(window, item);
    QCoreApplication::processEvents();
    window.grabWindow();
}

} // namespace test
} // namespace tavrik
