#pragma once

#include "ui/rewind/items/ScrollWheel.h"
#include "ui/rewind/items/TimelineLayout.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace tavrik::rewind {

// The bar under Rewind's frame: the visible stretch of the day with one
// coloured band per app, the app icons above the bands, meeting and search
// marks, time ticks, the picked stretch, the hovered moment and the playhead
// with its time. It keeps no data of its own: the window binds the model's
// values to its properties and hands its signals to the model's operations
// (a click moves the playhead, a drag picks a stretch, scrolling pans, a
// pinch or Ctrl+wheel zooms). The drawing area is the item itself; the window
// insets it from the card's edges. Main thread.
//
// A painted item: everything is drawn in one QPainter pass (rounded
// rectangles clipped to the track, text, icons), which with the software
// scene graph is one image upload per frame, and no node per band or tick.
class TimelineBar : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasRange READ hasRange WRITE setHasRange NOTIFY dataChanged)
    Q_PROPERTY(QDateTime viewStart READ viewStart WRITE setViewStart NOTIFY dataChanged)
    Q_PROPERTY(double span READ span WRITE setSpan NOTIFY dataChanged) // seconds
    Q_PROPERTY(QDateTime playhead READ playhead WRITE setPlayhead NOTIFY dataChanged)
    Q_PROPERTY(double bucketSeconds READ bucketSeconds WRITE setBucketSeconds NOTIFY dataChanged)
    // [{at: date, bundleID: string}] in the model's order
    Q_PROPERTY(QVariantList moments READ momentList WRITE setMomentList NOTIFY dataChanged)
    // [{start: date, end: date}]; an invalid end reaches to `now`
    Q_PROPERTY(QVariantList meetings READ meetingList WRITE setMeetingList NOTIFY dataChanged)
    // [date]: capture times of the side panel's search hits
    Q_PROPERTY(QVariantList searchHits READ searchHitList WRITE setSearchHitList NOTIFY dataChanged)
    // The picked stretch; invalid dates when none.
    Q_PROPERTY(QDateTime selectionStart READ selectionStart WRITE setSelectionStart NOTIFY dataChanged)
    Q_PROPERTY(QDateTime selectionEnd READ selectionEnd WRITE setSelectionEnd NOTIFY dataChanged)
    // The clock's now, for meetings still running.
    Q_PROPERTY(QDateTime now READ now WRITE setNow NOTIFY dataChanged)
    // bundleID -> icon image; apps without one show no icon.
    Q_PROPERTY(QVariantMap icons READ icons WRITE setIcons NOTIFY dataChanged)

    // Presentation state of the pointer.
    Q_PROPERTY(int hovered READ hovered NOTIFY hoverChanged) // index into moments, -1 for none
    Q_PROPERTY(QDateTime hoveredAt READ hoveredAt NOTIFY hoverChanged)
    Q_PROPERTY(QString hoveredBundleID READ hoveredBundleID NOTIFY hoverChanged)
    Q_PROPERTY(double hoverCardX READ hoverCardX NOTIFY hoverChanged)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY dataChanged)
public:
    explicit TimelineBar(QQuickItem* parent = nullptr);

    bool hasRange() const { return m_hasRange; }
    void setHasRange(bool hasRange);
    QDateTime viewStart() const;
    void setViewStart(const QDateTime& start);
    double span() const { return m_span; }
    void setSpan(double span);
    QDateTime playhead() const;
    void setPlayhead(const QDateTime& playhead);
    double bucketSeconds() const { return m_bucketSeconds; }
    void setBucketSeconds(double seconds);
    const std::vector<BarMoment>& moments() const { return m_moments; }
    void setMoments(std::vector<BarMoment> moments);
    QVariantList momentList() const;
    void setMomentList(const QVariantList& moments);
    QVariantList meetingList() const;
    void setMeetingList(const QVariantList& meetings);
    QVariantList searchHitList() const;
    void setSearchHitList(const QVariantList& hits);
    QDateTime selectionStart() const;
    void setSelectionStart(const QDateTime& start);
    QDateTime selectionEnd() const;
    void setSelectionEnd(const QDateTime& end);
    QDateTime now() const;
    void setNow(const QDateTime& now);
    QVariantMap icons() const { return m_iconMap; }
    void setIcons(const QVariantMap& icons);

    int hovered() const { return m_hovered; }
    QDateTime hoveredAt() const;
    QString hoveredBundleID() const;
    double hoverCardX() const;
    QString accessibleValue() const;

    BarScale scale() const { return BarScale{m_viewStart, m_span, width()}; }

    void paint(QPainter* painter) override;

signals:
    void dataChanged();
    void hoverChanged();
    // A click: the nearest moment's time within 24 points, else the time under it.
    void playheadRequested(const QDateTime& at);
    // A drag: the stretch between its start and the pointer, in order.
    void rangePicked(const QDateTime& from, const QDateTime& to);
    // A pinch or Ctrl+wheel: a factor for the model's zoom, above 1 zooms in,
    // with the time under the pointer.
    void zoomRequested(double factor, const QDateTime& around);
    // A scroll: seconds to move the view, positive moves it later.
    void panRequested(double seconds);
    // The moment bucket the bar wants for its width and span.
    void bucketSecondsWanted(double seconds);

protected:
    bool event(QEvent* event) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Meeting {
        double start = 0;
        std::optional<double> end;
    };

    void changed();
    void wantBucket();
    void setHover(std::optional<double> pointerX);

    bool m_hasRange = false;
    double m_viewStart = 0; // seconds since the epoch, as every time here
    double m_span = 7200;
    double m_playhead = 0;
    double m_bucketSeconds = 60;
    std::vector<BarMoment> m_moments;
    std::vector<Meeting> m_meetings;
    std::vector<double> m_searchHits;
    std::optional<double> m_selectionStart;
    std::optional<double> m_selectionEnd;
    double m_now = 0;
    QVariantMap m_iconMap;
    QHash<QString, QImage> m_icons;

    std::optional<double> m_pointerX;
    int m_hovered = -1;
    std::optional<QPointF> m_pressAt;
    std::optional<double> m_dragAnchor;
    PinchTracker m_pinch;
    double m_wantedBucket = -1;
};

} // namespace tavrik::rewind
