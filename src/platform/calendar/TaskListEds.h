#pragma once

#include "platform/calendar/TaskList.h"

#include <chrono>

namespace tavrik {

// The default task list of Evolution Data Server (the one GNOME To Do,
// Evolution and the online accounts share): the source registry names it, and
// the calendar factory opens it as a task client.
//
// A batch: the tasks become VTODO components with our own UIDs and go to the
// service in one create call; the local list stores them in one step. A
// remote list may take some before failing on another, so a failed batch
// removes every one of its UIDs again, and so does a batch whose caller gave
// up waiting before it was stored.
//
// The calls are bounded like CalendarStoreEds's: each runs on a thread of its
// own; the caller waits up to the timeout, then cancels and leaves that thread
// behind, and while one is stuck later calls fail at once.
class TaskListEds final : public TaskList {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{5'000};

    explicit TaskListEds(std::chrono::milliseconds timeout = kDefaultTimeout);

    TaskAddResult addTasks(const std::vector<TaskItem>& items) override;

private:
    std::chrono::milliseconds m_timeout;
};

} // namespace tavrik
