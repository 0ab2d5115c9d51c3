#include "platform/mdns/ServiceAdvertiser.h"

namespace tavrik {

namespace {

class AvahiAdvertiser final : public ServiceAdvertiser {
public:
    void publish(const QString&, const QString&, quint16) override {}
    void withdraw() override {}
};

} // namespace

std::unique_ptr<ServiceAdvertiser> makeAvahiAdvertiser()
{
    return std::make_unique<AvahiAdvertiser>();
}

} // namespace tavrik
