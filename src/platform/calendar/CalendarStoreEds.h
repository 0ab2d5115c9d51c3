#pragma once

#include "platform/calendar/CalendarStore.h"

#include <chrono>

namespace tavrik {

// The desktop's calendars through Evolution Data Server (the calendars GNOME
// Calendar, Evolution and the online accounts share): its source registry on
// the session bus lists them, and its calendar factory reads each one.
//
// A read: the registry's enabled calendar sources; for each, a client that
// expands recurrences over the range (in the system time zone for floating
// times) and yields every occurrence. The user's own addresses are the
// calendar's address (what its backend reports, such as a CalDAV account's
// or a local calendar's e-mail) and the addresses and aliases of every
// enabled mail identity; an attendee with one of them is the current user.
//
// EDS's calls block and its first connection to a bus that never answers
// ignores cancellation, so each call runs on a thread of its own. The caller
// waits up to the timeout, then cancels and leaves that thread behind; while
// such a thread is still stuck, later calls fail at once instead of piling up
// more of them. Nothing is cached between calls.
class CalendarStoreEds final : public CalendarStore {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{5'000};

    explicit CalendarStoreEds(std::chrono::milliseconds timeout = kDefaultTimeout);

    bool isAvailable() override;
    std::optional<std::vector<CalendarEvent>> events(const QDateTime& from, const QDateTime& to) override;

private:
    std::chrono::milliseconds m_timeout;
};

} // namespace tavrik
