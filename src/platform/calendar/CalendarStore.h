#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace tavrik {

// One participant of a calendar event as the calendar lists it.
struct CalendarAttendee {
    enum class Status { unknown, pending, accepted, declined, tentative, delegated };

    QString name; // the display name, empty when the calendar gives none
    QString address; // the calendar address as written ("mailto:ann@example.com"), may be empty
    Status status = Status::unknown;
    // The address is one of the user's own: the calendar's address or a mail identity's.
    bool isCurrentUser = false;

    bool operator==(const CalendarAttendee&) const = default;
};

// One occurrence of a calendar event: a recurring event gives one per
// occurrence, all with the same identifier.
struct CalendarEvent {
    QString identifier; // stable for the event across reads and occurrences
    QString title; // empty when the event has none
    QDateTime start; // UTC
    QDateTime end; // UTC
    bool allDay = false;
    QString calendarTitle; // the name the user gave the calendar
    std::vector<CalendarAttendee> attendees; // in the event's order

    bool operator==(const CalendarEvent&) const = default;
};

// The user's desktop calendars. Implementations: CalendarStoreEds (Evolution
// Data Server) and CalendarStoreFake (unit tests).
//
// Blocking: call from a background thread, never the main thread. Every call
// returns in bounded time, any thread.
class CalendarStore {
public:
    virtual ~CalendarStore() = default;

    // Whether the calendar service answers.
    virtual bool isAvailable() = 0;
    // The occurrences of events in the enabled calendars that overlap
    // [from, to), in no particular order. None when the calendars could not
    // be read at all; a single calendar that fails is left out.
    virtual std::optional<std::vector<CalendarEvent>> events(const QDateTime& from, const QDateTime& to) = 0;
};

} // namespace tavrik
