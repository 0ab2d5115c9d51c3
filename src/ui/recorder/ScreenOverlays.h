#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

class QQmlEngine;
class QScreen;

namespace tavrik {

// What one overlay draws: a marked rectangle (the dragged area, the window
// under the pointer) in the overlay's own coordinates, and its label. The
// overlay's view does the drawing; the chooser that owns the overlays sets
// these. Main thread.
class ScreenOverlayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screen overlays")
    Q_PROPERTY(bool marked READ marked NOTIFY changed)
    Q_PROPERTY(QRectF rect READ rect NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
public:
    using QObject::QObject;

    bool marked() const { return m_marked; }
    const QRectF& rect() const { return m_rect; }
    const QString& label() const { return m_label; }

    void mark(const QRectF& rect, const QString& label);
    void clear();

signals:
    void changed();

private:
    bool m_marked = false;
    QRectF m_rect;
    QString m_label;
};

// A borderless window over one whole monitor, above every other window and
// out of the window manager's hands (override-redirect), with the crosshair.
// It draws nothing of its own; its presses, moves, releases and Escape go to
// its owner in global coordinates, since under a pointer grab one overlay
// receives the events of every monitor. Other keys are ignored.
class ScreenOverlay final : public QQuickWindow {
    Q_OBJECT
public:
    struct Input {
        std::function<void(QPointF global)> pressed;
        std::function<void(QPointF global)> moved;
        std::function<void(QPointF global)> released;
        std::function<void()> escape;
    };

    ScreenOverlay(QScreen* screen, const Input& input);
    ~ScreenOverlay() override;

    QScreen* monitor() const { return m_monitor; }
    ScreenOverlayModel* model() const { return m_model; }
    // The view drawn in it (a child); it goes before its model.
    void setView(QQuickItem* view) { m_view = view; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const Input& m_input; // owned by the ScreenOverlays
    QPointer<QScreen> m_monitor;
    ScreenOverlayModel* m_model; // child
    QPointer<QQuickItem> m_view;
};

// One ScreenOverlay per monitor, each showing the QML type `type` of this
// module with its model, for as long as a choice runs. While shown, the
// overlay under the pointer holds the pointer and keyboard grabs and the
// input focus, so clicks and Escape reach us and no other window. Main thread.
class ScreenOverlays final : public QObject {
    Q_OBJECT
public:
    ScreenOverlays(QQmlEngine& engine, QString type, ScreenOverlay::Input input, QObject* parent = nullptr);
    ~ScreenOverlays() override;

    // Makes the overlays ahead of their first showing (their windows and
    // views), so that it comes at once.
    void prepare();
    // Covers every monitor; nothing when already shown.
    void show();
    // Hides every overlay and lets the grabs go; the windows are kept for
    // the next choice.
    void close();
    bool shown() const { return !m_overlays.empty(); }

    const std::vector<ScreenOverlay*>& overlays() const { return m_overlays; }
    // The overlay whose monitor holds `global`; null when none does.
    ScreenOverlay* overlayAt(QPointF global) const;

private:
    void grab(ScreenOverlay* overlay);

    QQmlEngine& m_engine;
    QString m_type;
    ScreenOverlay::Input m_input;
    std::vector<ScreenOverlay*> m_overlays; // shown; owned
    std::vector<ScreenOverlay*> m_hidden; // kept for the next show; owned
    QMetaObject::Connection m_grabWatch;
    bool m_grabbed = false;
};

} // namespace tavrik
