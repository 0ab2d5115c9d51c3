#pragma once

#include <QString>

#include <memory>

namespace tavrik {

// Announces one service on the local network (DNS-SD over multicast DNS) so a
// phone finds it without typing an address. When the desktop's announcer is
// not running the service is published as soon as it appears; withdrawing, or
// dropping the advertiser, takes the announcement back.
// Any thread; the calls of one advertiser do not overlap.
class ServiceAdvertiser {
public:
    virtual ~ServiceAdvertiser() = default;
    // `type` like "_tavrik-sync._tcp", in the default domain, no TXT record.
    virtual void publish(const QString& name, const QString& type, quint16 port) = 0;
    virtual void withdraw() = 0;
};

// Avahi's client on the system bus (avahi-daemon).
std::unique_ptr<ServiceAdvertiser> makeAvahiAdvertiser();

} // namespace tavrik
