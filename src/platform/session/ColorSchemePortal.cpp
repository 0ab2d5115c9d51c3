#include "platform/session/ColorSchemePortal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>

namespace tavrik {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
constexpr int kCallTimeoutMs = 1000;

} // namespace

ColorSchemePortal::ColorSchemePortal(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected()) {
        m_cached = std::nullopt;
        return;
    }
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QDBusMessage)));
    // Asked without waiting: a blocking call here stalls start-up, and the
    // answer arrives like a change.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kNamespace << kKey;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        // A signal that came first is newer than this answer.
        if (m_cached)
            return;
        const std::optional<bool> answer = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            ? fromValue(reply.arguments().constFirst())
            : std::nullopt;
        m_cached = answer;
        if (answer && m_changed)
            m_changed();
    });
}

std::optional<bool> ColorSchemePortal::fromValue(const QVariant& value)
{
    // The portal wraps the value once more in older versions.
    QVariant inner = value;
    while (inner.canConvert<QDBusVariant>() && inner.metaType() == QMetaType::fromType<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = inner.toUInt(&ok);
    if (!ok || (scheme != 1 && scheme != 2))
        return std::nullopt;
    return scheme == 1;
}

std::optional<bool> ColorSchemePortal::prefersDark()
{
    return m_cached.value_or(std::nullopt);
}

void ColorSchemePortal::onSettingChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 3 || arguments.at(0).toString() != kNamespace || arguments.at(1).toString() != kKey)
        return;
    const std::optional<bool> next = fromValue(arguments.at(2));
    if (m_cached && *m_cached == next)
        return;
    m_cached = next;
    if (m_changed)
        m_changed();
}

} // namespace tavrik
