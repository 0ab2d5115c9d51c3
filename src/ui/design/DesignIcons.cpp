#include "ui/design/DesignIcons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <array>
#include <utility>

namespace tavrik::ds {
namespace {

// Symbol name -> file of the icon set (without ".svg").
constexpr std::array<std::pair<const char*, const char*>, 125> kIcons{{
    {"magnifyingglass", "search"},
    {"checkmark", "check"},
    {"chevron.down", "chevron-down"},
    {"icloud.and.arrow.up", "cloud-upload"},
    {"exclamationmark.triangle", "triangle-alert"},
    {"checkmark.circle", "circle-check"},
    {"info.circle", "info"},
    {"gearshape", "settings"},
    {"pin", "pin"},
    {"doc.on.doc", "copy"},
    {"trash", "trash-2"},
    {"xmark", "x"},
    {"sparkles", "sparkles"},
    {"plus", "plus"},
    {"tray", "inbox"},
    {"clock", "clock"},
    {"record.circle", "circle-dot"},
    {"pause.circle", "circle-pause"},
    {"play.circle", "circle-play"},
    {"note.text.badge.plus", "notebook-pen"},
    {"power", "power"},
    {"lock.trianglebadge.exclamationmark", "lock"},
    {"photo", "image"},
    {"photo.badge.exclamationmark", "image-off"},
    {"doc", "file"},
    {"mic", "mic"},
    {"stop.circle.fill", "circle-stop"},
    {"xmark.circle.fill", "circle-x"},
    {"xmark.circle", "circle-x"},
    {"square.grid.2x2", "layout-grid"},
    {"cpu", "cpu"},
    {"clock.arrow.circlepath", "history"},
    {"pin.fill", "pin"},
    {"doc.on.clipboard", "clipboard"},
    {"note.text", "sticky-note"},
    {"arrow.uturn.left", "undo-2"},
    {"chevron.left", "chevron-left"},
    {"chevron.right", "chevron-right"},
    {"play.fill", "play"},
    {"pause.fill", "pause"},
    {"forward.end", "skip-forward"},
    {"waveform", "audio-waveform"},
    {"text.viewfinder", "scan-text"},
    {"plus.magnifyingglass", "zoom-in"},
    {"minus.magnifyingglass", "zoom-out"},
    {"arrow.up.forward.app", "square-arrow-out-up-right"},
    {"bubble.left", "message-circle"},
    {"arrow.left.arrow.right", "arrow-left-right"},
    {"stop.fill", "square"},
    {"arrow.up", "arrow-up"},
    {"person.wave.2", "speech"},
    {"text.alignleft", "align-left"},
    {"globe", "globe"},
    {"macwindow", "app-window"},
    {"square.and.arrow.up", "share"},
    {"square.and.arrow.down", "download"},
    {"doc.richtext", "file-text"},
    {"ellipsis", "ellipsis"},
    {"plus.circle", "circle-plus"},
    {"mic.fill", "mic"},
    {"character.bubble", "message-circle"},
    {"person.2", "users"},
    {"lock.icloud", "lock"},
    {"chevron.up", "chevron-up"},
    {"play.rectangle", "monitor-play"},
    {"books.vertical", "library-big"},
    {"link", "link"},
    {"person", "user"},
    {"questionmark.circle", "circle-question-mark"},
    {"arrow.clockwise", "rotate-cw"},
    {"doc.text", "file"},
    {"waveform.and.mic", "mic"},
    {"lightbulb", "lightbulb"},
    {"brain", "brain"},
    {"checkmark.seal", "badge-check"},
    {"sun.max", "sun"},
    {"bolt", "zap"},
    {"puzzlepiece.extension", "puzzle"},
    {"line.3.horizontal.decrease", "list-filter"},
    {"square.and.pencil", "square-pen"},
    {"lock", "lock"},
    {"arrow.up.right", "arrow-up-right"},
    {"paperplane", "send"},
    {"envelope", "mail"},
    {"checkmark.circle.fill", "circle-check"},
    {"folder", "folder"},
    {"hand.raised", "hand"},
    {"internaldrive", "hard-drive"},
    {"doc.text.magnifyingglass", "file-search"},
    {"chart.bar", "chart-column"},
    {"wrench.and.screwdriver", "wrench"},
    {"pencil", "pencil"},
    {"wand.and.stars", "wand-sparkles"},
    {"terminal", "terminal"},
    {"chevron.left.forwardslash.chevron.right", "code"},
    {"cursorarrow.rays", "mouse-pointer-click"},
    {"wind", "wind"},
    {"sparkle", "sparkle"},
    {"eye", "eye"},
    {"number", "hash"},
    {"checklist", "list-checks"},
    {"point.3.connected.trianglepath.dotted", "waypoints"},
    {"sunrise", "sunrise"},
    {"app.badge", "app-window"},
    {"minus", "minus"},
    {"person.crop.circle", "user"},
    {"person.crop.circle.badge.checkmark", "badge-check"},
    {"display", "monitor"},
    {"rectangle.dashed", "square-dashed"},
    {"mic.slash", "mic-off"},
    {"speaker.wave.2.fill", "volume-2"},
    {"speaker.slash", "volume-x"},
    {"calendar", "calendar"},
    {"building.2", "building-2"},
    {"text.badge.plus", "list-plus"},
    {"photo.on.rectangle", "images"},
    {"arrow.right", "arrow-right"},
    {"bell", "bell"},
    {"eye.slash", "eye-off"},
    {"theatermasks", "drama"},
    {"arrow.down", "arrow-down"},
    {"arrow.down.circle", "circle-arrow-down"},
    {"key", "key"},
    {"gear", "settings"},
    {"eye.trianglebadge.exclamationmark", "triangle-alert"},
}};

} // namespace

std::optional<QString> iconResource(const QString& symbol)
{
    for (const auto& [name, file] : kIcons) {
        if (symbol == QLatin1String(name))
            return QStringLiteral(":/qt-project.org/imports/Tavrik/Design/icons/") + QLatin1String(file) + QStringLiteral(".svg");
    }
    return std::nullopt;
}

QStringList iconSymbols()
{
    QStringList symbols;
    for (const auto& entry : kIcons)
        symbols << QLatin1String(entry.first);
    return symbols;
}

QImage iconImage(const QString& symbol, QSize size, const QColor& color)
{
    const std::optional<QString> path = iconResource(symbol);
    if (!path || size.isEmpty())
        return {};
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // The set strokes 2 units of its 24-unit grid, which thins to a hairline
    // at the 10 to 15 pixels controls use: keep about 1.4 pixels.
    const double units = std::clamp(1.4 * 24.0 / std::min(size.width(), size.height()), 2.0, 3.0);
    svg.replace("stroke-width=\"2\"", "stroke-width=\"" + QByteArray::number(units, 'f', 2) + '"');
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

QString iconUrl(const QString& symbol, const QColor& color)
{
    // No "#" in the address: it would start the fragment and be cut off.
    return QStringLiteral("image://%1/%2?color=%3").arg(QLatin1String(IconImageProvider::kId), symbol, color.name(QColor::HexArgb).mid(1));
}

IconImageProvider::IconImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage IconImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const qsizetype query = id.indexOf(u'?');
    const QString symbol = id.left(query);
    QColor color(Qt::black);
    if (query >= 0) {
        const QUrlQuery items(id.mid(query + 1));
        const QColor asked(QStringLiteral("#") + items.queryItemValue(QStringLiteral("color")));
        if (asked.isValid())
            color = asked;
    }
    // The icon set's own grid, when the Image does not ask for a size.
    const QSize drawn = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(24, 24);
    QImage image = iconImage(symbol, drawn, color);
    if (size)
        *size = image.size();
    return image;
}

} // namespace tavrik::ds
