#include "platform/wayland/WindowListWayland.h"

#include "common/Text.h"
#include "platform/identity/AppIdentity.h"
#include "platform/wayland/AccessibleFrontWindow.h"

#include <QGuiApplication>
#include <QScreen>

namespace tavrik {

WindowListWayland::WindowListWayland(std::shared_ptr<AccessibleFrontWindow> front, std::function<QRect()> displayFrame)
    : m_front(front ? std::move(front) : std::make_shared<AccessibleFrontWindow>())
    , m_displayFrame(std::move(displayFrame))
{
    m_front->start();
    watchScreens();
}

WindowListWayland::~WindowListWayland() = default;

void WindowListWayland::watchScreens()
{
    // QScreen is read on the main thread only; the capture thread reads the copy.
    // A console application has no screens (qGuiApp would cast it blindly).
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != u"wayland")
        return;
    m_screenWatch = std::make_unique<QObject>();
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, m_screenWatch.get(), [this] { updateScreen(); });
    QObject::connect(app, &QGuiApplication::screenAdded, m_screenWatch.get(), [this] { updateScreen(); });
    QObject::connect(app, &QGuiApplication::screenRemoved, m_screenWatch.get(), [this] { updateScreen(); });
    updateScreen();
}

void WindowListWayland::updateScreen()
{
    std::optional<QRect> frame;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Once per screen: a functor cannot be a unique connection.
        if (screen != m_watchedScreen) {
            if (m_watchedScreen)
                QObject::disconnect(m_watchedScreen, nullptr, m_screenWatch.get(), nullptr);
            m_watchedScreen = screen;
            QObject::connect(screen, &QScreen::geometryChanged, m_screenWatch.get(), [this] { updateScreen(); });
        }
        // Logical geometry to pixels: the screen stream's frames are in pixels.
        const QRect logical = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        frame = QRect(QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio)),
                      QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
    }
    std::lock_guard lock(m_mutex);
    m_screen = frame;
}

QRect WindowListWayland::mainDisplayFrame()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_screen && !m_screen->isEmpty())
            return *m_screen;
    }
    return m_displayFrame ? m_displayFrame() : QRect();
}

std::optional<DesktopWindow> WindowListWayland::activeWindow()
{
    const std::optional<AccessibleFrontWindow::Frame> frame = m_front->front();
    if (!frame) {
        if (!m_front->connected())
            return std::nullopt;
        DesktopWindow window;
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::applicationState() == Qt::ApplicationActive) {
            window.pid = QCoreApplication::applicationPid();
            window.appID = AppIdentity::ownAppID();
            window.appName = QCoreApplication::applicationName();
        } else {
            window.appID = kUnknownAppID;
            window.appName = kUnknownAppID;
        }
        window.bounds = mainDisplayFrame();
        return window;
    }
    DesktopWindow window;
    window.id = std::uint32_t(std::uint64_t(fnv1a64(QString(frame->busName + u'\n' + frame->path))));
    window.pid = frame->pid;
    window.appID = frame->appID;
    window.appName = frame->appName;
    window.title = m_front->title(*frame);
    window.bounds = AccessibleFrontWindow::boundsOnDisplay(m_front->extents(*frame), mainDisplayFrame());
    window.layer = 0;
    return window;
}

std::vector<DesktopWindow> WindowListWayland::windows()
{
    std::vector<DesktopWindow> list;
    if (std::optional<DesktopWindow> front = activeWindow(); front && front->id != 0)
        list.push_back(std::move(*front));
    return list;
}

} // namespace tavrik
