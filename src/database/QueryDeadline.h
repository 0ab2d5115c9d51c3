#pragma once

#include "common/Clock.h"

#include <chrono>

struct sqlite3;

namespace tavrik {

// While one lives, statements that the same thread runs on the pool's
// connections are stopped (SQLITE_INTERRUPT) once `clock`'s monotonic time
// passes `limit` from its creation: the SQL console's kind of deadline for
// work whose cost the caller does not control, such as a search from the
// local API. An inner scope stands in for the outer one while it lives.
class QueryDeadline {
public:
    QueryDeadline(const Clock& clock, std::chrono::milliseconds limit);
    ~QueryDeadline();
    QueryDeadline(const QueryDeadline&) = delete;
    QueryDeadline& operator=(const QueryDeadline&) = delete;

    // Whether a statement was stopped by this deadline.
    bool passed() const { return m_passed; }

    // Installed on every pool connection when it opens.
    static void watch(sqlite3* db);

private:
    static int progress(void* unused);

    const Clock& m_clock;
    Clock::MonotonicTime m_deadline;
    QueryDeadline* m_outer;
    bool m_passed = false;
};

} // namespace tavrik
