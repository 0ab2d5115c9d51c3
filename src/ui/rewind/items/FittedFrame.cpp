#include "ui/rewind/items/FittedFrame.h"

#include "ui/design/DesignSystem.h"
#include "ui/rewind/items/FrameFit.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tavrik::rewind {

namespace {

// The match boxes keep the light marker colours in both appearances: under a
// multiply blend the dark pair would only darken the picture.
const QColor kMatchFill = ds::DynamicColor::make("FFE7A3", "5C4713").resolved(false);   // highlight
const QColor kMatchBorder = ds::DynamicColor::make("8A5A00", "E5B04B").resolved(false); // warning

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// A rounded rectangle with its border drawn inside the edge.
void drawBox(QPainter* painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border, double borderWidth)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(rect, radius, radius);
    const double inset = borderWidth / 2;
    painter->setPen(QPen(border, borderWidth));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
}

// An arrow leaving a square: the sign that the hovered line holds a link.
void drawLinkBadge(QPainter* painter, QPointF centre, const QColor& color)
{
    const QRectF square(centre.x() - 6, centre.y() - 6, 12, 12);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawRoundedRect(square, 3, 3);
    painter->setPen(QPen(DS::instance()->onAccent(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawLine(QPointF(centre.x() - 2.5, centre.y() + 2.5), QPointF(centre.x() + 2.5, centre.y() - 2.5));
    painter->drawPolyline(QPolygonF({QPointF(centre.x() - 1, centre.y() - 2.5), QPointF(centre.x() + 2.5, centre.y() - 2.5),
                                     QPointF(centre.x() + 2.5, centre.y() + 1)}));
}

} // namespace

FittedFrame::FittedFrame(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    connect(DS::instance(), &DS::appearanceChanged, this, [this] { update(); });
}

void FittedFrame::setImage(const QImage& image)
{
    if (image == m_image)
        return;
    const bool resized = image.size() != m_image.size();
    m_image = image;
    emit imageChanged();
    if (resized)
        emit fittedChanged();
    update();
}

void FittedFrame::setThumbnail(bool thumbnail)
{
    if (thumbnail == m_thumbnail)
        return;
    m_thumbnail = thumbnail;
    emit thumbnailChanged();
    update();
}

void FittedFrame::setTextMode(bool textMode)
{
    if (textMode == m_textMode)
        return;
    m_textMode = textMode;
    emit textModeChanged();
    update();
}

void FittedFrame::setLines(std::vector<FrameLine> lines)
{
    if (lines == m_lines)
        return;
    m_lines = std::move(lines);
    emit linesChanged();
    // The hovered position stays; a shorter list only hides it.
    emit hoveredChanged();
    update();
}

QVariantList FittedFrame::lineList() const
{
    QVariantList list;
    for (const FrameLine& line : m_lines)
        list.append(QVariantMap{{QStringLiteral("text"), line.text}, {QStringLiteral("box"), line.box}});
    return list;
}

void FittedFrame::setLineList(const QVariantList& lines)
{
    std::vector<FrameLine> parsed;
    parsed.reserve(std::size_t(lines.size()));
    for (const QVariant& value : lines) {
        const QVariantMap map = value.toMap();
        parsed.push_back(FrameLine{map.value(QStringLiteral("text")).toString(), map.value(QStringLiteral("box")).toRectF()});
    }
    setLines(std::move(parsed));
}

void FittedFrame::setHighlights(std::vector<QRectF> highlights)
{
    if (highlights == m_highlights)
        return;
    m_highlights = std::move(highlights);
    emit highlightsChanged();
    update();
}

QVariantList FittedFrame::highlightList() const
{
    QVariantList list;
    for (const QRectF& rect : m_highlights)
        list.append(rect);
    return list;
}

void FittedFrame::setHighlightList(const QVariantList& highlights)
{
    std::vector<QRectF> parsed;
    parsed.reserve(std::size_t(highlights.size()));
    for (const QVariant& value : highlights)
        parsed.push_back(value.toRectF());
    setHighlights(std::move(parsed));
}

void FittedFrame::setCopied(const QString& copied)
{
    if (copied == m_copied)
        return;
    m_copied = copied;
    emit copiedChanged();
}

QUrl FittedFrame::hoveredLink() const
{
    if (m_hovered < 0 || std::size_t(m_hovered) >= m_lines.size())
        return {};
    return firstWebLink(m_lines[std::size_t(m_hovered)].text).value_or(QUrl());
}

QString FittedFrame::toolTip() const
{
    if (!m_textMode || m_hovered < 0 || std::size_t(m_hovered) >= m_lines.size())
        return {};
    return lineToolTip(m_lines[std::size_t(m_hovered)].text);
}

QRectF FittedFrame::fitted() const
{
    return fittedRect(size(), QSizeF(m_image.size()));
}

QRectF FittedFrame::lineBox(int index) const
{
    if (index < 0 || std::size_t(index) >= m_lines.size())
        return {};
    return lineBoxRect(mapNormalized(m_lines[std::size_t(index)].box, fitted()));
}

QRectF FittedFrame::matchBox(int index) const
{
    if (index < 0 || std::size_t(index) >= m_highlights.size())
        return {};
    return matchBoxRect(mapNormalized(m_highlights[std::size_t(index)], fitted()));
}

int FittedFrame::lineAt(QPointF point) const
{
    if (!m_textMode)
        return -1;
    // Later boxes lie on top.
    for (int i = int(m_lines.size()) - 1; i >= 0; --i) {
        if (lineBox(i).contains(point))
            return i;
    }
    return -1;
}

void FittedFrame::setHovered(int index)
{
    if (index == m_hovered)
        return;
    m_hovered = index;
    emit hoveredChanged();
    update();
}

void FittedFrame::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        emit fittedChanged();
}

void FittedFrame::hoverEnterEvent(QHoverEvent* event)
{
    hoverMoveEvent(event);
}

void FittedFrame::hoverMoveEvent(QHoverEvent* event)
{
    setHovered(lineAt(event->position()));
}

void FittedFrame::hoverLeaveEvent(QHoverEvent*)
{
    setHovered(-1);
}

void FittedFrame::mousePressEvent(QMouseEvent* event)
{
    m_pressed = lineAt(event->position());
    if (m_pressed < 0)
        event->ignore();
}

void FittedFrame::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = m_pressed;
    m_pressed = -1;
    if (pressed < 0 || lineAt(event->position()) != pressed)
        return;
    const FrameLine& line = m_lines[std::size_t(pressed)];
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        if (const std::optional<QUrl> link = firstWebLink(line.text)) {
            emit linkRequested(*link);
            return;
        }
    }
    emit copyRequested(pressed, line.text);
}

void FittedFrame::paint(QPainter* painter)
{
    DS* ds = DS::instance();
    const QRectF fit = fitted();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, !m_thumbnail);
    if (!m_image.isNull() && !fit.isEmpty())
        painter->drawImage(fit, m_image);

    if (!m_textMode) {
        painter->setCompositionMode(QPainter::CompositionMode_Multiply);
        for (std::size_t i = 0; i < m_highlights.size(); ++i)
            drawBox(painter, matchBox(int(i)), 4, withAlpha(kMatchFill, 0.75), withAlpha(kMatchBorder, 0.6), 1);
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }

    painter->fillRect(fit, QColor(0, 0, 0, 64));
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const bool hot = int(i) == m_hovered;
        drawBox(painter, lineBox(int(i)), 4, hot ? withAlpha(ds->highlight(), 0.6) : withAlpha(ds->surface(), 0.18),
                hot ? ds->accent() : withAlpha(ds->surface(), 0.55), 1);
    }
    if (m_hovered >= 0 && std::size_t(m_hovered) < m_lines.size() && firstWebLink(m_lines[std::size_t(m_hovered)].text)) {
        const QRectF mapped = mapNormalized(m_lines[std::size_t(m_hovered)].box, fit);
        drawLinkBadge(painter, QPointF(mapped.right() + 12, mapped.top()), ds->accent());
    }
    if (m_lines.empty())
        paintPill(painter);
}

// "Reading the picture…" with a still progress ring, centred on the area.
void FittedFrame::paintPill(QPainter* painter)
{
    DS* ds = DS::instance();
    const QString text = QStringLiteral("Reading the picture…");
    const QFont font = ds::font(ds::TextRole::small);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
    const double ring = 12;
    const QSizeF pill(12 + ring + 8 + textWidth + 12, 28);
    const QRectF rect(QPointF((width() - pill.width()) / 2, (height() - pill.height()) / 2), pill);
    drawBox(painter, rect, 14, ds->surface(), ds->border(), 0.5);

    const QRectF ringRect(rect.left() + 12, rect.center().y() - ring / 2, ring, ring);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(withAlpha(ds->textTertiary(), 0.3), 1.5));
    painter->drawEllipse(ringRect.adjusted(1, 1, -1, -1));
    painter->setPen(QPen(ds->textSecondary(), 1.5, Qt::SolidLine, Qt::RoundCap));
    painter->drawArc(ringRect.adjusted(1, 1, -1, -1), 90 * 16, -110 * 16);

    painter->setFont(font);
    painter->setPen(ds->textSecondary());
    painter->drawText(QRectF(ringRect.right() + 8, rect.top(), textWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace tavrik::rewind
