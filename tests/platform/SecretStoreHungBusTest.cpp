// A session bus that takes the connection and then never answers, not even the Hello
// of the handshake. GLib waits for that reply without looking at the cancel, so this
// proves the store's last resort: the call is given up altogether. Its own program,
// because GLib keeps the stuck connection as the process's session bus.
#include "platform/secrets/SecretStoreLibsecret.h"

#include "platform/HungSessionBus.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <chrono>

using namespace tavrik;
using namespace std::chrono_literals;

using SecretStoreOnHungBus = HungSessionBusTest;

TEST_F(SecretStoreOnHungBus, CallsReturnNoServiceInBoundedTime)
{
    SecretStoreLibsecret store(200ms);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(store.read(QStringLiteral("database-key")).status, SecretStatus::unavailable(SecretStoreLibsecret::kTimedOut));
    EXPECT_EQ(store.add(QStringLiteral("database-key"), QStringLiteral("Tavrik database-key"), SecureBytes(32)),
              SecretStatus::unavailable(SecretStoreLibsecret::kTimedOut));
    // Each call: the timeout, then as long again for a cancel that is not honoured.
    EXPECT_LT(clock.elapsed(), 5'000);
}
