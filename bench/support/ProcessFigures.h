#pragma once

#include <QString>
#include <QtGlobal>

#include <map>

namespace tavrik::bench {

// CPU time of every thread of this process, in seconds.
double processCpuSeconds();

// User plus system CPU time of process `pid`, in seconds; 0 when it cannot be read.
double cpuSeconds(qint64 pid);

// Resident memory (VmRSS) of process `pid`, or of this one when 0, in MiB;
// 0 when it cannot be read.
double residentMB(qint64 pid = 0);

// Times each thread of process `pid` whose name starts with `threadPrefix`
// (every thread when empty) was switched out, asked or not, by thread id: each
// is one wake-up at least, so a still screen should barely move it. Empty when
// no thread has such a name.
std::map<qint64, qint64> threadSwitches(qint64 pid, const QString& threadPrefix = {});

// The switches from one reading to a later one: each thread's growth, a
// thread that started in between counted from nought. A thread that ended in
// between is not in the later reading and its last switches go uncounted;
// a difference of sums would drop all of them and could fall below nought.
qint64 switchesBetween(const std::map<qint64, qint64>& before, const std::map<qint64, qint64>& after);

// One thread's name and its user plus system CPU time, in seconds.
struct ThreadCpu {
    QString name;
    double seconds = 0;
};

// Every thread of process `pid` by thread id, to show which ones take the CPU
// between two readings; empty when the process is gone.
std::map<qint64, ThreadCpu> threadCpu(qint64 pid);

} // namespace tavrik::bench
