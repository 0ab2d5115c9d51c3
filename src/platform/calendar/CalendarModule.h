#pragma once

#include "platform/calendar/CalendarStore.h"
#include "platform/calendar/TaskList.h"

#include <memory>
#include <mutex>

namespace tavrik {

// The Evolution Data Server layers live in a module of their own
// ("libtavrik-calendar.so"): its client libraries, with NSS, libsoup and
// SQLite behind them, cost a few megabytes at every start though most
// sessions never read a calendar. These stand in for them and load the module
// on the first call; without it the calendar is unavailable and there is no
// task list, as when the service is missing.
namespace CalendarModule {
inline constexpr const char* kFileName = "libtavrik-calendar.so";
// Entry points: each makes a new layer (CalendarStoreEds, TaskListEds) with
// its default timeout; the caller owns it.
inline constexpr const char* kCalendarStoreEntry = "tavrikCreateCalendarStore";
inline constexpr const char* kTaskListEntry = "tavrikCreateTaskList";
using CalendarStoreFactory = CalendarStore*();
using TaskListFactory = TaskList*();
} // namespace CalendarModule

class CalendarStoreModule final : public CalendarStore {
public:
    bool isAvailable() override;
    std::optional<std::vector<CalendarEvent>> events(const QDateTime& from, const QDateTime& to) override;

private:
    CalendarStore* store();

    std::once_flag m_made;
    std::unique_ptr<CalendarStore> m_store;
};

class TaskListModule final : public TaskList {
public:
    TaskAddResult addTasks(const std::vector<TaskItem>& items) override;

private:
    std::once_flag m_made;
    std::unique_ptr<TaskList> m_list;
};

} // namespace tavrik
