#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tavrik::test {

struct NotifyCall {
    QString appName;
    uint replacesID = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
};

// What a desktop's notification daemon answers, and nothing more.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    QList<NotifyCall> calls;
    uint nextID = 41;

    // Serves on `bus` as the desktop's notification daemon.
    bool registerOn(QDBusConnection& bus)
    {
        return bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots) && bus.registerService(kService);
    }

    // The signal a daemon sends when the user picks `action` of notification `id`.
    static QDBusMessage actionInvoked(uint id, const QString& action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
        signal << id << action;
        return signal;
    }

    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }
    uint Notify(const QString& appName, uint replacesID, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        calls.append({appName, replacesID, icon, summary, body, actions, hints, timeout});
        return replacesID != 0 ? replacesID : ++nextID;
    }
    void CloseNotification(uint) {}
};

} // namespace tavrik::test
