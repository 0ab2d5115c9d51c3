#pragma once

#include "platform/desktop/WindowList.h"

#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQmlEngine;
class QQuickWindow;

namespace tavrik {

class FloatingWindows;
class ScreenOverlays;

// Lets the person click the window to record. Overlays on every monitor
// (WindowPickerOverlay.qml) outline the window under the pointer with its
// name; a click picks it, a click where no window can be offered keeps
// waiting, Escape cancels. Only ordinary windows are offered, never one of
// ours nor one of an excluded app. The completion runs once per begin, after
// every overlay is gone, with the picked client window. Main thread.
class WindowPicker final : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<std::uint32_t> window)>;

    struct Services {
        QQmlEngine* engine = nullptr; // with the design system
        std::shared_ptr<WindowList> windows;
        qint64 ownPid = 0; // our windows' process; 0 takes this process's
        // Whether the desktop shows through the overlays; unset, it is
        // taken to (see ScreenOverlays).
        std::shared_ptr<FloatingWindows> floatingWindows{};
    };

    explicit WindowPicker(Services services, QObject* parent = nullptr);
    ~WindowPicker() override;

    // A completion still waiting from an earlier begin is dropped uncalled.
    void begin(const QSet<QString>& excludedApps, Completion completion);
    // Makes the overlays ahead (say, when the bar shows), so the first
    // begin shows them at once.
    void prepare();
    bool picking() const;

    std::vector<QQuickWindow*> overlays() const; // while picking; for tests
    bool inputGrabbed() const; // the keyboard and the pointer go to the overlays

    // The window offered at `global` among `windows` (front to back): the
    // frontmost ordinary one there, unless it is ours or an excluded app's.
    static std::optional<DesktopWindow> windowAt(const std::vector<DesktopWindow>& windows, QPointF global,
                                                 const QSet<QString>& excludedApps, qint64 ownPid);

private:
    void moved(QPointF global);
    void released(QPointF global);
    void finish(std::optional<std::uint32_t> window);

    Services m_services;
    std::unique_ptr<ScreenOverlays> m_overlays;
    Completion m_completion;
    QSet<QString> m_excluded;
    std::vector<DesktopWindow> m_windows; // read once per begin
};

} // namespace tavrik
