#include "platform/session/LogindLockMonitor.h"

#include "common/Log.h"

#include <QDBusObjectPath>

#include <unistd.h>

namespace tavrik {

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
} // namespace

LogindLockMonitor::LogindLockMonitor(QDBusConnection bus, QString sessionID, QObject* parent)
    : DBusFlagSource(std::move(bus), parent)
    , m_sessionID(std::move(sessionID))
{
}

QString LogindLockMonitor::defaultSessionID()
{
    return qEnvironmentVariable("XDG_SESSION_ID");
}

void LogindLockMonitor::start(std::function<void(bool)> changed)
{
    if (started())
        return;
    setHandler(std::move(changed));
    auto found = [this](const QVariantList& args) {
        if (args.isEmpty())
            return;
        watchSession(args.first().value<QDBusObjectPath>().path());
    };
    if (!m_sessionID.isEmpty())
        call(kService, kManagerPath, kManager, QStringLiteral("GetSession"), {m_sessionID}, found);
    else
        call(kService, kManagerPath, kManager, QStringLiteral("GetSessionByPID"), {quint32(::getpid())}, found);
}

void LogindLockMonitor::watchSession(const QString& path)
{
    if (path.isEmpty() || !m_sessionPath.isEmpty())
        return;
    m_sessionPath = path;
    bool ok = m_bus.connect(kService, path, kSession, QStringLiteral("Lock"), this, SLOT(onLock()));
    ok = m_bus.connect(kService, path, kSession, QStringLiteral("Unlock"), this, SLOT(onUnlock())) && ok;
    ok = m_bus.connect(kService, path, kProperties, QStringLiteral("PropertiesChanged"), this,
                       SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)))
        && ok;
    if (!ok)
        qCInfo(lcCapture, "Screen lock notifications unavailable: %s", qUtf8Printable(m_bus.lastError().message()));
    readLockedHint();
}

void LogindLockMonitor::readLockedHint()
{
    readProperty(kService, m_sessionPath, kSession, QStringLiteral("LockedHint"),
                 [this, sentAt = signalCount()](const QVariant& v) { applyRead(sentAt, v.toBool()); });
}

void LogindLockMonitor::onLock()
{
    signalled(true);
}

void LogindLockMonitor::onUnlock()
{
    signalled(false);
}

void LogindLockMonitor::onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    if (interface != kSession)
        return;
    if (const auto it = changed.constFind(QStringLiteral("LockedHint")); it != changed.constEnd())
        signalled(it->toBool());
    else if (invalidated.contains(QStringLiteral("LockedHint")))
        readLockedHint();
}

} // namespace tavrik
