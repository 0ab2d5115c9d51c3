#include "ui/search/AppIconProvider.h"

#include "ui/design/DesignSystem.h"
#include "ui/search/AppIconCache.h"

#include <QPainter>
#include <QPainterPath>

namespace tavrik {

AppIconProvider::AppIconProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap)
{
}

QUrl AppIconProvider::source(const QString& bundleID)
{
    if (bundleID.isEmpty())
        return {};
    return QUrl(QStringLiteral("image://%1/%2").arg(QLatin1String(kId), QString::fromLatin1(QUrl::toPercentEncoding(bundleID))));
}

QPixmap AppIconProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QString bundleID = QUrl::fromPercentEncoding(id.toUtf8());
    const QSize wanted =
        requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(AppIconCache::kIconSize, AppIconCache::kIconSize);
    QPixmap picture = pixmap(bundleID, wanted);
    if (size)
        *size = picture.size();
    return picture;
}

QPixmap AppIconProvider::pixmap(const QString& bundleID, QSize wanted)
{
    AppIconCache& cache = AppIconCache::shared();
    QPixmap pixmap = cache.icon(bundleID).pixmap(wanted);
    if (pixmap.isNull()) {
        pixmap = QPixmap(wanted);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(wanted)), wanted.width() * 0.22, wanted.height() * 0.22);
        painter.fillPath(tile, DS::instance()->tint(bundleID));
        QFont font = DS::instance()->font(DS::BodyStrong);
        font.setPixelSize(std::max(6, int(wanted.height() * 0.55)));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(QPointF(0, 0), QSizeF(wanted)), Qt::AlignCenter, cache.name(bundleID).left(1).toUpper());
    }
    return pixmap;
}

} // namespace tavrik
