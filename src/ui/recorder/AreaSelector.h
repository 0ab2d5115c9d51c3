#pragma once

#include "platform/desktop/ScreenSource.h"
#include "recorder/AreaSelection.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQmlEngine;
class QQuickWindow;
class QScreen;

namespace tavrik {

class FloatingWindows;
class ScreenOverlay;
class ScreenOverlays;

// Lets the person drag the part of one monitor to record. Every monitor is
// covered by a dimmed overlay (AreaOverlay.qml) that shows a hint until a
// drag starts on it, then the dragged rectangle with its size. Mouse up ends
// the choice with the rectangle in that monitor's own pixels (clipped to it,
// at least 40 × 40, made whole outwards); Escape or a too small rectangle
// ends it with nothing. The completion runs once per begin, after every
// overlay is gone. Main thread.
class AreaSelector final : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<AreaSelection>)>;

    struct Services {
        QQmlEngine* engine = nullptr; // with the design system
        // The monitors with their display numbers; a monitor missing here
        // cannot be chosen (its drag ends with nothing).
        std::function<std::vector<DisplayInfo>()> displays;
        // Whether the desktop shows through the overlays; unset, it is
        // taken to (see ScreenOverlays).
        std::shared_ptr<FloatingWindows> floatingWindows{};
    };

    explicit AreaSelector(Services services, QObject* parent = nullptr);
    ~AreaSelector() override;

    // Shows the overlays. A completion still waiting from an earlier begin
    // is dropped without being called.
    void begin(Completion completion);
    // Makes the overlays ahead (say, when the bar shows), so the first
    // begin shows them at once.
    void prepare();
    bool selecting() const;

    // The overlays while selecting; for tests and the benchmark.
    std::vector<QQuickWindow*> overlays() const;
    bool inputGrabbed() const; // the keyboard and the pointer go to the overlays

    // "100 × 50": the size label of a dragged rectangle, sides truncated.
    static QString sizeText(QSizeF size);

private:
    void pressed(QPointF global);
    void moved(QPointF global);
    void released(QPointF global);
    void finish(std::optional<AreaSelection> selection);
    QRectF dragRect(QPointF current) const; // in the drag's overlay

    Services m_services;
    std::unique_ptr<ScreenOverlays> m_overlays;
    Completion m_completion;
    QPointer<ScreenOverlay> m_dragOverlay; // where the drag started
    QPointF m_start; // in that overlay's coordinates
};

} // namespace tavrik
