#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrik {

// One top-level window of the desktop as the window manager lists it.
struct DesktopWindow {
    std::uint32_t id = 0; // X11: the client window
    qint64 pid = 0; // 0 when unknown
    QString appID; // the app identity; empty when the window tells nothing
    QString appName;
    QString title;
    // The client area in global pixels, top-left origin; of a window that
    // draws its own decorations, what shows of it, without shadow margins.
    QRect bounds;
    // 0: an ordinary application window or dialog; 1: docks, desktops,
    // menus, tooltips, notifications
    int layer = 0;
    // With the window manager's frame and title bar; empty when unknown.
    QRect frame{};
    // Override-redirect (a menu, tooltip or notification): no client of the
    // window manager, on top of the clients, only ever covering them (layer 1).
    bool popup = false;

    // What the window hides of those behind it.
    QRect outer() const { return frame.united(bounds); }

    bool operator==(const DesktopWindow&) const = default;
};

// The desktop's windows at one moment, all taken together: what a frame
// captured then is read with.
struct WindowSnapshot {
    std::vector<DesktopWindow> windows; // as WindowList::windows()
    std::optional<DesktopWindow> active;
    QRect mainDisplay;
    // False when the window manager gave no stacking order: `windows` is then
    // in no known order, and only the popups are known to lie on top.
    bool stacked = true;

    bool operator==(const WindowSnapshot&) const = default;
};
// Shared: frames taken while nothing moved hold the same one.
using WindowSnapshotPtr = std::shared_ptr<const WindowSnapshot>;

// The desktop's windows and displays. Thread-safe.
class WindowList {
public:
    virtual ~WindowList() = default;
    // The windows shown (mapped, not minimised: every monitor's current
    // workspace), front to back, popups first; empty when the window manager
    // cannot be asked.
    virtual std::vector<DesktopWindow> windows() = 0;
    // The window with the input focus.
    virtual std::optional<DesktopWindow> activeWindow() = 0;
    // The main display in global pixels: the primary monitor, else the first,
    // else the whole screen; empty when there is no display.
    virtual QRect mainDisplayFrame() = 0;
    // All three at one moment, for a frame captured now; nullptr where the
    // list cannot be had cheaply for every frame (the frame is then read
    // with what the list says when it is processed).
    virtual WindowSnapshotPtr snapshot() { return nullptr; }
};

// For tests: whatever the test sets.
class WindowListFake final : public WindowList {
public:
    std::vector<DesktopWindow> windows() override
    {
        std::lock_guard lock(m_mutex);
        ++m_listings;
        return m_windows;
    }
    std::optional<DesktopWindow> activeWindow() override
    {
        std::lock_guard lock(m_mutex);
        return m_active;
    }
    QRect mainDisplayFrame() override
    {
        std::lock_guard lock(m_mutex);
        return m_mainDisplay;
    }
    WindowSnapshotPtr snapshot() override
    {
        std::lock_guard lock(m_mutex);
        ++m_listings;
        return std::make_shared<const WindowSnapshot>(WindowSnapshot{m_windows, m_active, m_mainDisplay, m_stacked});
    }

    void setWindows(std::vector<DesktopWindow> windows)
    {
        std::lock_guard lock(m_mutex);
        m_windows = std::move(windows);
    }
    void setActiveWindow(std::optional<DesktopWindow> window)
    {
        std::lock_guard lock(m_mutex);
        m_active = std::move(window);
    }
    void setMainDisplayFrame(QRect frame)
    {
        std::lock_guard lock(m_mutex);
        m_mainDisplay = frame;
    }
    // False: the windows are given in no stacking order.
    void setStacked(bool stacked)
    {
        std::lock_guard lock(m_mutex);
        m_stacked = stacked;
    }
    int listings() const
    {
        std::lock_guard lock(m_mutex);
        return m_listings;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<DesktopWindow> m_windows;
    std::optional<DesktopWindow> m_active;
    QRect m_mainDisplay{0, 0, 1920, 1080};
    bool m_stacked = true;
    int m_listings = 0;
};

} // namespace tavrik
