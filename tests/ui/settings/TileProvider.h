#pragma once

#include "ui/design/DesignSystem.h"

#include <QPainter>
#include <QPixmap>
#include <QQuickImageProvider>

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

} // namespace tavrik
