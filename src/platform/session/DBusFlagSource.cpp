#include "platform/session/DBusFlagSource.h"

#include "common/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace tavrik {

DBusFlagSource::DBusFlagSource(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

void DBusFlagSource::setValue(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    if (m_changed)
        m_changed(value);
}

void DBusFlagSource::signalled(bool value)
{
    ++m_signals;
    setValue(value);
}

void DBusFlagSource::applyRead(std::uint64_t sentAt, bool value)
{
    if (sentAt == m_signals)
        setValue(value);
}

void DBusFlagSource::call(const QString& service, const QString& path, const QString& interface, const QString& method,
                          const QVariantList& arguments, std::function<void(const QVariantList&)> done)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            qCDebug(lcCapture, "D-Bus call failed: %s", qUtf8Printable(reply.errorName()));
            return;
        }
        done(reply.arguments());
    });
}

void DBusFlagSource::readProperty(const QString& service, const QString& path, const QString& interface, const QString& property,
                                  std::function<void(const QVariant&)> done)
{
    call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, property},
         [done = std::move(done)](const QVariantList& args) {
             if (args.isEmpty())
                 return;
             done(args.first().value<QDBusVariant>().variant());
         });
}

} // namespace tavrik
