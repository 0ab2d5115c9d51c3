#pragma once

#include "platform/desktop/WindowList.h"

#include <QPointer>

#include <functional>
#include <memory>

class QScreen;

namespace tavrik {

class AccessibleFrontWindow;

// The window list of a Wayland session. No protocol tells a client about
// other clients' windows on GNOME or KDE, so the list holds only the front
// window as the accessibility bus tells it (AccessibleFrontWindow): its
// application, its frame's name as the title, its bounds from the frame's
// extents when they can be believed, else the whole display. The id is
// stable for a frame while it lives.
//
// An app without accessibility in front is a window nobody can name: the
// active window is then one of kUnknownAppID over the whole display, so its
// pixels are still read (it is not listed among the windows). While one of
// this process's own windows has the keyboard, which Qt knows, the active
// window is ours, and is never read.
//
// The display comes from Qt's screens when this process runs Qt on the
// wayland platform, else from `displayFrame` (the screen stream's size).
// Constructed on the main thread; the reads are thread-safe.
class WindowListWayland final : public WindowList {
public:
    static inline const QString kUnknownAppID = QStringLiteral("unknown");

    explicit WindowListWayland(std::shared_ptr<AccessibleFrontWindow> front = nullptr, std::function<QRect()> displayFrame = {});
    ~WindowListWayland() override;

    std::vector<DesktopWindow> windows() override;
    std::optional<DesktopWindow> activeWindow() override;
    QRect mainDisplayFrame() override;

private:
    void watchScreens();
    void updateScreen();

    std::shared_ptr<AccessibleFrontWindow> m_front;
    std::function<QRect()> m_displayFrame;
    std::unique_ptr<QObject> m_screenWatch; // context of the screen signals; main thread
    QPointer<QScreen> m_watchedScreen; // main thread
    mutable std::mutex m_mutex;
    std::optional<QRect> m_screen; // from Qt's screens; under m_mutex
};

} // namespace tavrik
