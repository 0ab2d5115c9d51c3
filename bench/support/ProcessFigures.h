#pragma once

#include <QtGlobal>

namespace tavrik::bench {

// CPU time of every thread of this process, in seconds.
double processCpuSeconds();

// Resident memory (VmRSS) of process `pid`, or of this one when 0, in MiB;
// 0 when it cannot be read.
double residentMB(qint64 pid = 0);

} // namespace tavrik::bench
