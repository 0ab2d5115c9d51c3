#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace tavrik::rewind {

// One recognised line of the frame; `box` is normalised to the picture.
struct FrameLine {
    QString text;
    QRectF box;
    bool operator==(const FrameLine&) const = default;
};

// One kept frame fitted into the frame area, with the search's match boxes
// over it, or in text mode the picture dimmed under a box per recognised line
// that lights up under the pointer, copies its line on a click and offers its
// web address on a Ctrl-click. It holds no model: the window feeds it and
// acts on its signals. A link is never opened here; `linkRequested` hands the
// address on, and the hovered line's address is readable before any click
// (`hoveredLink`, and the tooltip says a link is there). Main thread.
//
// A painted item: the match boxes need a multiply blend over the picture,
// which QPainter has and the scene graph's plain nodes do not.
class FittedFrame : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(bool thumbnail READ thumbnail WRITE setThumbnail NOTIFY thumbnailChanged)
    Q_PROPERTY(bool textMode READ textMode WRITE setTextMode NOTIFY textModeChanged)
    // [{text: string, box: rect}], boxes normalised to the picture
    Q_PROPERTY(QVariantList lines READ lineList WRITE setLineList NOTIFY linesChanged)
    // [rect], normalised to the picture
    Q_PROPERTY(QVariantList highlights READ highlightList WRITE setHighlightList NOTIFY highlightsChanged)
    // The line copied last; the window shows its own notice, so nothing is drawn from it.
    Q_PROPERTY(QString copied READ copied WRITE setCopied NOTIFY copiedChanged)
    Q_PROPERTY(int hovered READ hovered NOTIFY hoveredChanged)
    Q_PROPERTY(QUrl hoveredLink READ hoveredLink NOTIFY hoveredChanged)
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY hoveredChanged)
    Q_PROPERTY(QRectF fitted READ fitted NOTIFY fittedChanged)
public:
    explicit FittedFrame(QQuickItem* parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    bool thumbnail() const { return m_thumbnail; }
    void setThumbnail(bool thumbnail);
    bool textMode() const { return m_textMode; }
    void setTextMode(bool textMode);
    const std::vector<FrameLine>& lines() const { return m_lines; }
    void setLines(std::vector<FrameLine> lines);
    QVariantList lineList() const;
    void setLineList(const QVariantList& lines);
    const std::vector<QRectF>& highlights() const { return m_highlights; }
    void setHighlights(std::vector<QRectF> highlights);
    QVariantList highlightList() const;
    void setHighlightList(const QVariantList& highlights);
    QString copied() const { return m_copied; }
    void setCopied(const QString& copied);

    int hovered() const { return m_hovered; }
    QUrl hoveredLink() const;
    QString toolTip() const;
    QRectF fitted() const;

    // The topmost line box under a point of the item, or -1.
    Q_INVOKABLE int lineAt(QPointF point) const;
    // The on-screen box of a line (or match box of a highlight), for tests and QML.
    Q_INVOKABLE QRectF lineBox(int index) const;
    Q_INVOKABLE QRectF matchBox(int index) const;

    void paint(QPainter* painter) override;

signals:
    void imageChanged();
    void thumbnailChanged();
    void textModeChanged();
    void linesChanged();
    void highlightsChanged();
    void copiedChanged();
    void hoveredChanged();
    void fittedChanged();
    // A plain click on a line (or a Ctrl-click on one without a web address).
    void copyRequested(int index, const QString& text);
    // A Ctrl-click on a line with a web address (http or https only).
    void linkRequested(const QUrl& url);

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(int index);
    void paintPill(QPainter* painter);

    QImage m_image;
    bool m_thumbnail = false;
    bool m_textMode = false;
    std::vector<FrameLine> m_lines;
    std::vector<QRectF> m_highlights;
    QString m_copied;
    int m_hovered = -1;
    int m_pressed = -1;
};

} // namespace tavrik::rewind
