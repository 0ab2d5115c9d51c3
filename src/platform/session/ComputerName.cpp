#include "platform/session/ComputerName.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSysInfo>

namespace tavrik {

namespace {
const QString kService = QStringLiteral("org.freedesktop.hostname1");
const QString kPath = QStringLiteral("/org/freedesktop/hostname1");
// hostnamed starts on demand; a healthy one answers well within this.
constexpr std::chrono::milliseconds kSystemBusTimeout{500};
} // namespace

QString chooseComputerName(const std::optional<QString>& prettyHostname, const QString& hostName)
{
    if (prettyHostname) {
        if (const QString pretty = prettyHostname->trimmed(); !pretty.isEmpty())
            return pretty;
    }
    if (const QString host = hostName.trimmed(); !host.isEmpty())
        return host;
    return QStringLiteral("Computer");
}

std::optional<QString> prettyHostname(const QDBusConnection& bus, std::chrono::milliseconds timeout)
{
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << kService << QStringLiteral("PrettyHostname");
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return value.toString();
}

QString computerName()
{
    return chooseComputerName(prettyHostname(QDBusConnection::systemBus(), kSystemBusTimeout), QSysInfo::machineHostName());
}

} // namespace tavrik
