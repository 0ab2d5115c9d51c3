#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QQmlEngine;
class QQuickWindow;

namespace tavrik {

class FloatingWindows;
class ScreenRecorder;

// The screen recorder's three windows, each made once and reused: the bar
// (choose and start), the heads-up panel (countdown, time, Stop) and the
// result window. The bar and the panel are frameless tool windows that stay
// on top, on every desktop, shown without taking the focus and placed on
// the pointer's monitor; the result window is an ordinary one. Main thread.
class RecorderPanels final : public QObject {
    Q_OBJECT
public:
    struct Services {
        ScreenRecorder* recorder = nullptr;
        QQmlEngine* engine = nullptr; // the application's, with the design system
        std::shared_ptr<FloatingWindows> floatingWindows;
        // A fresh model for the result window's view: on first showing and
        // after every close, so nothing of one recording leaks into the next.
        std::function<QObject*(QObject* parent)> makeResultModel;
    };

    explicit RecorderPanels(Services services, QObject* parent = nullptr);
    ~RecorderPanels() override;

    void showBar();
    void hideBar();
    void showHud();
    void hideHud();
    void showResult();

    // Null until first shown; for tests.
    QQuickWindow* bar() const;
    QQuickWindow* hud() const;
    QQuickWindow* result() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavrik
