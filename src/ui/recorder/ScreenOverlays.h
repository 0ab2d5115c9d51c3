#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

class QQmlEngine;
class QScreen;

namespace tavrik {

class FloatingWindows;

// What one overlay draws: a marked rectangle (the dragged area, the window
// under the pointer) in the overlay's own coordinates, and its label; under
// them, when translucency cannot be seen through, a still picture of the
// monitor. The overlay's view does the drawing; the chooser that owns the
// overlays sets the mark, the ScreenOverlays the picture. Main thread.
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

    // Null when the overlay is seen through.
    const QImage& picture() const { return m_picture; }
    void setPicture(QImage picture);

signals:
    void changed();
    void pictureChanged();

private:
    bool m_marked = false;
    QRectF m_rect;
    QString m_label;
    QImage m_picture;
};

// The model's still picture of the monitor, stretched over the item; draws
// nothing while the model has none.
class ScreenStill : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrik::ScreenOverlayModel* model READ model WRITE setModel NOTIFY modelChanged)
public:
    explicit ScreenStill(QQuickItem* parent = nullptr);

    ScreenOverlayModel* model() const { return m_model; }
    void setModel(ScreenOverlayModel* model);

signals:
    void modelChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    QPointer<ScreenOverlayModel> m_model;
    QMetaObject::Connection m_pictureWatch;
    bool m_newPicture = false; // to be made a texture at the next sync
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
// input focus, so clicks and Escape reach us and no other window.
//
// The overlays are translucent: the desktop shows through their dimming.
// Without a compositing manager a translucent window shows black instead,
// so on such a desktop every showing first takes a still picture of each
// monitor and the overlays draw it under the dimming, opaque. The desktop
// is asked at every showing, as a compositing manager may come or go.
// Main thread.
class ScreenOverlays final : public QObject {
    Q_OBJECT
public:
    // `floatingWindows` tells whether translucency is seen through; unset,
    // it is taken to be.
    ScreenOverlays(QQmlEngine& engine, QString type, ScreenOverlay::Input input, std::shared_ptr<FloatingWindows> floatingWindows,
                   QObject* parent = nullptr);
    ~ScreenOverlays() override;

    // What the monitor shows now, in its device pixels; null when it cannot
    // be read.
    static QImage stillOf(QScreen* screen);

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
    // Whether the pointer and the keyboard are ours while shown.
    bool grabbed() const { return m_grabbed; }
    // The overlay whose monitor holds `global`; null when none does.
    ScreenOverlay* overlayAt(QPointF global) const;

private:
    void grab(ScreenOverlay* overlay);

    QQmlEngine& m_engine;
    QString m_type;
    ScreenOverlay::Input m_input;
    std::shared_ptr<FloatingWindows> m_floatingWindows; // the application's, shared with its panels
    std::vector<ScreenOverlay*> m_overlays; // shown; owned
    std::vector<ScreenOverlay*> m_hidden; // kept for the next show; owned
    QMetaObject::Connection m_grabWatch;
    bool m_grabbed = false;
};

} // namespace tavrik
