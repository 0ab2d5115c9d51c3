#include "phone/SyncServer.h"

#include "platform/mdns/ServiceAdvertiser.h"

namespace tavrik {

struct SyncServer::Impl {
    Config config;
    EventHandler onEvent;
};

SyncServer::SyncServer(Config config)
    : d(std::make_unique<Impl>())
{
    d->config = std::move(config);
}

SyncServer::~SyncServer() = default;

void SyncServer::setOnEvent(EventHandler handler)
{
    d->onEvent = std::move(handler);
}

bool SyncServer::start()
{
    return false;
}

void SyncServer::stop() {}

quint16 SyncServer::port() const
{
    return 0;
}

void SyncServer::setInvite(std::optional<sync::PairingInvite>) {}
void SyncServer::setPhones(QSet<QString>) {}

} // namespace tavrik
