#pragma once

#include <QString>

#include <vector>

namespace tavrik {

// One task to add: its summary and its description, written as given.
struct TaskItem {
    QString summary;
    QString description;

    bool operator==(const TaskItem&) const = default;
};

// What adding a batch of tasks came to.
struct TaskAddResult {
    enum class Status {
        added, // every task of the batch is in the list
        noList, // no task service, or it has no default list
        failed, // nothing was added; `message` says why
    };

    Status status = Status::failed;
    qint64 added = 0; // with `added`: how many
    QString message; // with `failed`: the service's own words, may be empty

    static TaskAddResult addedCount(qint64 count) { return {Status::added, count, {}}; }
    static TaskAddResult missingList() { return {Status::noList, 0, {}}; }
    static TaskAddResult failure(QString message) { return {Status::failed, 0, std::move(message)}; }
};

// The desktop's default task list, where to-dos the user asked for go.
// Implementations: TaskListEds (Evolution Data Server) and TaskListFake
// (unit tests).
//
// Blocking: call from a background thread, never the main thread. Every call
// returns in bounded time, any thread.
class TaskList {
public:
    virtual ~TaskList() = default;

    // Adds the batch to the default list, all or nothing: a batch that fails
    // leaves no task of it behind, not even one that lands after the failure
    // was reported. An empty batch adds nothing and still says whether a
    // list exists.
    virtual TaskAddResult addTasks(const std::vector<TaskItem>& items) = 0;
};

} // namespace tavrik
