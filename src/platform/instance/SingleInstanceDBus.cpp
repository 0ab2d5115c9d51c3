#include "platform/instance/SingleInstanceDBus.h"

#include "common/Log.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFileInfo>

namespace tavrik {

namespace {
constexpr int kCallTimeoutMs = 5000;
}

// The exported object. Only its scriptable slots are reachable over the bus.
class SingleInstanceDBus::Adaptor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tavrik.Tavrik")
public:
    explicit Adaptor(SingleInstanceDBus* owner)
        : QObject(owner)
        , m_owner(owner)
    {
    }

public Q_SLOTS:
    Q_SCRIPTABLE void Activate() { emit m_owner->activateRequested(); }
    Q_SCRIPTABLE void OpenFiles(const QStringList& paths)
    {
        const QStringList accepted = acceptableFiles(paths);
        if (!accepted.isEmpty())
            emit m_owner->openFilesRequested(accepted);
    }

private:
    SingleInstanceDBus* m_owner;
};

SingleInstanceDBus::SingleInstanceDBus(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

SingleInstanceDBus::~SingleInstanceDBus()
{
    if (m_primary) {
        m_bus.unregisterObject(kObjectPath);
        m_bus.unregisterService(kServiceName);
    }
}

SingleInstanceDBus::Claim SingleInstanceDBus::claim()
{
    if (m_primary)
        return Claim::primary;
    if (!m_bus.isConnected() || !m_bus.interface())
        return Claim::noBus;

    // The object is in place before the name is, so an early caller finds it.
    if (!m_bus.registerObject(kObjectPath, exportedObject(), QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAdaptors))
        return Claim::noBus;

    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
        kServiceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_primary = true;
        return Claim::primary;
    }
    m_bus.unregisterObject(kObjectPath);
    if (!reply.isValid()) {
        qCWarning(lcApp, "Could not claim the application's bus name: %s", qUtf8Printable(reply.error().message()));
        return Claim::noBus;
    }
    return Claim::otherRunning;
}

QObject* SingleInstanceDBus::exportedObject()
{
    if (!m_adaptor)
        m_adaptor = new Adaptor(this);
    return m_adaptor;
}

std::optional<qint64> SingleInstanceDBus::otherInstancePid() const
{
    if (m_primary || !m_bus.isConnected() || !m_bus.interface())
        return std::nullopt;
    const QDBusReply<uint> pid = m_bus.interface()->servicePid(kServiceName);
    if (!pid.isValid() || qint64(pid.value()) == QCoreApplication::applicationPid())
        return std::nullopt;
    return qint64(pid.value());
}

bool SingleInstanceDBus::activateOther(const QStringList& files) const
{
    if (!m_bus.isConnected())
        return false;
    const QStringList accepted = acceptableFiles(files);
    if (!accepted.isEmpty()) {
        QDBusMessage open = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kInterface, QStringLiteral("OpenFiles"));
        open << accepted;
        m_bus.call(open, QDBus::Block, kCallTimeoutMs);
    }
    const QDBusMessage activate = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kInterface, QStringLiteral("Activate"));
    return m_bus.call(activate, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

QStringList SingleInstanceDBus::acceptableFiles(const QStringList& paths)
{
    QStringList accepted;
    for (const QString& path : paths) {
        if (accepted.size() >= kMaxFiles)
            break;
        if (!QDir::isAbsolutePath(path))
            continue;
        const QFileInfo info(path);
        if (info.isFile())
            accepted << QDir::cleanPath(info.absoluteFilePath());
    }
    return accepted;
}

} // namespace tavrik

#include "SingleInstanceDBus.moc"
