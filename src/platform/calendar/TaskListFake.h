#pragma once

#include "platform/calendar/TaskList.h"

#include <mutex>
#include <optional>

namespace tavrik {

// For tests: a task list that keeps every batch it took. It can have no list,
// or fail a batch after taking some of its tasks; a failed batch keeps
// nothing, as the contract says.
class TaskListFake final : public TaskList {
public:
    TaskAddResult addTasks(const std::vector<TaskItem>& items) override
    {
        std::lock_guard lock(m_mutex);
        ++m_calls;
        if (!m_hasList)
            return TaskAddResult::missingList();
        std::vector<TaskItem> batch;
        for (const TaskItem& item : items) {
            if (m_failAt && batch.size() == *m_failAt) {
                m_failAt.reset();
                return TaskAddResult::failure(m_failure);
            }
            batch.push_back(item);
        }
        m_batches.push_back(std::move(batch));
        return TaskAddResult::addedCount(qint64(m_batches.back().size()));
    }

    void setHasList(bool hasList)
    {
        std::lock_guard lock(m_mutex);
        m_hasList = hasList;
    }
    // The next batch fails when it reaches its task at `index` (0 = the first).
    void failNextBatchAt(std::size_t index, QString message)
    {
        std::lock_guard lock(m_mutex);
        m_failAt = index;
        m_failure = std::move(message);
    }
    // The batches taken, in order.
    std::vector<std::vector<TaskItem>> batches() const
    {
        std::lock_guard lock(m_mutex);
        return m_batches;
    }
    int calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    bool m_hasList = true;
    std::optional<std::size_t> m_failAt;
    QString m_failure;
    std::vector<std::vector<TaskItem>> m_batches;
    int m_calls = 0;
};

} // namespace tavrik
