#pragma once

#include "platform/notify/NotificationCenter.h"

#include <QList>

namespace tavrik {

// A notification centre for unit tests: records what was asked of it and
// answers availability as the test says.
class NotificationCenterFake final : public NotificationCenter {
    Q_OBJECT
public:
    using NotificationCenter::NotificationCenter;

    bool available = true;
    QList<NotificationCategory> categories;
    QList<NotificationRequest> requests; // in order of add()
    int categoryRegistrations = 0;
    int availabilityQueries = 0;

    void setCategories(const QList<NotificationCategory>& list) override;
    void isAvailable(std::function<void(bool available)> answer) override;
    void add(const NotificationRequest& request) override;

    // As if the user answered.
    void respond(const NotificationResponse& response) { emit responseReceived(response); }
};

} // namespace tavrik
