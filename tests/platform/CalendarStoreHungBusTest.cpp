// A session bus that takes the connection and then never answers, not even the
// Hello of the handshake: GLib waits for that reply without looking at the
// cancel, so the calendar's calls must give up on their own. Its own program,
// because GLib keeps the stuck connection as the process's session bus.
#include "platform/calendar/CalendarStoreEds.h"

#include "platform/PrivateBus.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrik;
using namespace std::chrono_literals;

TEST(CalendarStoreOnHungBus, CallsGiveUpAndDoNotPileUp)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not available (Debian package dbus)";
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    PrivateBus bus;
    ASSERT_TRUE(bus.start(temp.path(), false));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());

    CalendarStoreEds store(200ms);
    const QDateTime from = QDateTime::currentDateTimeUtc();
    EXPECT_FALSE(store.isAvailable());
    // The first call's thread is still stuck: this one fails without starting another.
    EXPECT_FALSE(store.events(from, from.addDays(1)).has_value());
}
