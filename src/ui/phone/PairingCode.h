#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavrik {

// The QR code of `text`'s UTF-8 bytes at error correction M, one module
// 8 by 8 black or white pixels, without a quiet zone (the sheet draws the
// white around it). A null image when the text does not fit in a code.
QImage pairingCodeImage(const QString& text);

// Draws `image` stretched over the item without interpolation, so every
// module keeps hard edges at any scale.
class PairingCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
public:
    explicit PairingCodeItem(QQuickItem* parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    void paint(QPainter* painter) override;

signals:
    void imageChanged();

private:
    QImage m_image;
};

} // namespace tavrik
