#pragma once

#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace tavrik {

class AppState;

// The tray icon that shows Tavrik runs: its picture says whether capture is
// running, paused, or looking away from something private. Its menu says what is being
// remembered, switches recording on and off (isRecordingEnabled), and quits.
// The full status panel replaces the menu later. On a desktop without a tray
// the controller still exists and shows nothing. Main thread only.
class StatusItemController : public QObject {
    Q_OBJECT
public:
    explicit StatusItemController(AppState& state, QObject* parent = nullptr);
    ~StatusItemController() override;

    bool isShown() const;
    QMenu* menu() const { return m_menu; }
    QAction* recordingAction() const { return m_recording; }

    // Reads the state again into the icon's tooltip and the menu.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshIcon();

    AppState& m_state;
    QMenu* m_menu = nullptr;
    QAction* m_title = nullptr;
    QAction* m_message = nullptr;
    QAction* m_storage = nullptr;
    QAction* m_recording = nullptr;
    QSystemTrayIcon* m_icon = nullptr;
};

} // namespace tavrik
