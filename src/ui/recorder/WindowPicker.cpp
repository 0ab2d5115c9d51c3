#include "ui/recorder/WindowPicker.h"

#include "ui/recorder/ScreenOverlays.h"

#include <QCoreApplication>
#include <QCursor>
#include <QScreen>

namespace tavrik {

WindowPicker::WindowPicker(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (m_services.ownPid == 0)
        m_services.ownPid = QCoreApplication::applicationPid();
    m_overlays = std::make_unique<ScreenOverlays>(*m_services.engine, QStringLiteral("WindowPickerOverlay"),
                                                  ScreenOverlay::Input{
                                                      .pressed = nullptr,
                                                      .moved = [this](QPointF at) { moved(at); },
                                                      .released = [this](QPointF at) { released(at); },
                                                      .escape = [this] { finish(std::nullopt); },
                                                  },
                                                  m_services.floatingWindows);
}

WindowPicker::~WindowPicker() = default;

std::optional<DesktopWindow> WindowPicker::windowAt(const std::vector<DesktopWindow>& windows, QPointF global,
                                                    const QSet<QString>& excludedApps, qint64 ownPid)
{
    for (const DesktopWindow& window : windows) {
        if (window.layer != 0 || !QRectF(window.bounds).contains(global))
            continue;
        // What the person sees there is what a click means: a window of ours
        // or of an excluded app offers nothing, not the window it covers.
        if ((ownPid != 0 && window.pid == ownPid) || (!window.appID.isEmpty() && excludedApps.contains(window.appID)))
            return std::nullopt;
        return window;
    }
    return std::nullopt;
}

void WindowPicker::begin(const QSet<QString>& excludedApps, Completion completion)
{
    m_completion = std::move(completion);
    m_excluded = excludedApps;
    m_overlays->show();
    // Read once the overlays are on their way: they are not managed windows,
    // so the list never holds them, and the desktop under them stands still.
    m_windows = m_services.windows ? m_services.windows->windows() : std::vector<DesktopWindow>{};
    moved(QCursor::pos());
}

void WindowPicker::prepare()
{
    m_overlays->prepare();
}

bool WindowPicker::picking() const
{
    return m_overlays->shown();
}

bool WindowPicker::inputGrabbed() const
{
    return m_overlays->grabbed();
}

std::vector<QQuickWindow*> WindowPicker::overlays() const
{
    return {m_overlays->overlays().begin(), m_overlays->overlays().end()};
}

void WindowPicker::moved(QPointF global)
{
    if (!picking())
        return;
    const std::optional<DesktopWindow> window = windowAt(m_windows, global, m_excluded, m_services.ownPid);
    const QString name = !window                                        ? QString()
        : window->title.isEmpty()                                       ? window->appName
        : window->appName.isEmpty() || window->appName == window->title ? window->title
                                                                        : window->title + QStringLiteral(" — ") + window->appName;
    // Each overlay outlines its own part of the window.
    for (ScreenOverlay* overlay : m_overlays->overlays()) {
        const QRect monitor = overlay->geometry();
        if (window && window->bounds.intersects(monitor))
            overlay->model()->mark(QRectF(window->bounds.translated(-monitor.topLeft())), name);
        else
            overlay->model()->clear();
    }
}

void WindowPicker::released(QPointF global)
{
    if (!picking())
        return;
    if (const std::optional<DesktopWindow> window = windowAt(m_windows, global, m_excluded, m_services.ownPid))
        finish(window->id);
}

void WindowPicker::finish(std::optional<std::uint32_t> window)
{
    if (!picking())
        return;
    m_overlays->close();
    m_windows.clear();
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
        completion(window);
}

} // namespace tavrik
