#pragma once

#include "common/Clock.h"

#include <QDBusConnection>
#include <QObject>
#include <QRect>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <QHash>

class QDBusMessage;

namespace tavrik {

class AppIdentity;

// The front window of a Wayland session as the accessibility bus tells it:
// Wayland gives a client no way to learn which other client has the focus,
// but toolkits mark their focused top-level frame ACTIVE on the AT-SPI bus
// and announce the change. (Qt follows the compositor's "activated" state;
// GTK 3 waits for the keyboard focus, so on a seat without a keyboard its
// frames never turn active.) Qt, Firefox and Chromium expose themselves only
// when the session's accessibility switch was on at their start.
//
// The bus is spoken to with Qt D-Bus rather than libatspi: libatspi's own
// connection sits on a private GLib context that nobody iterates (see
// AccessibilityAtspi), so its event listeners would never run. Here the
// window and focus events are registered with the AT-SPI registry (toolkits
// only send events somebody registered for) and arrive as ordinary D-Bus
// signals on the main thread, which keeps the front frame's identity. The
// frame's name and extents are read afresh on request, from any thread.
//
// An application without accessibility (a terminal such as foot, most games)
// never appears here: while it is in front, the last accessible frame has
// been deactivated and there is no front frame.
//
// Two cases send no event although a frame is already active: an application
// that did not answer the search at start in time (a busy machine), and one
// whose toolkit joined the bus after the desktop had activated its window.
// The first is searched again a few times, the second is looked at when the
// registry announces it, in both cases only while nothing is in front.
class AccessibleFrontWindow final : public QObject {
    Q_OBJECT
public:
    static constexpr int kCallTimeoutMs = 250;
    // Delays of the searches after a start search some application did not answer.
    static constexpr std::chrono::milliseconds kSearchAgainDelays[] = {std::chrono::milliseconds(500), std::chrono::seconds(1),
                                                                       std::chrono::seconds(2), std::chrono::seconds(4),
                                                                       std::chrono::seconds(8)};

    struct Frame {
        QString busName; // the application's unique name on the accessibility bus
        QString path; // the frame's object path
        qint64 pid = 0; // 0 when the bus would not tell
        QString appID;
        QString appName;

        bool operator==(const Frame&) const = default;
    };

    // `busAddress` empty: the session's accessibility bus (AT_SPI_BUS_ADDRESS,
    // else org.a11y.Bus on the session bus). Main thread.
    explicit AccessibleFrontWindow(std::shared_ptr<const AppIdentity> identity = nullptr, QString busAddress = {},
                                   Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~AccessibleFrontWindow() override;

    // Connects, registers for the events and finds the frame in front; a
    // second call does nothing. False when there is no accessibility bus.
    // Main thread.
    bool start();

    // The active frame; nothing when no accessible frame is active. Any thread.
    std::optional<Frame> front() const;
    // Whether start() reached the accessibility bus. Any thread after start().
    bool connected() const { return m_bus.has_value(); }

    // The frame's accessible name; empty when it has none or is gone. Any thread.
    QString title(const Frame& frame) const;
    // The frame's extents in screen coordinates; nothing when it does not
    // tell (no component, gone). Any thread.
    std::optional<QRect> extents(const Frame& frame) const;

    // What the capture chain uses for a window's bounds: the extents when
    // they can be true on this display, else the whole display. Wayland
    // toolkits do not know where their windows are and report them at the
    // origin (or nowhere), so an origin at 0,0 is not believed either.
    static QRect boundsOnDisplay(const std::optional<QRect>& extents, const QRect& display);

signals:
    // The front frame changed (coalesced: one per burst of events).
    void frontChanged();

private slots:
    void onWindowEvent(const QDBusMessage& message);
    void onStateChanged(const QDBusMessage& message);
    void onFocus(const QDBusMessage& message);
    void onChildrenChanged(const QDBusMessage& message);

private:
    struct AppInfo {
        qint64 pid = 0;
        QString appID;
        QString appName;
    };

    static QString accessibilityBusAddress();
    // A blocking call of at most kCallTimeoutMs; `answered` turns false when
    // the callee did not answer in time.
    QDBusMessage ask(const QDBusMessage& call, bool* answered = nullptr) const;
    void registerEvents();
    // `answered` turns false when the registry or an application did not
    // answer; `applications` is how many the registry listed.
    std::optional<Frame> scanDesktop(bool* answered = nullptr, std::size_t* applications = nullptr);
    // Searches the desktop; while nothing is in front and somebody did not
    // answer, again after the next of kSearchAgainDelays.
    void searchDesktop(std::size_t attempt);
    std::optional<Frame> activeFrameOf(const QString& busName, const QString& appPath, bool* answered = nullptr);
    Frame frameAt(const QString& busName, const QString& path);
    AppInfo appInfo(const QString& busName);
    // A frame, window or dialog, or any element right below its application.
    bool isTopLevel(const QString& busName, const QString& path) const;
    std::optional<quint64> states(const QString& busName, const QString& path, bool* answered = nullptr) const;
    void setFront(std::optional<Frame> frame);

    std::shared_ptr<const AppIdentity> m_identity;
    QString m_busAddress;
    Clock& m_clock;
    TimerHandle m_searchAgain; // main thread
    QString m_connectionName;
    std::optional<QDBusConnection> m_bus; // set by start(); thread-safe for calls
    bool m_started = false;
    bool m_notifyQueued = false;
    QHash<QString, AppInfo> m_apps; // by bus name; main thread

    mutable std::mutex m_mutex;
    std::optional<Frame> m_front; // under m_mutex
};

} // namespace tavrik
