#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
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
    QRect bounds; // the client area in global pixels, top-left origin
    int layer = 0; // 0: an ordinary application window or dialog; 1: docks, desktops, menus, notifications
    // With the window manager's frame and title bar; empty when unknown.
    QRect frame{};

    // What the window hides of those behind it.
    QRect outer() const { return frame.united(bounds); }

    bool operator==(const DesktopWindow&) const = default;
};

// The desktop's windows and displays. Thread-safe.
class WindowList {
public:
    virtual ~WindowList() = default;
    // The windows shown on the current desktop (mapped, not minimised), front
    // to back; empty when the window manager cannot be asked.
    virtual std::vector<DesktopWindow> windows() = 0;
    // The window with the input focus.
    virtual std::optional<DesktopWindow> activeWindow() = 0;
    // The main display in global pixels: the primary monitor, else the first,
    // else the whole screen; empty when there is no display.
    virtual QRect mainDisplayFrame() = 0;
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
    int m_listings = 0;
};

} // namespace tavrik
