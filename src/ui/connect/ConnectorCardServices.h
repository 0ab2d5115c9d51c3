#pragma once

#include "common/Cancellation.h"
#include "common/Clock.h"
#include "connectors/ConnectorClient.h"

#include <QString>

#include <functional>
#include <optional>
#include <set>

namespace tavrik {

// What the connected apps card and its sheet reach the connector client
// through. Every hook but the clock may wait on the keyring (an unlock
// prompt) or the network, so the card and the sheet call them off the main
// thread. An unset read answers nothing; an unset test or save hides
// "Connect" and "Edit", an unset remove hides "Disconnect".
struct ConnectorCardServices {
    std::function<std::set<ConnectorKind>()> connectedKinds;
    std::function<std::optional<ConnectorClient::Values>(ConnectorKind)> storedValues;
    std::function<std::set<QString>(ConnectorKind)> allowedHosts;
    // The confirmation sentence, or throws (a UserFacingError's sentence is
    // shown, else what()). Gives up once the cancellation is cancelled.
    std::function<QString(ConnectorKind, const ConnectorClient::Values&, const Cancellation&)> test;
    // Replaces the kind's settings; throws KeychainKey::Failure.
    std::function<void(const ConnectorClient::Values&, ConnectorKind)> save;
    std::function<void(ConnectorKind)> remove;
    Clock* clock = &Clock::system();
    // Runs hook work off the main thread; the shared pool when empty (tests
    // hold the work and run it when they choose).
    std::function<void(std::function<void()>)> background;
};

} // namespace tavrik
