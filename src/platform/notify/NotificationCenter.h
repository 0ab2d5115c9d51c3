#pragma once

#include <QLatin1StringView>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tavrik {

struct NotificationAction {
    QString identifier;
    QString title;

    bool operator==(const NotificationAction&) const = default;
};

// A kind of notification and the buttons it offers.
struct NotificationCategory {
    QString identifier;
    QList<NotificationAction> actions;

    bool operator==(const NotificationCategory&) const = default;
};

struct NotificationRequest {
    QString identifier; // a later request with the same identifier replaces this one
    QString title;
    QString body;
    std::optional<QString> category;
    QMap<QString, QString> userInfo;

    bool operator==(const NotificationRequest&) const = default;
};

// The user's answer to a notification we posted. Everything but the action
// comes from what we posted, never from the notification server.
struct NotificationResponse {
    QString identifier;
    std::optional<QString> category;
    QString action; // kDefaultAction for a click on the notification itself
    QMap<QString, QString> userInfo;

    bool operator==(const NotificationResponse&) const = default;
};

// The desktop's notification service, as the application's notifier uses it.
// Implementations: NotificationCenterDBus (freedesktop Notifications) and
// NotificationCenterFake (unit tests). Main thread only; answers arrive on the
// main thread.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1StringView kDefaultAction{"default"};

    using QObject::QObject;
    ~NotificationCenter() override = default;

    // Replaces the whole set of categories.
    virtual void setCategories(const QList<NotificationCategory>& categories) = 0;
    // Whether a notification service answers now.
    virtual void isAvailable(std::function<void(bool available)> answer) = 0;
    // Shows the request at once; failures are dropped silently.
    virtual void add(const NotificationRequest& request) = 0;

signals:
    void responseReceived(const tavrik::NotificationResponse& response);
};

} // namespace tavrik
