#include "platform/calendar/CalendarStoreEds.h"

#include "common/Log.h"
#include "platform/GLibHandles.h"
#include "platform/calendar/EdsCall.h"

// GLib uses "signals" as a member name; Qt defines it as a keyword.
#undef signals
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>
#define signals Q_SIGNALS

#include <QStringList>

namespace tavrik {
namespace {

using eds::openRegistry;
using eds::ThreadContext;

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

// None when the calendar factory did not open it.
glib::Object<EClient> openCalendar(ESource* source, GCancellable* cancellable)
{
    GError* rawError = nullptr;
    // -1: read what the calendar has now, without waiting for a remote one to go online.
    glib::Object<EClient> client(e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, guint32(-1), cancellable, &rawError));
    const glib::Error error(rawError);
    if (!client)
        qCWarning(lcApp, "Calendar could not be opened: %s", error ? error->message : "no reason given");
    return client;
}

// False when the calendar could not be opened.
bool readCalendar(ESource* source, CalendarRead& read, GCancellable* cancellable)
{
    read.sourceUid = QString::fromUtf8(e_source_get_uid(source));
    const glib::Text title(e_source_dup_display_name(source));
    read.title = QString::fromUtf8(title.get());

    const glib::Object<EClient> client = openCalendar(source, cancellable);
    if (!client)
        return false;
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
    return eds::runBounded<bool>(m_timeout, [](GCancellable* cancellable, const eds::KeepChange&) {
        const ThreadContext context;
        const glib::Object<ESourceRegistry> registry = openRegistry(cancellable);
        if (!registry)
            return false;
        // The registry answers from a process of its own; a calendar answers
        // only once the calendar factory opens it, and a user with none to
        // open has nothing to connect.
        const glib::ObjectList calendars(e_source_registry_list_enabled(registry.get(), E_SOURCE_EXTENSION_CALENDAR));
        for (GList* item = calendars.get(); item && !g_cancellable_is_cancelled(cancellable); item = item->next) {
            if (openCalendar(E_SOURCE(item->data), cancellable))
                return true;
        }
        return false;
    });
}

std::optional<std::vector<CalendarEvent>> CalendarStoreEds::events(const QDateTime& from, const QDateTime& to)
{
    using Result = std::optional<std::vector<CalendarEvent>>;
    return eds::runBounded<Result>(
        m_timeout, [from, to](GCancellable* cancellable, const eds::KeepChange&) { return readEvents(from, to, cancellable); });
}

} // namespace tavrik
