#include "connectors/RemindersExport.h"

#include "common/Log.h"
#include "common/Text.h"
#include "platform/calendar/TaskList.h"

#include <vector>

namespace tavrik {

RemindersOutcome addToReminders(TaskList& tasks, const QStringList& items, const QString& notes)
{
    std::vector<TaskItem> batch;
    batch.reserve(std::size_t(items.size()));
    for (const QString& item : items) {
        const QStringView title = trimmedSpacesAndTabs(item);
        if (!title.isEmpty())
            batch.push_back({title.toString(), notes});
    }

    const TaskAddResult result = tasks.addTasks(batch);
    switch (result.status) {
    case TaskAddResult::Status::added:
        qCInfo(lcApp, "Added %lld reminders", static_cast<long long>(result.added));
        return {result.added, std::nullopt};
    case TaskAddResult::Status::noList:
        return {std::nullopt, QStringLiteral("No Reminders list is available.")};
    case TaskAddResult::Status::failed:
        break;
    }
    return {std::nullopt, result.message.isEmpty() ? QStringLiteral("The reminders could not be added.") : result.message};
}

} // namespace tavrik
