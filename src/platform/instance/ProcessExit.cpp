#include "platform/instance/ProcessExit.h"

#include <QDeadlineTimer>

#include <cerrno>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavrik {

bool waitForProcessExit(qint64 pid, std::chrono::milliseconds timeout)
{
    if (pid <= 0)
        return true;
    // A process descriptor becomes readable when the process ends, zombie
    // included, and cannot be confused with a later process of the same id.
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd < 0)
        return errno == ESRCH;
    const QDeadlineTimer deadline(timeout);
    int ready = 0;
    do {
        pollfd entry{fd, POLLIN, 0};
        ready = ::poll(&entry, 1, int(deadline.remainingTime()));
    } while (ready < 0 && errno == EINTR && !deadline.hasExpired());
    ::close(fd);
    return ready > 0;
}

} // namespace tavrik
