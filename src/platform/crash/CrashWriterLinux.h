#pragma once

#include <QString>

namespace tavrik {

// Leaves a crash report when the process dies of SIGSEGV, SIGBUS, SIGFPE,
// SIGILL or SIGABRT, then lets the process die of that signal as it would have.
//
// A report is two JSON objects: the header on the first line (app_version,
// build_version, os_version, bundleID, name, timestamp), the body after it
// (procName, exception.type and .signal, termination.indicator, usedImages,
// faultingThread 0 and one thread: the crashing one, with its frames). It holds
// no memory contents, only the signal, the fault's code and the function and
// library names on the crashing thread's stack. The file is
// "<procName>-<UTC time>-<pid>.crash" in the folder, created 0600 with
// O_EXCL|O_NOFOLLOW.
//
// Everything that allocates or locks is done by install(): the header text,
// the file-name prefix and a first backtrace() (which loads libgcc's unwinder).
// The handler itself only calls async-signal-safe functions and
// backtrace_symbols_fd() into a pipe. It runs on an alternate stack, so a stack
// overflow still gets a report; that stack belongs to the installing thread,
// and another thread's overflow dies without one.
class CrashWriterLinux {
public:
    struct Header {
        QString appVersion;
        QString buildVersion;
        QString osVersion;
        QString bundleID;
        QString procName;
    };

    // $XDG_STATE_HOME/Tavrik/crashes, or ~/.local/state/Tavrik/crashes when
    // that variable is unset or not an absolute path.
    static QString standardFolder();
    // The running system's name and kernel, for the header.
    static QString osVersion();

    // Creates `folder` 0700 (and its missing parents) and installs the handler.
    // Once per process; false when the folder cannot be made or the handler
    // was already installed.
    static bool install(const QString& folder, const Header& header);
};

} // namespace tavrik
