#include "common/MainThread.h"

#include "common/Log.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QMetaObject>
#include <QThread>

#include <exception>

#include <sys/syscall.h>
#include <unistd.h>

namespace tavrik {

bool isMainThread()
{
    if (const QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return ::syscall(SYS_gettid) == ::getpid();
}

void runInBackground(const std::function<void(std::function<void()>)>& runner, std::function<void()> work, int priority)
{
    if (runner) {
        runner(std::move(work));
        return;
    }
    QThreadPool::globalInstance()->start(std::move(work), priority);
}

void runOnMain(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qCWarning(lcApp, "No application object; main-thread work dropped");
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [work = std::move(work)] {
            // Nothing may unwind through the event loop.
            try {
                work();
            } catch (const std::exception& e) {
                qCWarning(lcApp, "Main-thread work failed: %s", e.what());
            } catch (...) {
                qCWarning(lcApp, "Main-thread work failed with an unknown exception");
            }
        },
        Qt::QueuedConnection);
}

void runOnMain(const QObject* context, std::function<void()> work)
{
    Q_ASSERT(!context || context->thread() == QThread::currentThread());
    runOnMain(QPointer<const QObject>(context), std::move(work));
}

namespace detail {

void mainThreadViolation(const char* file, int line, const char* function)
{
    qFatal("Main-thread state used off the main thread at %s:%d (%s)", file, line, function);
}

} // namespace detail

} // namespace tavrik
