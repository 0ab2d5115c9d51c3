#pragma once

#include <QString>
#include <QtGlobal>

namespace tavrik::bench {

// CPU time of every thread of this process, in seconds.
double processCpuSeconds();

// User plus system CPU time of process `pid`, in seconds; 0 when it cannot be read.
double cpuSeconds(qint64 pid);

// Resident memory (VmRSS) of process `pid`, or of this one when 0, in MiB;
// 0 when it cannot be read.
double residentMB(qint64 pid = 0);

// Times the threads of process `pid` whose name starts with `threadPrefix`
// (every thread when empty) were switched out, asked or not: each is one
// wake-up at least, so a still screen should barely move it. -1 when no
// thread has such a name.
qint64 contextSwitches(qint64 pid, const QString& threadPrefix = {});

} // namespace tavrik::bench
