#include "ui/phone/PairingCode.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace tavrik {
namespace {

constexpr int kModulePixels = 8;

struct QRcodeFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

} // namespace

QImage pairingCodeImage(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Byte mode over the exact bytes: the version is the smallest that holds them.
    std::unique_ptr<QRcode, QRcodeFree> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M));
    if (!code || code->width <= 0)
        return {};
    const int width = code->width;
    QImage image(width * kModulePixels, width * kModulePixels, QImage::Format_Grayscale8);
    if (image.isNull())
        return {};
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        const unsigned char* modules = code->data + (y / kModulePixels) * width;
        for (int x = 0; x < image.width(); ++x)
            line[x] = (modules[x / kModulePixels] & 1) ? 0 : 255; // bit 0: dark module
    }
    return image;
}

PairingCodeItem::PairingCodeItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    setSmooth(false);
    setMipmap(false);
}

void PairingCodeItem::setImage(const QImage& image)
{
    if (image == m_image)
        return;
    m_image = image;
    emit imageChanged();
    update();
}

void PairingCodeItem::paint(QPainter* painter)
{
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->drawImage(boundingRect(), m_image);
}

} // namespace tavrik
