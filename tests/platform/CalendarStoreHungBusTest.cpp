// A session bus that takes the connection and then never answers, not even the
// Hello of the handshake: GLib waits for that reply without looking at the
// cancel, so the calendar's calls must give up on their own. Its own program,
// because GLib keeps the stuck connection as the process's session bus.
#include "platform/calendar/CalendarStoreEds.h"

#include "platform/HungSessionBus.h"

#include <gtest/gtest.h>

using namespace tavrik;
using namespace std::chrono_literals;

using CalendarStoreOnHungBus = HungSessionBusTest;

TEST_F(CalendarStoreOnHungBus, CallsGiveUpAndDoNotPileUp)
{
    CalendarStoreEds store(200ms);
    const QDateTime from = QDateTime::currentDateTimeUtc();
    EXPECT_FALSE(store.isAvailable());
    // The first call's thread is still stuck: this one fails without starting another.
    EXPECT_FALSE(store.events(from, from.addDays(1)).has_value());
}
