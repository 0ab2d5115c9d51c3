#include "ui/rewind/items/TimelineBar.h"

#include "common/DateText.h"
#include "ui/design/DesignSystem.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tavrik::rewind {

namespace {

// Vertical zones, points from the top of the drawing area.
constexpr double kTrackTop = 44;
constexpr double kBelowTrack = 22;
constexpr double kIconTop = 20;
constexpr double kIconSize = 14;
constexpr double kBubbleHeight = 16;
constexpr double kClickReach = 24; // points around a click that snap to a moment
constexpr double kHoverReach = 12;
constexpr double kDragDistance = 4;

double secondsOf(const QDateTime& time)
{
    return double(time.toMSecsSinceEpoch()) / 1000.0;
}

std::optional<double> optionalSecondsOf(const QDateTime& time)
{
    if (!time.isValid())
        return std::nullopt;
    return secondsOf(time);
}

QDateTime dateOf(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)));
}

QDateTime dateOf(std::optional<double> seconds)
{
    return seconds ? dateOf(*seconds) : QDateTime();
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// The meeting mark: a small waveform of five bars.
void drawWaveform(QPainter* painter, QPointF centre, const QColor& color)
{
    static constexpr double heights[] = {3, 6, 9, 6, 3};
    painter->setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 5; ++i) {
        const double x = centre.x() + (i - 2) * 2.2;
        painter->drawLine(QPointF(x, centre.y() - heights[i] / 2), QPointF(x, centre.y() + heights[i] / 2));
    }
}

} // namespace

TimelineBar::TimelineBar(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    connect(DS::instance(), &DS::appearanceChanged, this, [this] { update(); });
}

void TimelineBar::changed()
{
    emit dataChanged();
    update();
}

void TimelineBar::setHasRange(bool hasRange)
{
    if (hasRange == m_hasRange)
        return;
    m_hasRange = hasRange;
    changed();
}

QDateTime TimelineBar::viewStart() const
{
    return dateOf(m_viewStart);
}

void TimelineBar::setViewStart(const QDateTime& start)
{
    const double seconds = secondsOf(start);
    if (seconds == m_viewStart)
        return;
    m_viewStart = seconds;
    changed();
}

void TimelineBar::setSpan(double span)
{
    if (span == m_span || !(span > 0))
        return;
    m_span = span;
    changed();
    wantBucket();
}

QDateTime TimelineBar::playhead() const
{
    return dateOf(m_playhead);
}

void TimelineBar::setPlayhead(const QDateTime& playhead)
{
    const double seconds = secondsOf(playhead);
    if (seconds == m_playhead)
        return;
    m_playhead = seconds;
    changed();
}

void TimelineBar::setBucketSeconds(double seconds)
{
    if (seconds == m_bucketSeconds)
        return;
    m_bucketSeconds = seconds;
    changed();
}

void TimelineBar::setMoments(std::vector<BarMoment> moments)
{
    const bool same = moments.size() == m_moments.size()
        && std::equal(moments.begin(), moments.end(), m_moments.begin(),
                      [](const BarMoment& a, const BarMoment& b) { return a.at == b.at && a.bundleID == b.bundleID; });
    if (same)
        return;
    m_moments = std::move(moments);
    changed();
    if (m_pointerX)
        setHover(m_pointerX);
}

QVariantList TimelineBar::momentList() const
{
    QVariantList list;
    for (const BarMoment& moment : m_moments)
        list.append(QVariantMap{{QStringLiteral("at"), dateOf(moment.at)}, {QStringLiteral("bundleID"), moment.bundleID}});
    return list;
}

void TimelineBar::setMomentList(const QVariantList& moments)
{
    std::vector<BarMoment> parsed;
    parsed.reserve(std::size_t(moments.size()));
    for (const QVariant& value : moments) {
        const QVariantMap map = value.toMap();
        parsed.push_back(
            BarMoment{secondsOf(map.value(QStringLiteral("at")).toDateTime()), map.value(QStringLiteral("bundleID")).toString()});
    }
    setMoments(std::move(parsed));
}

QVariantList TimelineBar::meetingList() const
{
    QVariantList list;
    for (const Meeting& meeting : m_meetings)
        list.append(QVariantMap{{QStringLiteral("start"), dateOf(meeting.start)}, {QStringLiteral("end"), dateOf(meeting.end)}});
    return list;
}

void TimelineBar::setMeetingList(const QVariantList& meetings)
{
    m_meetings.clear();
    for (const QVariant& value : meetings) {
        const QVariantMap map = value.toMap();
        m_meetings.push_back(Meeting{secondsOf(map.value(QStringLiteral("start")).toDateTime()),
                                     optionalSecondsOf(map.value(QStringLiteral("end")).toDateTime())});
    }
    changed();
}

QVariantList TimelineBar::searchHitList() const
{
    QVariantList list;
    for (double hit : m_searchHits)
        list.append(dateOf(hit));
    return list;
}

void TimelineBar::setSearchHitList(const QVariantList& hits)
{
    m_searchHits.clear();
    for (const QVariant& value : hits)
        m_searchHits.push_back(secondsOf(value.toDateTime()));
    changed();
}

QDateTime TimelineBar::selectionStart() const
{
    return dateOf(m_selectionStart);
}

void TimelineBar::setSelectionStart(const QDateTime& start)
{
    const std::optional<double> seconds = optionalSecondsOf(start);
    if (seconds == m_selectionStart)
        return;
    m_selectionStart = seconds;
    changed();
}

QDateTime TimelineBar::selectionEnd() const
{
    return dateOf(m_selectionEnd);
}

void TimelineBar::setSelectionEnd(const QDateTime& end)
{
    const std::optional<double> seconds = optionalSecondsOf(end);
    if (seconds == m_selectionEnd)
        return;
    m_selectionEnd = seconds;
    changed();
}

QDateTime TimelineBar::now() const
{
    return dateOf(m_now);
}

void TimelineBar::setNow(const QDateTime& now)
{
    const double seconds = secondsOf(now);
    if (seconds == m_now)
        return;
    m_now = seconds;
    changed();
}

void TimelineBar::setIcons(const QVariantMap& icons)
{
    m_iconMap = icons;
    m_icons.clear();
    for (auto it = icons.cbegin(); it != icons.cend(); ++it) {
        const QImage image = it.value().value<QImage>();
        if (!image.isNull())
            m_icons.insert(it.key(), image);
    }
    changed();
}

QDateTime TimelineBar::hoveredAt() const
{
    return m_hovered < 0 ? QDateTime() : dateOf(m_moments[std::size_t(m_hovered)].at);
}

QString TimelineBar::hoveredBundleID() const
{
    return m_hovered < 0 ? QString() : m_moments[std::size_t(m_hovered)].bundleID;
}

double TimelineBar::hoverCardX() const
{
    return hoverCardCenterX(m_pointerX.value_or(0), width());
}

QString TimelineBar::accessibleValue() const
{
    if (!m_hasRange)
        return QStringLiteral("No memories");
    return abbreviatedDateTimeText(dateOf(m_playhead), QLocale(), QTimeZone::systemTimeZone());
}

void TimelineBar::wantBucket()
{
    if (width() <= 0)
        return;
    const double wanted = bucketSecondsFor(m_span, width());
    if (wanted == m_wantedBucket)
        return;
    m_wantedBucket = wanted;
    emit bucketSecondsWanted(wanted);
}

void TimelineBar::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width())
        wantBucket();
}

void TimelineBar::setHover(std::optional<double> pointerX)
{
    int hovered = -1;
    if (pointerX) {
        const BarScale s = scale();
        hovered = int(nearestMoment(m_moments, s.timeAt(*pointerX), kHoverReach * s.secondsPerPoint()).value_or(std::size_t(-1)));
    }
    if (pointerX == m_pointerX && hovered == m_hovered)
        return;
    const bool marker = hovered != m_hovered;
    m_pointerX = pointerX;
    m_hovered = hovered;
    emit hoverChanged();
    if (marker)
        update();
}

void TimelineBar::hoverEnterEvent(QHoverEvent* event)
{
    hoverMoveEvent(event);
}

void TimelineBar::hoverMoveEvent(QHoverEvent* event)
{
    setHover(event->position().x());
}

void TimelineBar::hoverLeaveEvent(QHoverEvent*)
{
    setHover(std::nullopt);
}

void TimelineBar::mousePressEvent(QMouseEvent* event)
{
    m_pressAt = event->position();
    m_dragAnchor.reset();
}

void TimelineBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt)
        return;
    if (!m_dragAnchor) {
        if (QLineF(*m_pressAt, event->position()).length() < kDragDistance)
            return;
        m_dragAnchor = scale().timeAt(m_pressAt->x());
    }
    const double here = scale().timeAt(event->position().x());
    emit rangePicked(dateOf(std::min(*m_dragAnchor, here)), dateOf(std::max(*m_dragAnchor, here)));
}

void TimelineBar::mouseReleaseEvent(QMouseEvent* event)
{
    const bool dragged = m_dragAnchor.has_value();
    m_pressAt.reset();
    m_dragAnchor.reset();
    if (dragged)
        return;
    const BarScale s = scale();
    const double t = s.timeAt(event->position().x());
    const std::optional<std::size_t> near = nearestMoment(m_moments, t, kClickReach * s.secondsPerPoint());
    emit playheadRequested(dateOf(near ? m_moments[*near].at : t));
}

void TimelineBar::wheelEvent(QWheelEvent* event)
{
    const BarScale s = scale();
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        const double factor = wheelZoomFactor(event->angleDelta(), event->pixelDelta());
        if (factor != 1)
            emit zoomRequested(factor, dateOf(s.timeAt(event->position().x())));
        return;
    }
    const double delta = scrollDelta(event->angleDelta(), event->pixelDelta());
    if (delta != 0)
        emit panRequested(-delta * s.secondsPerPoint());
}

bool TimelineBar::event(QEvent* event)
{
    if (event->type() != QEvent::NativeGesture)
        return QQuickPaintedItem::event(event);
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
        const double factor = m_pinch.update(gesture->value(), m_span);
        emit zoomRequested(factor, dateOf(scale().timeAt(gesture->position().x())));
    } else if (gesture->gestureType() == Qt::EndNativeGesture) {
        m_pinch.end();
    }
    event->accept();
    return true;
}

void TimelineBar::paint(QPainter* painter)
{
    if (!m_hasRange)
        return;
    DS* ds = DS::instance();
    const BarScale s = scale();
    const double w = width();
    const double h = height();
    const double trackHeight = std::max(h - kTrackTop - kBelowTrack, 0.0);
    const double top = kTrackTop;
    const double bottom = top + trackHeight;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    // Track.
    const QRectF track(0, top, w, trackHeight);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ds->sunken());
    painter->drawRoundedRect(track, 6, 6);

    // Selection fill.
    std::optional<QRectF> selection;
    if (m_selectionStart && m_selectionEnd) {
        const double x0 = s.xOf(*m_selectionStart);
        selection = QRectF(x0, top + 2, std::max(s.xOf(*m_selectionEnd) - x0, 4.0), trackHeight - 4);
        painter->setBrush(ds->accentSoft());
        painter->drawRoundedRect(*selection, 4, 4);
    }

    // Bands and meeting marks, clipped to the track.
    const double minWidth = minimumBandWidth(m_bucketSeconds, s);
    const std::vector<Band> bands = buildBands(m_moments, s, minWidth);
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, 6, 6);
    painter->save();
    painter->setClipPath(trackShape);
    QHash<QString, QColor> tints;
    const double bandTop = top + 8;
    const double bandHeight = bottom - 18 - bandTop;
    for (const Band& band : bands) {
        auto tint = tints.find(band.bundleID);
        if (tint == tints.end())
            tint = tints.insert(band.bundleID, withAlpha(ds->tint(band.bundleID), 0.85));
        painter->setBrush(*tint);
        painter->drawRoundedRect(QRectF(band.start, bandTop, std::max(band.end - band.start - 1, 3.0), bandHeight), 3, 3);
    }
    const QColor tertiary = ds->textTertiary();
    for (const Meeting& meeting : m_meetings) {
        const double x0 = std::max(s.xOf(meeting.start), 0.0);
        const double x1 = std::min(s.xOf(meeting.end.value_or(m_now)), w);
        if (!(x0 < x1))
            continue;
        drawWaveform(painter, QPointF(x0 + 8, bottom - 10), tertiary);
        if (x1 - x0 > 20) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(withAlpha(tertiary, 0.6));
            painter->drawRoundedRect(QRectF(x0 + 16, bottom - 11, x1 - x0 - 16, 2), 1, 1);
        }
    }
    painter->restore();

    // App icons above the bands, never two within 20 points.
    double lastIcon = -100;
    for (const Band& band : bands) {
        if (!(band.start >= -kIconSize && band.start < w && band.start - lastIcon > 20))
            continue;
        const auto icon = m_icons.constFind(band.bundleID);
        if (icon == m_icons.cend())
            continue;
        painter->drawImage(QRectF(std::max(band.start, 0.0), kIconTop, kIconSize, kIconSize), *icon);
        lastIcon = band.start;
    }

    // The hovered moment.
    if (m_hovered >= 0) {
        const double x = s.xOf(m_moments[std::size_t(m_hovered)].at);
        painter->setPen(QPen(withAlpha(ds->text(), 0.45), 1));
        painter->drawLine(QPointF(x, top + 2), QPointF(x, bottom - 2));
    }

    if (selection) {
        painter->setPen(QPen(ds->accent(), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(*selection, 4, 4);
    }

    // Search-hit marks.
    const QColor markBorder = withAlpha(ds->warning(), 0.7);
    for (double hit : m_searchHits) {
        const double x = s.xOf(hit);
        if (x < 0 || x > w)
            continue;
        painter->setPen(QPen(markBorder, 0.5));
        painter->setBrush(ds->highlight());
        painter->drawRoundedRect(QRectF(x - 1.5, top - 7, 3, 6), 1, 1);
    }

    // Ticks.
    const QFont font = ds::font(ds::TextRole::micro);
    const QFontMetricsF metrics(font);
    painter->setFont(font);
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QLocale locale;
    const QColor tickLine = withAlpha(tertiary, 0.5);
    for (const Tick& tick : timeTicks(m_viewStart, m_span, zone)) {
        const double x = s.xOf(tick.at);
        if (x < 0 || x > w)
            continue;
        const QString label = tickLabel(tick, zone, locale);
        const double labelX = std::min(std::max(x, 16.0), w - 16);
        painter->setPen(tertiary);
        painter->drawText(QRectF(labelX - 60, h - 16, 120, 16), Qt::AlignCenter, label);
        painter->setPen(QPen(tickLine, 1));
        painter->drawLine(QPointF(x, bottom + 2), QPointF(x, bottom + 6));
    }

    // Playhead and its time.
    const double x = s.xOf(m_playhead);
    if (x < -1 || x > w + 1)
        return;
    painter->setPen(QPen(ds->accent(), 2));
    painter->drawLine(QPointF(x, kBubbleHeight), QPointF(x, bottom));
    const QString time = playheadLabel(m_playhead, zone, locale);
    const double bubbleWidth = std::min(metrics.horizontalAdvance(time), 200.0) + 12;
    const QRectF bubble(bubbleX(x, bubbleWidth, w), 0, bubbleWidth, kBubbleHeight);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ds->accentStrong());
    painter->drawRoundedRect(bubble, 8, 8);
    painter->setPen(ds->onAccent());
    painter->drawText(bubble, Qt::AlignCenter, time);
}

} // namespace tavrik::rewind
