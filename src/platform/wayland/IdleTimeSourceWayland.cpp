#include "platform/wayland/IdleTimeSourceWayland.h"

#include "common/Log.h"

#include <QDBusMessage>

namespace tavrik {

namespace {

std::optional<double> callForNumber(QDBusConnection bus, const QString& service, const QString& path, const QString& interface,
                                    const QString& method, double divisor)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    const QDBusMessage reply = bus.call(call, QDBus::Block, IdleTimeSourceWayland::kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    bool ok = false;
    const qulonglong value = reply.arguments().constFirst().toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return double(value) / divisor;
}

} // namespace

std::vector<IdleTimeSourceWayland::Probe> IdleTimeSourceWayland::desktopProbes(QDBusConnection bus)
{
    return {
        {QStringLiteral("org.gnome.Mutter.IdleMonitor"),
         [bus] {
             return callForNumber(bus, QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                                  QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"), 1000.0);
         }},
        {QStringLiteral("org.freedesktop.ScreenSaver"),
         [bus] {
             return callForNumber(bus, QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                                  QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetSessionIdleTime"), 1.0);
         }},
    };
}

IdleTimeSourceWayland::IdleTimeSourceWayland(std::function<std::optional<double>()> secondsSinceLastFrameChange, QDBusConnection bus)
    : m_probes(desktopProbes(std::move(bus)))
{
    m_probes.push_back(
        {QStringLiteral("the time since the screen last changed"),
         [frames = std::move(secondsSinceLastFrameChange)]() -> std::optional<double> { return frames ? frames() : std::nullopt; }});
}

std::optional<double> IdleTimeSourceWayland::idleSeconds()
{
    std::lock_guard lock(m_mutex);
    if (m_chosen)
        return m_probes[*m_chosen].read();
    for (std::size_t i = 0; i < m_probes.size(); ++i) {
        // The last one is kept whatever it answers: there is nothing after it.
        const std::optional<double> seconds = m_probes[i].read();
        if (seconds || i + 1 == m_probes.size()) {
            m_chosen = i;
            qCInfo(lcCapture, "Idle time on this Wayland session: %s", qUtf8Printable(m_probes[i].name));
            return seconds;
        }
    }
    return std::nullopt;
}

QString IdleTimeSourceWayland::chosenSource() const
{
    std::lock_guard lock(m_mutex);
    return m_chosen ? m_probes[*m_chosen].name : QString();
}

} // namespace tavrik
