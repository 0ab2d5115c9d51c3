#pragma once

#include <QtGlobal>

#include <chrono>

namespace tavrik {

// Blocks until process `pid` has ended (exited, even if not yet reaped) or
// `timeout` has passed; true when it has ended or never existed. Used by a
// relaunched copy, which must not start while the old one still holds the
// single-instance name and the storage lock. Any thread.
bool waitForProcessExit(qint64 pid, std::chrono::milliseconds timeout);

} // namespace tavrik
