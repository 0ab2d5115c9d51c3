#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QQmlEngine;

namespace tavrik {

// Opens, reuses and closes the application's windows. Each kind's window is
// built by the factory its subsystem registers, on first open, and kept; a
// kind whose window does not exist yet opens nothing. Main thread only.
class WindowManager : public QObject {
    Q_OBJECT
public:
    enum class Kind { home, search, timeline, settings, note, onboarding, storageProblem };
    Q_ENUM(Kind)

    using Factory = std::function<QWidget*()>;

    explicit WindowManager(QObject* parent = nullptr);
    ~WindowManager() override;

    void setFactory(Kind kind, Factory factory);
    bool canOpen(Kind kind) const { return m_factories.contains(kind); }

    // Shows the window, building it on first use, or brings it to the front.
    void open(Kind kind);
    void close(Kind kind);
    bool isVisible(Kind kind) const;
    // Brings the visible windows forward; false when none is visible.
    bool raiseVisible();

    // The application's one QML engine, made on first use; every QML window
    // and the status popover are built from it.
    QQmlEngine& engine();

signals:
    void opened(tavrik::WindowManager::Kind kind);

private:
    QHash<Kind, Factory> m_factories;
    QHash<Kind, QPointer<QWidget>> m_windows;
    std::unique_ptr<QQmlEngine> m_engine;
};

} // namespace tavrik
