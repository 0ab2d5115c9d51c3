#pragma once

#include "common/Clock.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSystemTrayIcon>

#include <optional>

class QQuickWindow;

namespace tavrik {

class AppState;
class MenuBarPanelModel;
class WindowVisibility;

// The tray icon that shows Tavrik runs, and the popover under it. The icon's
// picture says whether capture is running, paused, or looking away from
// something private; its tooltip, which screen readers read as its name,
// says awake or sleeping in words. A click on it, left
// or right, opens or closes the popover: a frameless window, built once from
// the application's QML engine and kept, that closes when it loses focus or
// on Escape. On a desktop without a tray the controller still exists and
// shows nothing. Main thread only.
class StatusItemController : public QObject {
    Q_OBJECT
public:
    explicit StatusItemController(AppState& state, QObject* parent = nullptr);
    ~StatusItemController() override;

    // The popover is on screen.
    bool isShown() const;
    // Opens the popover (re-reading the permissions first) or closes it.
    void togglePopover();
    void closePopover();

    // Null until the popover is first opened, or when its view did not load.
    QQuickWindow* popover() const { return m_popover; }
    WindowVisibility& visibility() const { return *m_visibility; }
    MenuBarPanelModel& panel() const { return *m_panel; }
    // Null once the application quits.
    const QSystemTrayIcon* trayIcon() const { return m_icon; }

    // Reads the state again into the icon, its tooltip and the panel.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openPopover();
    bool buildPopover();
    void placePopover();
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void refreshIcon();

    AppState& m_state;
    WindowVisibility* m_visibility = nullptr;
    MenuBarPanelModel* m_panel = nullptr;
    QSystemTrayIcon* m_icon = nullptr;
    // Owned here; deleted with the controller, or earlier with the engine it
    // was built from (then null again).
    QQuickWindow* m_popover = nullptr;
    QRect m_anchorTray; // the icon the panel opened from, when the tray host tells it
    QPoint m_anchorPointer;
    // When losing focus last closed the popover (monotonic).
    std::optional<Clock::MonotonicTime> m_closedByFocusAt;
};

} // namespace tavrik
