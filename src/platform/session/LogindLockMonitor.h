#pragma once

#include "platform/session/DBusFlagSource.h"

#include <QStringList>
#include <QVariantMap>

namespace tavrik {

// Whether the user's login session is locked, from logind: the session's Lock
// and Unlock signals (logind asks the screen locker to act) and its LockedHint
// property (the locker reports that it did). The session is the one named by
// XDG_SESSION_ID, else the one this process belongs to.
class LogindLockMonitor final : public DBusFlagSource {
    Q_OBJECT
public:
    explicit LogindLockMonitor(QDBusConnection bus = QDBusConnection::systemBus(), QString sessionID = defaultSessionID(),
                               QObject* parent = nullptr);

    static QString defaultSessionID();

    void start(std::function<void(bool)> changed) override;

    // The session object being watched; empty until it was found.
    QString sessionPath() const { return m_sessionPath; }

private slots:
    void onLock();
    void onUnlock();
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void watchSession(const QString& path);
    void readLockedHint();

    QString m_sessionID;
    QString m_sessionPath;
};

} // namespace tavrik
