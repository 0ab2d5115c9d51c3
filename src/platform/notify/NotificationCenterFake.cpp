#include "platform/notify/NotificationCenterFake.h"

namespace tavrik {

void NotificationCenterFake::setCategories(const QList<NotificationCategory>& list)
{
    categories = list;
    ++categoryRegistrations;
}

void NotificationCenterFake::isAvailable(std::function<void(bool available)> answer)
{
    ++availabilityQueries;
    answer(available);
}

void NotificationCenterFake::add(const NotificationRequest& request)
{
    requests.append(request);
}

} // namespace tavrik
