#include "platform/session/LogindSleepMonitor.h"

#include "common/Log.h"

namespace tavrik {

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

LogindSleepMonitor::LogindSleepMonitor(QDBusConnection bus, QObject* parent)
    : DBusFlagSource(std::move(bus), parent)
{
}

void LogindSleepMonitor::start(std::function<void(bool)> changed)
{
    if (started())
        return;
    setHandler(std::move(changed));
    if (!m_bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool))))
        qCInfo(lcCapture, "Sleep notifications unavailable: %s", qUtf8Printable(m_bus.lastError().message()));
    // Started while a suspend is under way.
    readProperty(kService, kPath, kManager, QStringLiteral("PreparingForSleep"),
                 [this, sentAt = signalCount()](const QVariant& v) { applyRead(sentAt, v.toBool()); });
}

void LogindSleepMonitor::onPrepareForSleep(bool sleeping)
{
    signalled(sleeping);
}

} // namespace tavrik
