#include "database/QueryDeadline.h"

#include <sqlite3.h>

namespace tavrik {

namespace {
thread_local QueryDeadline* t_current = nullptr;
// Virtual machine steps between looks at the clock.
constexpr int kStepsPerCheck = 1000;
} // namespace

QueryDeadline::QueryDeadline(const Clock& clock, std::chrono::milliseconds limit)
    : m_clock(clock)
    , m_deadline(clock.monotonicNow() + limit)
    , m_outer(t_current)
{
    t_current = this;
}

QueryDeadline::~QueryDeadline()
{
    t_current = m_outer;
}

void QueryDeadline::watch(sqlite3* db)
{
    sqlite3_progress_handler(db, kStepsPerCheck, &QueryDeadline::progress, nullptr);
}

int QueryDeadline::progress(void*)
{
    QueryDeadline* deadline = t_current;
    if (!deadline || deadline->m_clock.monotonicNow() < deadline->m_deadline)
        return 0;
    deadline->m_passed = true;
    return 1;
}

} // namespace tavrik
