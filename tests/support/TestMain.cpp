#include <QCoreApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <sys/stat.h>

#ifdef __SANITIZE_THREAD__
#include <dlfcn.h>
#include <sched.h>

#include <cstdarg>

// QProcess starts its children with clone(CLONE_VM | CLONE_VFORK), and
// ThreadSanitizer's clone interceptor then runs its after-fork reset in the
// child, which shares the parent's memory: the parent comes out believing it
// has forked, dies when it next starts a thread and misses synchronisation
// until then. Without CLONE_VM the child gets its own copy, as after a fork,
// and only execs or exits, so nothing else changes for the tests.
extern "C" int clone(int (*entry)(void*), void* stack, int flags, void* argument, ...)
{
    va_list rest;
    va_start(rest, argument);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto next = reinterpret_cast<Clone>(::dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VFORK) && !(flags & CLONE_THREAD))
        flags &= ~CLONE_VM;
    return next(entry, stack, flags, argument, parentTid, tls, childTid);
}
#endif

// Every test program runs with a Qt application object, so queued work and
// runOnMain behave as in the application, and with the application's umask.
int main(int argc, char** argv)
{
    ::umask(077);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Work a test left on the pool (a recorder's last stop) ends while the
    // application and the program's statics are still there.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
