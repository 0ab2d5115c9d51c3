#include "platform/calendar/CalendarModule.h"

#include "platform/modules/FeatureModule.h"

namespace tavrik {

namespace {

FeatureModule& calendarModule()
{
    static FeatureModule module(CalendarModule::kFileName);
    return module;
}

template <typename Layer>
std::unique_ptr<Layer> make(const char* entry)
{
    auto* factory = calendarModule().entry<Layer*()>(entry);
    return std::unique_ptr<Layer>(factory ? factory() : nullptr);
}

} // namespace

CalendarStore* CalendarStoreModule::store()
{
    std::call_once(m_made, [this] { m_store = make<CalendarStore>(CalendarModule::kCalendarStoreEntry); });
    return m_store.get();
}

bool CalendarStoreModule::isAvailable()
{
    CalendarStore* calendar = store();
    return calendar && calendar->isAvailable();
}

std::optional<std::vector<CalendarEvent>> CalendarStoreModule::events(const QDateTime& from, const QDateTime& to)
{
    CalendarStore* calendar = store();
    if (!calendar)
        return std::nullopt;
    return calendar->events(from, to);
}

TaskAddResult TaskListModule::addTasks(const std::vector<TaskItem>& items)
{
    std::call_once(m_made, [this] { m_list = make<TaskList>(CalendarModule::kTaskListEntry); });
    if (!m_list)
        return TaskAddResult::missingList();
    return m_list->addTasks(items);
}

} // namespace tavrik
