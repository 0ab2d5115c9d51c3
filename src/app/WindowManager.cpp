#include "app/WindowManager.h"

#include "common/Log.h"
#include "common/MainThread.h"

#include <QMetaEnum>
#include <QQmlEngine>

namespace tavrik {

WindowManager::WindowManager(QObject* parent)
    : QObject(parent)
{
}

WindowManager::~WindowManager()
{
    for (const QPointer<QWidget>& window : std::as_const(m_windows))
        delete window.data();
}

void WindowManager::setFactory(Kind kind, Factory factory)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_factories.insert(kind, std::move(factory));
}

void WindowManager::open(Kind kind)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    QPointer<QWidget>& window = m_windows[kind];
    if (!window) {
        const auto factory = m_factories.constFind(kind);
        if (factory == m_factories.constEnd()) {
            qCDebug(lcWindows, "No %s window in this build", QMetaEnum::fromType<Kind>().valueToKey(int(kind)));
            return;
        }
        window = (*factory)();
        if (!window)
            return;
    }
    window->show();
    window->raise();
    window->activateWindow();
    emit opened(kind);
}

void WindowManager::close(Kind kind)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (QWidget* window = m_windows.value(kind))
        window->close();
}

bool WindowManager::isVisible(Kind kind) const
{
    const QWidget* window = m_windows.value(kind);
    return window && window->isVisible();
}

bool WindowManager::raiseVisible()
{
    bool any = false;
    for (const QPointer<QWidget>& window : std::as_const(m_windows)) {
        if (window && window->isVisible()) {
            window->raise();
            window->activateWindow();
            any = true;
        }
    }
    return any;
}

QQmlEngine& WindowManager::engine()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_engine)
        m_engine = std::make_unique<QQmlEngine>();
    return *m_engine;
}

} // namespace tavrik
