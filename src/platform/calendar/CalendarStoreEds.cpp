#include "platform/calendar/CalendarStoreEds.h"

#include "common/Log.h"
#include "platform/GLibHandles.h"

// GLib uses "signals" as a member name; Qt defines it as a keyword.
#undef signals
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>
#define signals Q_SIGNALS

#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace tavrik {
namespace {

// Calls given up after their timeout whose thread has not ended yet.
std::atomic<int> g_stuckCalls{0};

template <class Result>
struct BoundedCall {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    Result result{};
    glib::Object<GCancellable> cancellable{g_cancellable_new()};
};

// Runs work(cancellable) on a thread of its own and waits for it up to
// `timeout`. A call that does not end in time is cancelled and left to end
// on its own; it answers Result{}, the failure value, as does work that throws.
template <class Result>
Result runBounded(std::chrono::milliseconds timeout, std::function<Result(GCancellable*)> work)
{
    if (g_stuckCalls.load() > 0) {
        qCWarning(lcApp, "Calendar service has still not answered an earlier call");
        return Result{};
    }
    auto call = std::make_shared<BoundedCall<Result>>();
    try {
        std::thread([call, work = std::move(work)] {
            Result result{};
            try {
                result = work(call->cancellable.get());
            } catch (const std::exception& e) {
                qCWarning(lcApp, "Calendar read failed: %s", e.what());
            }
            std::lock_guard lock(call->mutex);
            if (call->abandoned)
                --g_stuckCalls;
            else
                call->result = std::move(result);
            call->done = true;
            call->finished.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        qCWarning(lcApp, "Calendar read could not start: %s", e.what());
        return Result{};
    }

    {
        std::unique_lock lock(call->mutex);
        if (call->finished.wait_for(lock, timeout, [&] { return call->done; }))
            return std::move(call->result);
        call->abandoned = true;
        ++g_stuckCalls;
    }
    // Outside the lock: cancelling runs GLib's handlers on this thread.
    g_cancellable_cancel(call->cancellable.get());
    qCWarning(lcApp, "Calendar service gave no answer in time");
    return Result{};
}

// A private main context for the worker thread. EDS delivers its signals to
// the context that was the thread's default when an object was made; this
// one is drained at the end, so nothing queued for it is left behind.
// Declare it before the EDS objects of a read so it outlives them.
class ThreadContext {
public:
    ThreadContext()
        : m_context(g_main_context_new())
    {
        g_main_context_push_thread_default(m_context.get());
    }
    ~ThreadContext()
    {
        while (g_main_context_iteration(m_context.get(), FALSE)) {}
        g_main_context_pop_thread_default(m_context.get());
    }
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

private:
    glib::MainContext m_context;
};

// None when the registry service does not answer.
glib::Object<ESourceRegistry> openRegistry(GCancellable* cancellable)
{
    GError* rawError = nullptr;
    glib::Object<ESourceRegistry> registry(e_source_registry_new_sync(cancellable, &rawError));
    const glib::Error error(rawError);
    if (!registry) {
        qCWarning(lcApp, "Calendar registry is not available: %s", error ? error->message : "no reason given");
        return registry;
    }
    // Without the service the client still comes up, only empty; a running
    // registry always holds its built-in sources.
    const glib::ObjectList sources(e_source_registry_list_sources(registry.get(), nullptr));
    if (!sources) {
        qCWarning(lcApp, "Calendar registry is not running");
        registry.reset();
    }
    return registry;
}

// "MAILTO:Ann@Example.com" and "ann@example.com" are the same address.
QString comparableAddress(const char* address)
{
    QString text = QString::fromUtf8(address).trimmed();
    if (text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        text.remove(0, 7);
    return text.toCaseFolded();
}

void addAddress(QStringList& addresses, const char* address)
{
    if (!address)
        return;
    const QString comparable = comparableAddress(address);
    if (!comparable.isEmpty() && !addresses.contains(comparable))
        addresses.append(comparable);
}

QStringList identityAddresses(ESourceRegistry* registry)
{
    QStringList addresses;
    const glib::ObjectList identities(e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_MAIL_IDENTITY));
    for (GList* item = identities.get(); item; item = item->next) {
        auto* identity = E_SOURCE_MAIL_IDENTITY(e_source_get_extension(E_SOURCE(item->data), E_SOURCE_EXTENSION_MAIL_IDENTITY));
        const glib::Text address(e_source_mail_identity_dup_address(identity));
        addAddress(addresses, address.get());
        const glib::HashTable aliases(e_source_mail_identity_get_aliases_as_hash_table(identity));
        if (!aliases)
            continue;
        GHashTableIter iter;
        gpointer key = nullptr;
        g_hash_table_iter_init(&iter, aliases.get());
        while (g_hash_table_iter_next(&iter, &key, nullptr))
            addAddress(addresses, static_cast<const char*>(key));
    }
    return addresses;
}

CalendarAttendee::Status statusOf(ICalParameterPartstat partstat)
{
    switch (partstat) {
    case I_CAL_PARTSTAT_NEEDSACTION:
        return CalendarAttendee::Status::pending;
    case I_CAL_PARTSTAT_ACCEPTED:
        return CalendarAttendee::Status::accepted;
    case I_CAL_PARTSTAT_DECLINED:
        return CalendarAttendee::Status::declined;
    case I_CAL_PARTSTAT_TENTATIVE:
        return CalendarAttendee::Status::tentative;
    case I_CAL_PARTSTAT_DELEGATED:
        return CalendarAttendee::Status::delegated;
    default:
        return CalendarAttendee::Status::unknown;
    }
}

std::vector<CalendarAttendee> attendeesOf(ICalComponent* component, const QStringList& ownAddresses)
{
    std::vector<CalendarAttendee> attendees;
    for (glib::Object<ICalProperty> property(i_cal_component_get_first_property(component, I_CAL_ATTENDEE_PROPERTY)); property;
         property.reset(i_cal_component_get_next_property(component, I_CAL_ATTENDEE_PROPERTY))) {
        CalendarAttendee attendee;
        const char* address = i_cal_property_get_attendee(property.get());
        attendee.address = QString::fromUtf8(address).trimmed();
        if (glib::Object<ICalParameter> cn(i_cal_property_get_first_parameter(property.get(), I_CAL_CN_PARAMETER)); cn)
            attendee.name = QString::fromUtf8(i_cal_parameter_get_cn(cn.get()));
        if (glib::Object<ICalParameter> partstat(i_cal_property_get_first_parameter(property.get(), I_CAL_PARTSTAT_PARAMETER)); partstat)
            attendee.status = statusOf(i_cal_parameter_get_partstat(partstat.get()));
        else
            attendee.status = CalendarAttendee::Status::pending; // the iCalendar default
        const QString comparable = address ? comparableAddress(address) : QString();
        attendee.isCurrentUser = !comparable.isEmpty() && ownAddresses.contains(comparable);
        attendees.push_back(std::move(attendee));
    }
    return attendees;
}

QDateTime toDateTime(ICalTime* time, ICalTimezone* fallback)
{
    ICalTimezone* zone = i_cal_time_get_timezone(time);
    return QDateTime::fromSecsSinceEpoch(qint64(i_cal_time_as_timet_with_zone(time, zone ? zone : fallback)), Qt::UTC);
}

// What one calendar's instance callback needs.
struct CalendarRead {
    QString sourceUid;
    QString title;
    QStringList ownAddresses;
    ICalTimezone* zone = nullptr; // floating times and dates are read in it
    QDateTime from;
    QDateTime to;
    std::vector<CalendarEvent>* events = nullptr;
};

gboolean onInstance(ICalComponent* component, ICalTime* start, ICalTime* end, gpointer data, GCancellable*, GError**)
{
    const auto* read = static_cast<const CalendarRead*>(data);
    CalendarEvent event;
    event.identifier = read->sourceUid + u'/' + QString::fromUtf8(i_cal_component_get_uid(component));
    event.title = QString::fromUtf8(i_cal_component_get_summary(component));
    event.allDay = i_cal_time_is_date(start);
    event.start = toDateTime(start, read->zone);
    event.end = toDateTime(end, read->zone);
    if (event.end < event.start)
        event.end = event.start;
    // The expansion also hands over occurrences that only touch the range.
    if (event.start >= read->to || (event.end <= read->from && event.start < read->from))
        return TRUE;
    event.calendarTitle = read->title;
    event.attendees = attendeesOf(component, read->ownAddresses);
    read->events->push_back(std::move(event));
    return TRUE;
}

// False when the calendar could not be opened.
bool readCalendar(ESource* source, CalendarRead& read, GCancellable* cancellable)
{
    read.sourceUid = QString::fromUtf8(e_source_get_uid(source));
    const glib::Text title(e_source_dup_display_name(source));
    read.title = QString::fromUtf8(title.get());

    GError* rawError = nullptr;
    // -1: read what the calendar has now, without waiting for a remote one to go online.
    const glib::Object<EClient> client(
        e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, guint32(-1), cancellable, &rawError));
    const glib::Error error(rawError);
    if (!client) {
        qCWarning(lcApp, "Calendar could not be opened: %s", error ? error->message : "no reason given");
        return false;
    }
    auto* calendar = E_CAL_CLIENT(client.get());
    e_cal_client_set_default_timezone(calendar, read.zone);

    gchar* rawAddress = nullptr;
    if (e_client_get_backend_property_sync(client.get(), E_CAL_BACKEND_PROPERTY_CAL_EMAIL_ADDRESS, &rawAddress, cancellable, nullptr)) {
        const glib::Text address(rawAddress);
        addAddress(read.ownAddresses, address.get());
    }

    e_cal_client_generate_instances_sync(calendar, time_t(read.from.toSecsSinceEpoch()), time_t(read.to.toSecsSinceEpoch()), cancellable,
                                         &onInstance, &read);
    return true;
}

std::optional<std::vector<CalendarEvent>> readEvents(const QDateTime& from, const QDateTime& to, GCancellable* cancellable)
{
    const ThreadContext context;
    const glib::Object<ESourceRegistry> registry = openRegistry(cancellable);
    if (!registry)
        return std::nullopt;

    const QStringList identities = identityAddresses(registry.get());
    ICalTimezone* zone = e_cal_util_get_system_timezone();
    if (!zone)
        zone = i_cal_timezone_get_utc_timezone();

    std::vector<CalendarEvent> events;
    const glib::ObjectList calendars(e_source_registry_list_enabled(registry.get(), E_SOURCE_EXTENSION_CALENDAR));
    for (GList* item = calendars.get(); item && !g_cancellable_is_cancelled(cancellable); item = item->next) {
        CalendarRead read;
        read.ownAddresses = identities;
        read.zone = zone;
        read.from = from;
        read.to = to;
        read.events = &events;
        readCalendar(E_SOURCE(item->data), read, cancellable);
    }
    if (g_cancellable_is_cancelled(cancellable))
        return std::nullopt;
    return events;
}

} // namespace

CalendarStoreEds::CalendarStoreEds(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{
}

bool CalendarStoreEds::isAvailable()
{
    return runBounded<bool>(m_timeout, [](GCancellable* cancellable) {
        const ThreadContext context;
        return bool(openRegistry(cancellable));
    });
}

std::optional<std::vector<CalendarEvent>> CalendarStoreEds::events(const QDateTime& from, const QDateTime& to)
{
    using Result = std::optional<std::vector<CalendarEvent>>;
    return runBounded<Result>(m_timeout, [from, to](GCancellable* cancellable) { return readEvents(from, to, cancellable); });
}

} // namespace tavrik
