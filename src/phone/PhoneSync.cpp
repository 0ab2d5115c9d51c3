#include "phone/PhoneSync.h"

namespace tavrik {

PhoneSync::PhoneSync(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

PhoneSync::~PhoneSync() = default;

void PhoneSync::setDatabase(std::shared_ptr<Database> database)
{
    m_database = std::move(database);
}

void PhoneSync::setCipher(std::optional<SegmentCipher> cipher)
{
    m_cipher = std::move(cipher);
}

void PhoneSync::setMeetingsFolder(const QString& folder)
{
    m_meetingsFolder = folder;
}

void PhoneSync::start() {}
void PhoneSync::makeInvite() {}
void PhoneSync::cancelInvite() {}
void PhoneSync::remove(const Phone&) {}
void PhoneSync::handle(const SyncEvent&) {}
void PhoneSync::stopServer() {}

} // namespace tavrik
