#pragma once

#include <QColor>
#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrik::ds {

// The glyphs of the design system go by their symbol names ("magnifyingglass",
// "chevron.down"); this is the one table that maps each onto an SVG of the
// bundled open icon set (resources of the module, in icons/).
std::optional<QString> iconResource(const QString& symbol);
// Every symbol the table knows, in table order.
QStringList iconSymbols();

// The glyph drawn at `size` device pixels in `color`; null for an unknown
// symbol. The SVGs stroke in one colour, so drawing them and then filling
// what they cover recolours them exactly.
QImage iconImage(const QString& symbol, QSize size, const QColor& color);

// "image://dsicon/<symbol>?color=<aarrggbb>" for QML's Image; the image
// follows the Image's sourceSize.
QString iconUrl(const QString& symbol, const QColor& color);

// Added to each QML engine when it first uses DS. Stateless, so the image
// loader may call it from any thread; the engine caches each address.
class IconImageProvider : public QQuickImageProvider {
public:
    static constexpr const char* kId = "dsicon";
    IconImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace tavrik::ds
