#include "platform/calendar/TaskListEds.h"

#include "common/Log.h"
#include "platform/GLibHandles.h"
#include "platform/calendar/EdsCall.h"

// GLib uses "signals" as a member name; Qt defines it as a keyword.
#undef signals
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>
#define signals Q_SIGNALS

#include <QByteArray>

#include <optional>

namespace tavrik {
namespace {

// Owns the components handed to the create call.
struct FreeComponentList {
    void operator()(GSList* list) const { g_slist_free_full(list, g_object_unref); }
};
using ComponentList = std::unique_ptr<GSList, FreeComponentList>;

// The UIDs the service hands back.
struct FreeTextList {
    void operator()(GSList* list) const { g_slist_free_full(list, g_free); }
};
using TextList = std::unique_ptr<GSList, FreeTextList>;

ICalComponent* newTask(const TaskItem& item, const QByteArray& uid)
{
    ICalComponent* task = i_cal_component_new_vtodo();
    i_cal_component_set_uid(task, uid.constData());
    i_cal_component_set_summary(task, item.summary.toUtf8().constData());
    if (!item.description.isEmpty())
        i_cal_component_set_description(task, item.description.toUtf8().constData());
    const glib::Object<ICalTime> now(i_cal_time_new_current_with_zone(i_cal_timezone_get_utc_timezone()));
    i_cal_component_set_dtstamp(task, now.get());
    return task;
}

// Best effort and deaf to the cancel: runs after a failure or after the
// caller gave up, and a UID the list never took is no error.
void removeTasks(ECalClient* client, const std::vector<QByteArray>& uids)
{
    for (const QByteArray& uid : uids)
        e_cal_client_remove_object_sync(client, uid.constData(), nullptr, E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr);
}

// Nothing when the call did not end in time.
std::optional<TaskAddResult> addToDefaultList(const std::vector<TaskItem>& items, GCancellable* cancellable, const eds::KeepChange& keep)
{
    const eds::ThreadContext context;
    const glib::Object<ESourceRegistry> registry = eds::openRegistry(cancellable);
    if (!registry)
        return TaskAddResult::missingList();
    const glib::Object<ESource> source(e_source_registry_ref_default_task_list(registry.get()));
    if (!source || !e_source_get_enabled(source.get())) {
        qCWarning(lcApp, "No default task list");
        return TaskAddResult::missingList();
    }
    if (items.empty())
        return TaskAddResult::addedCount(0);

    GError* rawError = nullptr;
    // -1: a remote list takes the tasks now and sends them when it is online.
    const glib::Object<EClient> client(
        e_cal_client_connect_sync(source.get(), E_CAL_CLIENT_SOURCE_TYPE_TASKS, guint32(-1), cancellable, &rawError));
    if (const glib::Error error(rawError); !client) {
        qCWarning(lcApp, "Task list could not be opened: %s", error ? error->message : "no reason given");
        return TaskAddResult::failure(error ? QString::fromUtf8(error->message) : QString());
    }
    auto* tasks = E_CAL_CLIENT(client.get());

    std::vector<QByteArray> uids;
    ComponentList components;
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        const glib::Text uid(e_util_generate_uid());
        uids.emplace_back(uid.get());
        components.reset(g_slist_prepend(components.release(), newTask(*item, uids.back())));
    }

    GSList* rawUids = nullptr;
    const bool created =
        e_cal_client_create_objects_sync(tasks, components.get(), E_CAL_OPERATION_FLAG_NONE, &rawUids, cancellable, &rawError);
    const TextList createdUids(rawUids);
    const glib::Error error(rawError);
    if (!created) {
        qCWarning(lcApp, "Tasks could not be added: %s", error ? error->message : "no reason given");
        removeTasks(tasks, uids);
        return TaskAddResult::failure(error ? QString::fromUtf8(error->message) : QString());
    }
    if (!keep()) {
        removeTasks(tasks, uids);
        return TaskAddResult::failure({});
    }
    return TaskAddResult::addedCount(qint64(items.size()));
}

} // namespace

TaskListEds::TaskListEds(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{
}

TaskAddResult TaskListEds::addTasks(const std::vector<TaskItem>& items)
{
    const std::optional<TaskAddResult> result = eds::runBounded<std::optional<TaskAddResult>>(
        m_timeout, [items](GCancellable* cancellable, const eds::KeepChange& keep) { return addToDefaultList(items, cancellable, keep); });
    return result.value_or(TaskAddResult::failure(QStringLiteral("The task list did not answer.")));
}

} // namespace tavrik
