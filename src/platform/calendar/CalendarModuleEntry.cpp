// The calendar module's entry points (see CalendarModule.h).
#include "platform/calendar/CalendarModule.h"
#include "platform/calendar/CalendarStoreEds.h"
#include "platform/calendar/TaskListEds.h"

#include <QtGlobal>

#include <type_traits>

extern "C" Q_DECL_EXPORT tavrik::CalendarStore* tavrikCreateCalendarStore()
{
    return new tavrik::CalendarStoreEds();
}

extern "C" Q_DECL_EXPORT tavrik::TaskList* tavrikCreateTaskList()
{
    return new tavrik::TaskListEds();
}

// The program calls them through these types.
static_assert(std::is_same_v<decltype(tavrikCreateCalendarStore), tavrik::CalendarModule::CalendarStoreFactory>);
static_assert(std::is_same_v<decltype(tavrikCreateTaskList), tavrik::CalendarModule::TaskListFactory>);
