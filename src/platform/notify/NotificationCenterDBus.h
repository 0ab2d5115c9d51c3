#pragma once

#include "platform/notify/NotificationCenter.h"

#include <QDBusConnection>
#include <QHash>
#include <QStringList>

#include <deque>
#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;

namespace tavrik {

// Notifications through the freedesktop notification server on the session
// bus (org.freedesktop.Notifications).
//
// One post, traced: add() queues the request; requests go out one at a time,
// so a second post with the same identifier always knows the server id of the
// first and replaces it (Notify's replaces_id). Before the first Notify to a
// server we ask for its capabilities, to learn whether it renders body markup
// (then the body is escaped, so captured text can never inject markup or
// links). The Notify reply gives the server id, which we keep with what we
// posted and with the unique bus name of the server that answered.
//
// Answers: ActionInvoked is a broadcast signal anyone on the bus can emit. We
// accept it only when its sender is the unique name that issued that id and
// still owns org.freedesktop.Notifications, only for ids we posted, and only
// for an action the posted category offers (or the click, "default"). The
// identifier, category and user info of the response come from our own
// record, never from the signal. When the server goes away or is replaced,
// every id it issued is forgotten.
class NotificationCenterDBus final : public NotificationCenter {
    Q_OBJECT
public:
    static constexpr QLatin1StringView kService{"org.freedesktop.Notifications"};
    static constexpr QLatin1StringView kPath{"/org/freedesktop/Notifications"};
    static constexpr QLatin1StringView kInterface{"org.freedesktop.Notifications"};
    static constexpr QLatin1StringView kBodyMarkup{"body-markup"};

    struct Identity {
        QString appName = QStringLiteral("Tavrik");
        QString desktopEntry = QStringLiteral("com.tavrik.Tavrik");
        QString soundName = QStringLiteral("message-new-instant");
    };

    NotificationCenterDBus(QDBusConnection bus, Identity identity, QObject* parent = nullptr);
    // The session bus by default.
    explicit NotificationCenterDBus(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~NotificationCenterDBus() override;

    void setCategories(const QList<NotificationCategory>& categories) override;
    void isAvailable(std::function<void(bool available)> answer) override;
    void add(const NotificationRequest& request) override;

    // The server id of the identifier's notification on screen; 0 when none.
    quint32 serverID(const QString& identifier) const { return m_serverIDs.value(identifier, 0); }

    // The flat list of Notify's `actions` argument for a category.
    QStringList actionList(const std::optional<QString>& category) const;
    // Body text made safe for a server that renders markup.
    static QString escapeMarkup(const QString& text);

private Q_SLOTS:
    // QtDBus delivers signals only to string-named slots.
    void onActionInvoked(uint id, const QString& action, const QDBusMessage& message);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage& message);

private:
    struct Posted {
        NotificationRequest request;
        QString server; // unique bus name that issued the id
    };

    void pump();
    void sendNotify(const NotificationRequest& request);
    void finishCurrent();
    void ownerChanged(const QString& newOwner);
    bool isFromServer(const Posted& posted, const QDBusMessage& message) const;
    void forget(quint32 id);

    QDBusConnection m_bus;
    Identity m_identity;
    QDBusServiceWatcher* m_watcher = nullptr;
    QHash<QString, QList<NotificationAction>> m_categories;

    QString m_owner; // current owner of kService; empty while unknown or none
    std::optional<QStringList> m_capabilities; // of the current owner
    std::deque<NotificationRequest> m_queue;
    bool m_sending = false;

    QHash<quint32, Posted> m_posted;
    QHash<QString, quint32> m_serverIDs;
};

} // namespace tavrik
