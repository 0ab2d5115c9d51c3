#include "common/Log.h"
#include "platform/mdns/ServiceAdvertiser.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include <QByteArray>

#include <optional>
#include <string>

namespace tavrik {

namespace {

// Avahi's client with its own event thread (the threaded poll). Avahi calls
// the callbacks on that thread with the poll's lock held; our own calls take
// the same lock, so the fields below are only ever touched under it.
//
// The client is made with AVAHI_CLIENT_NO_FAIL: when avahi-daemon is not
// running it waits for it, and when the daemon goes away and comes back the
// client reconnects; each time it reaches the running state the service is
// registered anew.
class AvahiAdvertiser final : public ServiceAdvertiser {
public:
    AvahiAdvertiser() = default;
    ~AvahiAdvertiser() override;
    AvahiAdvertiser(const AvahiAdvertiser&) = delete;
    AvahiAdvertiser& operator=(const AvahiAdvertiser&) = delete;

    void publish(const QString& name, const QString& type, quint16 port) override;
    void withdraw() override;

private:
    struct Service {
        std::string name; // may become an alternative name after a collision
        std::string type;
        quint16 port = 0;
    };

    static void onClientState(AvahiClient* client, AvahiClientState state, void* self);
    static void onGroupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self);

    void makeClient();
    void registerService(AvahiClient* client);
    void dropGroup();
    void reportAbsent();

    AvahiThreadedPoll* m_poll = nullptr;
    AvahiClient* m_client = nullptr;
    AvahiEntryGroup* m_group = nullptr;
    std::optional<Service> m_service;
    bool m_running = false;
    bool m_reportedAbsent = false;
};

AvahiAdvertiser::~AvahiAdvertiser()
{
    if (!m_poll)
        return;
    avahi_threaded_poll_stop(m_poll);
    if (m_client)
        avahi_client_free(m_client); // frees its entry groups
    avahi_threaded_poll_free(m_poll);
}

void AvahiAdvertiser::publish(const QString& name, const QString& type, quint16 port)
{
    Service service{name.toStdString(), type.toStdString(), port};
    if (!m_poll) {
        m_poll = avahi_threaded_poll_new();
        if (!m_poll) {
            reportAbsent();
            return;
        }
        m_service = std::move(service);
        makeClient();
        if (avahi_threaded_poll_start(m_poll) < 0)
            reportAbsent();
        return;
    }
    avahi_threaded_poll_lock(m_poll);
    m_service = std::move(service);
    if (m_group)
        avahi_entry_group_reset(m_group);
    if (m_client && m_running)
        registerService(m_client);
    avahi_threaded_poll_unlock(m_poll);
}

void AvahiAdvertiser::withdraw()
{
    if (!m_poll)
        return;
    avahi_threaded_poll_lock(m_poll);
    m_service.reset();
    if (m_group)
        avahi_entry_group_reset(m_group);
    avahi_threaded_poll_unlock(m_poll);
}

void AvahiAdvertiser::makeClient()
{
    int error = 0;
    // The state callback may run inside this call, before m_client is set;
    // it works on the client it is given.
    m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), AVAHI_CLIENT_NO_FAIL, &AvahiAdvertiser::onClientState, this, &error);
    if (!m_client)
        reportAbsent();
}

void AvahiAdvertiser::onClientState(AvahiClient* client, AvahiClientState state, void* self)
{
    auto* advertiser = static_cast<AvahiAdvertiser*>(self);
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        advertiser->m_running = true;
        advertiser->registerService(client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The host name changes: our records go and come back with it.
        advertiser->m_running = false;
        if (advertiser->m_group)
            avahi_entry_group_reset(advertiser->m_group);
        break;
    case AVAHI_CLIENT_CONNECTING:
        // No daemon (yet, or any more): a group of an earlier connection is
        // gone with it, and a new one is made once it is back.
        advertiser->m_running = false;
        advertiser->dropGroup();
        advertiser->reportAbsent();
        break;
    case AVAHI_CLIENT_FAILURE:
        advertiser->m_running = false;
        advertiser->dropGroup();
        if (avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) {
            avahi_client_free(client);
            advertiser->m_client = nullptr;
            advertiser->makeClient();
        } else {
            advertiser->reportAbsent();
        }
        break;
    }
}

void AvahiAdvertiser::onGroupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self)
{
    auto* advertiser = static_cast<AvahiAdvertiser*>(self);
    if (state == AVAHI_ENTRY_GROUP_COLLISION && advertiser->m_service) {
        // Another host holds the name: take Avahi's next free form of it.
        char* other = avahi_alternative_service_name(advertiser->m_service->name.c_str());
        advertiser->m_service->name = other;
        avahi_free(other);
        avahi_entry_group_reset(group);
        advertiser->registerService(avahi_entry_group_get_client(group));
    } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
        advertiser->reportAbsent();
    }
}

void AvahiAdvertiser::registerService(AvahiClient* client)
{
    if (!m_service)
        return;
    if (!m_group) {
        m_group = avahi_entry_group_new(client, &AvahiAdvertiser::onGroupState, this);
        if (!m_group) {
            reportAbsent();
            return;
        }
    }
    if (!avahi_entry_group_is_empty(m_group))
        return;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int rc =
            avahi_entry_group_add_service(m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), m_service->name.c_str(),
                                          m_service->type.c_str(), nullptr, nullptr, m_service->port, nullptr);
        if (rc == AVAHI_ERR_COLLISION) {
            char* other = avahi_alternative_service_name(m_service->name.c_str());
            m_service->name = other;
            avahi_free(other);
            continue;
        }
        if (rc < 0 || avahi_entry_group_commit(m_group) < 0) {
            avahi_entry_group_reset(m_group);
            reportAbsent();
        }
        return;
    }
}

void AvahiAdvertiser::dropGroup()
{
    if (m_group) {
        avahi_entry_group_free(m_group);
        m_group = nullptr;
    }
}

void AvahiAdvertiser::reportAbsent()
{
    if (m_reportedAbsent)
        return;
    m_reportedAbsent = true;
    qCWarning(lcApp, "Phone sync: not advertised");
}

} // namespace

std::unique_ptr<ServiceAdvertiser> makeAvahiAdvertiser()
{
    return std::make_unique<AvahiAdvertiser>();
}

} // namespace tavrik
