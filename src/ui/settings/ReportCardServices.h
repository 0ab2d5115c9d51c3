#pragma once

#include "common/Calendar.h"
#include "common/Clock.h"

#include <QDateTime>

#include <functional>
#include <memory>

namespace tavrik {

class Database;

// What the report cards read and where their loads run.
struct ReportCardServices {
    std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
    Clock* clock = &Clock::system();
    std::function<Calendar()> calendar; // Calendar::current() when empty
    // Runs a load off the main thread; the shared pool when empty (tests run
    // loads inline).
    std::function<void(std::function<void()>)> background;

    Calendar currentCalendar() const { return calendar ? calendar() : Calendar::current(); }
    // "Today" starts at local midnight; longer periods are whole spans of
    // 24 hours back from now.
    QDateTime periodStart(int days, const QDateTime& now) const
    {
        return days == 1 ? currentCalendar().startOfDay(now) : now.addSecs(-qint64(days) * 86'400);
    }
};

} // namespace tavrik
