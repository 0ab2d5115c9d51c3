#include "ui/recorder/AreaSelector.h"

#include "ui/recorder/ScreenOverlays.h"

#include "common/Log.h"

#include <QScreen>

#include <cmath>

namespace tavrik {

AreaSelector::AreaSelector(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_overlays = std::make_unique<ScreenOverlays>(*m_services.engine, QStringLiteral("AreaOverlay"),
                                                  ScreenOverlay::Input{
                                                      .pressed = [this](QPointF at) { pressed(at); },
                                                      .moved = [this](QPointF at) { moved(at); },
                                                      .released = [this](QPointF at) { released(at); },
                                                      .escape = [this] { finish(std::nullopt); },
                                                  },
                                                  m_services.floatingWindows);
}

AreaSelector::~AreaSelector() = default;

void AreaSelector::begin(Completion completion)
{
    m_completion = std::move(completion);
    m_dragOverlay.clear();
    m_overlays->show();
}

void AreaSelector::prepare()
{
    m_overlays->prepare();
}

bool AreaSelector::selecting() const
{
    return m_overlays->shown();
}

bool AreaSelector::inputGrabbed() const
{
    return m_overlays->grabbed();
}

std::vector<QQuickWindow*> AreaSelector::overlays() const
{
    return {m_overlays->overlays().begin(), m_overlays->overlays().end()};
}

QString AreaSelector::sizeText(QSizeF size)
{
    return QStringLiteral("%1 × %2").arg(std::trunc(size.width())).arg(std::trunc(size.height()));
}

QRectF AreaSelector::dragRect(QPointF current) const
{
    const QPointF end = current - QPointF(m_dragOverlay->geometry().topLeft());
    return QRectF(QPointF(std::min(m_start.x(), end.x()), std::min(m_start.y(), end.y())),
                  QPointF(std::max(m_start.x(), end.x()), std::max(m_start.y(), end.y())));
}

void AreaSelector::pressed(QPointF global)
{
    ScreenOverlay* overlay = m_overlays->overlayAt(global);
    if (!selecting() || !overlay)
        return;
    if (m_dragOverlay && m_dragOverlay != overlay)
        m_dragOverlay->model()->clear();
    m_dragOverlay = overlay;
    m_start = global - QPointF(overlay->geometry().topLeft());
    overlay->model()->mark(QRectF(m_start, QSizeF()), sizeText({}));
}

void AreaSelector::moved(QPointF global)
{
    // Past the monitor's edge the rectangle keeps following; the overlay
    // shows what lies on its monitor.
    if (!selecting() || !m_dragOverlay)
        return;
    const QRectF rect = dragRect(global);
    m_dragOverlay->model()->mark(rect, sizeText(rect.size()));
}

void AreaSelector::released(QPointF global)
{
    if (!selecting())
        return;
    if (!m_dragOverlay) {
        finish(std::nullopt);
        return;
    }
    QScreen* screen = m_dragOverlay->monitor();
    const QRectF rect = dragRect(global);
    std::optional<AreaSelection> selection;
    if (screen && m_services.displays) {
        // The overlay works in the toolkit's device-independent pixels; the
        // selection is in the monitor's own.
        const QRect logical = screen->geometry();
        std::vector<DisplayInfo> displays;
        try {
            displays = m_services.displays();
        } catch (const ScreenCaptureError& error) {
            qCWarning(lcWindows, "The monitors cannot be read: %s", error.what());
        }
        for (const DisplayInfo& display : displays) {
            const double scale = logical.width() > 0 ? double(display.frame.width()) / logical.width() : 1;
            if (display.frame.topLeft() != (QPointF(logical.topLeft()) * scale).toPoint()
                || display.frame.size() != (QSizeF(logical.size()) * scale).toSize())
                continue;
            selection = selectionFromDrag(display.id, display.frame.size(), rect.topLeft() * scale, rect.bottomRight() * scale);
            break;
        }
    }
    finish(selection);
}

void AreaSelector::finish(std::optional<AreaSelection> selection)
{
    if (!selecting())
        return;
    m_overlays->close();
    m_dragOverlay.clear();
    // Taken out first: the completion may begin the next choice.
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
        completion(selection);
}

} // namespace tavrik
