#pragma once

// A stand-in for the desktop's ScreenCast portal on a private bus: it answers
// CreateSession, SelectSources, Start and OpenPipeWireRemote the way the real
// portal does (a request handle at once, the answer later as the request's
// Response signal), with the answers a test scripts, and records what it was
// asked.

#include "platform/PrivateBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSemaphore>
#include <QThread>

#include <fcntl.h>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace fakeportal {

struct Pair {
    int a = 0;
    int b = 0;
};

struct Stream {
    uint node = 0;
    QVariantMap properties;
};

inline QDBusArgument& operator<<(QDBusArgument& out, const Pair& pair)
{
    out.beginStructure();
    out << pair.a << pair.b;
    out.endStructure();
    return out;
}
inline const QDBusArgument& operator>>(const QDBusArgument& in, Pair& pair)
{
    in.beginStructure();
    in >> pair.a >> pair.b;
    in.endStructure();
    return in;
}
inline QDBusArgument& operator<<(QDBusArgument& out, const Stream& stream)
{
    out.beginStructure();
    out << stream.node << stream.properties;
    out.endStructure();
    return out;
}
inline const QDBusArgument& operator>>(const QDBusArgument& in, Stream& stream)
{
    in.beginStructure();
    in >> stream.node >> stream.properties;
    in.endStructure();
    return in;
}

} // namespace fakeportal

Q_DECLARE_METATYPE(fakeportal::Pair)
Q_DECLARE_METATYPE(fakeportal::Stream)

namespace fakeportal {

inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// What the portal answers. Codes: 0 granted, 1 cancelled, 2 other.
struct Script {
    uint version = 4;
    uint cursorModes = 3; // hidden | embedded
    uint selectCode = 0;
    uint startCode = 0;
    bool answerStart = true; // false: the dialog stays up
    QString issuedToken = QStringLiteral("token-1");
    struct Monitor {
        QPoint position;
        QSize size;
    };
    std::vector<Monitor> monitors{{QPoint(0, 0), QSize(1280, 720)}};
};

class Portal : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        const QList<QVariant> arguments = message.arguments();
        std::lock_guard lock(mutex);
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("Get")) {
            const QString name = arguments.value(1).toString();
            const uint value = name == QLatin1String("version") ? script.version
                : name == QLatin1String("AvailableSourceTypes") ? 1u
                : name == QLatin1String("AvailableCursorModes") ? script.cursorModes
                                                                : 0u;
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.portal.Session") && member == QLatin1String("Close")) {
            closedSessions.append(message.path());
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.portal.Request") && member == QLatin1String("Close")) {
            closedRequests.append(message.path());
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() != QLatin1String("org.freedesktop.portal.ScreenCast"))
            return false;
        if (member == QLatin1String("OpenPipeWireRemote")) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fd))));
            ::close(fd);
            ++remotesOpened;
            return true;
        }
        const QVariantMap options = qdbus_cast<QVariantMap>(arguments.constLast());
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                   .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));

        uint code = 0;
        QVariantMap results;
        if (member == QLatin1String("CreateSession")) {
            results.insert(QStringLiteral("session_handle"),
                           QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                               .arg(sender, options.value(QStringLiteral("session_handle_token")).toString()));
            lastSession = results.value(QStringLiteral("session_handle")).toString();
            ++sessionsCreated;
        } else if (member == QLatin1String("SelectSources")) {
            selected = options;
            code = script.selectCode;
        } else if (member == QLatin1String("Start")) {
            ++starts;
            if (!script.answerStart)
                return true;
            code = script.startCode;
            if (code == 0) {
                QList<Stream> streams;
                uint node = nextNode;
                for (const Script::Monitor& monitor : script.monitors) {
                    Stream stream;
                    stream.node = node++;
                    stream.properties.insert(QStringLiteral("position"),
                                             QVariant::fromValue(Pair{monitor.position.x(), monitor.position.y()}));
                    stream.properties.insert(QStringLiteral("size"),
                                             QVariant::fromValue(Pair{monitor.size.width(), monitor.size.height()}));
                    stream.properties.insert(QStringLiteral("source_type"), 1u);
                    streams.append(stream);
                }
                nextNode = node + 10; // a new session gets new nodes
                results.insert(QStringLiteral("streams"), QVariant::fromValue(streams));
                if (!script.issuedToken.isEmpty() && script.version >= 4)
                    results.insert(QStringLiteral("restore_token"), script.issuedToken);
            }
        } else {
            return false;
        }
        QDBusMessage response =
            QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << code << results;
        connection.send(response);
        return true;
    }

    // From the portal's side: the desktop ends the session.
    void closeSession(const QDBusConnection& connection, const QString& session)
    {
        connection.send(QDBusMessage::createSignal(session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed")));
    }

    std::mutex mutex; // guards everything below
    Script script;
    QVariantMap selected; // the last SelectSources options
    QStringList closedSessions;
    QStringList closedRequests;
    QString lastSession;
    int sessionsCreated = 0;
    int starts = 0;
    int remotesOpened = 0;
    uint nextNode = 40;
};

// The portal on its own thread and connection, under the portal's bus name.
class Service : public QThread {
public:
    Service(QString address, Portal& portal)
        : m_address(std::move(address))
        , m_portal(portal)
    {
        static const bool registered = [] {
            qDBusRegisterMetaType<Pair>();
            qDBusRegisterMetaType<Stream>();
            qDBusRegisterMetaType<QList<Stream>>();
            return true;
        }();
        Q_UNUSED(registered);
        portal.moveToThread(this);
    }
    ~Service() override
    {
        quit();
        wait();
    }
    bool startAndRegister()
    {
        start();
        return m_ready.tryAcquire(1, 10'000) && m_registered;
    }
    // Sends the session's Closed signal from the portal's connection.
    void closeSession(const QString& session)
    {
        QMetaObject::invokeMethod(
            &m_portal, [this, session] { m_portal.closeSession(QDBusConnection(QStringLiteral("fake-portal")), session); },
            Qt::QueuedConnection);
    }

protected:
    void run() override
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("fake-portal"));
        m_registered = bus.registerVirtualObject(kPortalPath, &m_portal, QDBusConnection::SubPath)
            && bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
        m_ready.release();
        exec();
        bus.unregisterObject(kPortalPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

private:
    QString m_address;
    Portal& m_portal;
    QSemaphore m_ready;
    bool m_registered = false;
};

} // namespace fakeportal
