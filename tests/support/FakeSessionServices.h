#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>

#include <memory>

namespace tavrik::test {

// Stand-ins for the desktop services the activity sources listen to, served on
// a private bus from this process: logind's manager and one session
// (org.freedesktop.login1), the screen saver (org.freedesktop.ScreenSaver) and
// power-profiles-daemon (net.hadess.PowerProfiles). Each change is sent the
// way the real service sends it.
class FakeSessionServices {
public:
    static constexpr const char* kSessionPath = "/org/freedesktop/login1/session/_31";

    explicit FakeSessionServices(const QString& busAddress);
    ~FakeSessionServices();

    // False when the bus could not be reached or a name was taken.
    bool isReady() const { return m_ready; }

    void prepareForSleep(bool sleeping);
    void lockSignal(); // logind asks the locker to lock
    void unlockSignal(); // ... and to unlock
    void setLockedHint(bool locked);
    // The next read of LockedHint first sends Lock, then answers with the
    // hint as it stood: a reply older than the signal before it.
    void lockDuringNextHintRead();
    void setScreenSaverActive(bool active);
    void setPowerProfile(const QString& profile);

private:
    void propertiesChanged(const QString& path, const QString& interface, const QString& property, const QVariant& value);

    QString m_connectionName;
    QDBusConnection m_bus;
    bool m_ready = false;
    struct Objects;
    std::unique_ptr<Objects> m_objects;
};

namespace detail {

class FakeLogindManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
    Q_PROPERTY(bool PreparingForSleep READ preparingForSleep)
public:
    bool preparing = false;
    bool preparingForSleep() const { return preparing; }

public slots:
    QDBusObjectPath GetSession(const QString& id);
    QDBusObjectPath GetSessionByPID(uint pid);

signals:
    void PrepareForSleep(bool start);
};

class FakeLogindSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)
public:
    bool locked = false;
    mutable bool lockOnRead = false;
    bool lockedHint() const
    {
        if (lockOnRead) {
            lockOnRead = false;
            emit const_cast<FakeLogindSession*>(this)->Lock();
        }
        return locked;
    }

signals:
    void Lock();
    void Unlock();
};

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    bool active = false;

public slots:
    bool GetActive() { return active; }

signals:
    void ActiveChanged(bool active);
};

class FakePowerProfiles : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.hadess.PowerProfiles")
    Q_PROPERTY(QString ActiveProfile READ activeProfile)
public:
    QString profile = QStringLiteral("balanced");
    QString activeProfile() const { return profile; }
};

} // namespace detail
} // namespace tavrik::test
