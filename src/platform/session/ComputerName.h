#pragma once

#include <QString>

#include <chrono>
#include <optional>

class QDBusConnection;

namespace tavrik {

// The name this computer goes by for the user ("Ada's Laptop"): how the
// sharing service lists a linked computer, and how a paired phone names it.

// The choice over the two answers: the pretty host name when it is not
// blank, else the host name, else "Computer"; each trimmed.
QString chooseComputerName(const std::optional<QString>& prettyHostname, const QString& hostName);

// systemd-hostnamed's PrettyHostname (org.freedesktop.hostname1) on `bus`;
// nothing when the bus or the service is missing, on an error, or after
// `timeout`. Blocking; any thread.
std::optional<QString> prettyHostname(const QDBusConnection& bus, std::chrono::milliseconds timeout);

// The pretty host name from the system bus (bounded by a short timeout),
// else QSysInfo::machineHostName(), else "Computer". Blocking; any thread.
QString computerName();

} // namespace tavrik
