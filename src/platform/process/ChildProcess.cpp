#include "platform/process/ChildProcess.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrik {
namespace {

using SteadyClock = std::chrono::steady_clock;

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Fd& operator=(Fd&& other) noexcept
    {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// The process groups of the programs running now, so quitting can reach them all.
struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<pid_t> groups;
    bool stopping = false;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

QString errorText(int error)
{
    char buffer[256];
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

struct Pipe {
    Fd read;
    Fd write;
};

int makePipe(Pipe& pipe)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return errno;
    pipe.read.reset(fds[0]);
    pipe.write.reset(fds[1]);
    return 0;
}

void setNonBlocking(const Fd& fd)
{
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
}

// Starts the program; the child gets the pipes as 0, 1 and 2 and nothing else.
int spawn(const ChildProcessSpec& spec, const Pipe& in, const Pipe& out, const Pipe& err, pid_t& pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write.get(), STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const QByteArray directory = QFile::encodeName(spec.workingDirectory);
    if (!directory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.constData());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    const QByteArray program = QFile::encodeName(spec.program);
    char* argv[] = {const_cast<char*>(program.constData()), nullptr};
    std::vector<QByteArray> variables;
    variables.reserve(spec.environment.size());
    for (const auto& [name, value] : spec.environment)
        variables.push_back(name.toUtf8() + '=' + value.toUtf8());
    std::vector<char*> envp;
    for (QByteArray& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    const int error = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
}

// Writing to a pipe whose reader has gone raises SIGPIPE in the writing
// thread; it stays blocked here for the whole run and is taken back before
// the old mask returns.
class SigpipeBlocked {
public:
    SigpipeBlocked()
    {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_set, &m_old);
    }
    ~SigpipeBlocked()
    {
        const timespec zero{};
        while (::sigtimedwait(&m_set, nullptr, &zero) == SIGPIPE) {}
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigpipeBlocked(const SigpipeBlocked&) = delete;
    SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

private:
    sigset_t m_set;
    sigset_t m_old;
};

void readOnce(Fd& fd, QByteArray& kept, std::size_t cap)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            const auto room = cap - std::min<std::size_t>(cap, std::size_t(kept.size()));
            kept.append(buffer, qsizetype(std::min<std::size_t>(room, std::size_t(n))));
            return;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        fd.reset(); // end of file, or an error that ends the stream alike
        return;
    }
}

int millisUntil(SteadyClock::time_point moment, SteadyClock::time_point now)
{
    if (moment <= now)
        return 0;
    const auto millis = std::chrono::ceil<std::chrono::milliseconds>(moment - now).count();
    return int(std::min<long long>(millis, 60'000));
}

} // namespace

ChildProcessResult runChildProcess(const ChildProcessSpec& spec)
{
    ChildProcessResult result;
    Pipe in, out, err;
    for (Pipe* pipe : {&in, &out, &err}) {
        if (const int error = makePipe(*pipe)) {
            result.startError = errorText(error);
            return result;
        }
    }
    pid_t pid = 0;
    if (const int error = spawn(spec, in, out, err, pid)) {
        result.startError = errorText(error);
        return result;
    }
    in.read.reset();
    out.write.reset();
    err.write.reset();
    Fd input = std::move(in.write);
    Fd output = std::move(out.read);
    Fd errors = std::move(err.read);
    for (const Fd* fd : {&input, &output, &errors})
        setNonBlocking(*fd);
    if (spec.input.isEmpty())
        input.reset();

    {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        if (r.stopping)
            ::kill(-pid, SIGKILL);
        r.groups.insert(pid);
    }
    // Without pidfds (kernels before 5.3) the loop looks for the exit every 10 ms.
    Fd exitFd(int(::syscall(SYS_pidfd_open, pid, 0)));

    const SigpipeBlocked sigpipeBlocked;
    const SteadyClock::time_point deadline = SteadyClock::now() + spec.timeout;
    std::optional<SteadyClock::time_point> killAt;
    std::optional<SteadyClock::time_point> drainUntil;
    qsizetype written = 0;

    const auto reap = [&](bool block) {
        int status = 0;
        pid_t reaped;
        do {
            reaped = ::waitpid(pid, &status, block ? 0 : WNOHANG);
        } while (reaped < 0 && errno == EINTR);
        if (reaped != pid)
            return;
        if (WIFSIGNALED(status)) {
            result.signalled = true;
            result.status = WTERMSIG(status);
        } else {
            result.status = WEXITSTATUS(status);
        }
        drainUntil = SteadyClock::now() + spec.drainAfterExit;
        input.reset();
        exitFd.reset();
        if (result.timedOut)
            ::kill(-pid, SIGKILL); // what is left of its group
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        r.groups.erase(pid);
        result.stoppedForQuit = r.stopping;
        r.changed.notify_all();
    };

    for (;;) {
        const auto now = SteadyClock::now();
        if (!drainUntil) {
            if (!result.timedOut && now >= deadline) {
                result.timedOut = true;
                ::kill(-pid, SIGTERM);
                killAt = now + spec.killAfter;
            } else if (killAt && now >= *killAt) {
                ::kill(-pid, SIGKILL);
                killAt.reset();
            }
        } else if ((!output && !errors) || now >= *drainUntil) {
            break;
        }

        int wait = -1;
        if (drainUntil)
            wait = millisUntil(*drainUntil, now);
        else if (killAt)
            wait = millisUntil(*killAt, now);
        else if (!result.timedOut)
            wait = millisUntil(deadline, now);
        if (!drainUntil && !exitFd)
            wait = wait < 0 ? 10 : std::min(wait, 10);

        pollfd fds[4];
        nfds_t count = 0;
        const auto watch = [&](const Fd& fd, short events) -> pollfd* {
            if (!fd)
                return nullptr;
            fds[count] = pollfd{fd.get(), events, 0};
            return &fds[count++];
        };
        pollfd* outPoll = watch(output, POLLIN);
        pollfd* errPoll = watch(errors, POLLIN);
        pollfd* inPoll = watch(input, POLLOUT);
        pollfd* exitPoll = watch(exitFd, POLLIN);
        if (::poll(fds, count, wait) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }

        if (outPoll && outPoll->revents)
            readOnce(output, result.output, spec.stdoutCap);
        if (errPoll && errPoll->revents)
            readOnce(errors, result.errors, spec.stderrCap);
        if (inPoll && inPoll->revents) {
            const ssize_t n = ::write(input.get(), spec.input.constData() + written, std::size_t(spec.input.size() - written));
            if (n > 0)
                written += n;
            if (written == spec.input.size() || (n < 0 && errno != EAGAIN && errno != EINTR))
                input.reset(); // done, or the program stopped reading (EPIPE): either way no more input
        }
        if (!drainUntil && (!exitFd || (exitPoll && exitPoll->revents)))
            reap(false);
    }
    if (!drainUntil)
        reap(true);
    return result;
}

void stopAllChildProcesses(std::chrono::milliseconds grace)
{
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    r.stopping = true;
    const auto start = SteadyClock::now();
    const auto killAt = start + std::min<std::chrono::milliseconds>(std::chrono::seconds(2), grace * 2 / 3);
    const auto end = start + grace;
    const auto allEnded = [&] { return r.groups.empty(); };
    for (const pid_t group : r.groups)
        ::kill(-group, SIGTERM);
    if (r.changed.wait_until(lock, killAt, allEnded))
        return;
    for (const pid_t group : r.groups)
        ::kill(-group, SIGKILL);
    r.changed.wait_until(lock, end, allEnded);
}

bool childProcessesStopping()
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    return r.stopping;
}

} // namespace tavrik
