#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>

namespace tavrik {

// One run of a program the user chose, started directly (no shell) in a
// process group of its own, with three pipes and nothing else open, default
// signal handling and a fixed environment. The call blocks until the program
// has ended: run it off the main thread. Standard input is written as the
// program reads it, so one that never reads still runs to its end.
//
// Time limit: SIGTERM to the whole group, `killAfter` later SIGKILL to it.
// Once the program itself has ended, its pipes are read for at most
// `drainAfterExit` more, so a background child that keeps them open never
// holds the caller. After a time-out, whatever is left of the group is killed.
struct ChildProcessSpec {
    QString program; // absolute path
    QString workingDirectory;
    std::map<QString, QString> environment; // the child's whole environment
    QByteArray input;
    std::size_t stdoutCap = 65536; // bytes kept; the rest is read and dropped
    std::size_t stderrCap = 8192;
    std::chrono::milliseconds timeout{60000};
    std::chrono::milliseconds killAfter{2000};
    std::chrono::milliseconds drainAfterExit{1000};
};

struct ChildProcessResult {
    std::optional<QString> startError; // the system's text when it could not be started
    int status = 0; // exit status, or the signal number when a signal ended it
    bool signalled = false;
    bool timedOut = false;
    bool stoppedForQuit = false; // ended by stopAllChildProcesses
    QByteArray output; // standard output, at most stdoutCap bytes
    QByteArray errors; // standard error, at most stderrCap bytes
};

ChildProcessResult runChildProcess(const ChildProcessSpec& spec);

// Quit: SIGTERM to every running program's group, SIGKILL to those left after
// two thirds of `grace` (at most 2 s), waiting at most `grace` in all for them
// to end. Programs started afterwards are killed at once. Any thread.
void stopAllChildProcesses(std::chrono::milliseconds grace);
// True once stopAllChildProcesses has been called.
bool childProcessesStopping();

} // namespace tavrik
