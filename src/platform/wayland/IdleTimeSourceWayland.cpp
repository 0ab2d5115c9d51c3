#include "platform/wayland/IdleTimeSourceWayland.h"

#include "common/Log.h"

#include <QDBusMessage>

#include <ext-idle-notify-v1-client-protocol.h>
#include <wayland-client.h>

#include <poll.h>

#include <cstring>
#include <memory>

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

// Idle time from the compositor's ext-idle-notify-v1: a notification that
// turns "idled" after kTimeoutMs without input and "resumed" on the next.
// The events are read when asked, without waiting, so an idle period is
// noticed up to one poll late and the answer is that much short. Callers
// serialise the reads.
class ExtIdleNotify {
public:
    static constexpr std::uint32_t kTimeoutMs = 1000;

    // Nothing when there is no Wayland display or it lacks the protocol.
    static std::unique_ptr<ExtIdleNotify> connect(Clock& clock)
    {
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return nullptr;
        std::unique_ptr<ExtIdleNotify> self(new ExtIdleNotify(clock));
        self->m_display = wl_display_connect(nullptr);
        if (!self->m_display)
            return nullptr;
        self->m_registry = wl_display_get_registry(self->m_display);
        static const wl_registry_listener registryListener = {
            [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
                auto* that = static_cast<ExtIdleNotify*>(data);
                if (!that->m_notifier && std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0)
                    that->m_notifier =
                        static_cast<ext_idle_notifier_v1*>(wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
                else if (!that->m_seat && std::strcmp(interface, wl_seat_interface.name) == 0)
                    that->m_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
            },
            [](void*, wl_registry*, std::uint32_t) {},
        };
        wl_registry_add_listener(self->m_registry, &registryListener, self.get());
        if (wl_display_roundtrip(self->m_display) < 0 || !self->m_notifier || !self->m_seat)
            return nullptr;
        self->m_notification = ext_idle_notifier_v1_get_idle_notification(self->m_notifier, kTimeoutMs, self->m_seat);
        static const ext_idle_notification_v1_listener notificationListener = {
            [](void* data, ext_idle_notification_v1*) {
                auto* that = static_cast<ExtIdleNotify*>(data);
                that->m_idledAt = that->m_clock.monotonicNow();
            },
            [](void* data, ext_idle_notification_v1*) { static_cast<ExtIdleNotify*>(data)->m_idledAt.reset(); },
        };
        ext_idle_notification_v1_add_listener(self->m_notification, &notificationListener, self.get());
        if (wl_display_roundtrip(self->m_display) < 0)
            return nullptr;
        return self;
    }

    ~ExtIdleNotify()
    {
        if (m_notification)
            ext_idle_notification_v1_destroy(m_notification);
        if (m_notifier)
            ext_idle_notifier_v1_destroy(m_notifier);
        if (m_seat)
            wl_seat_destroy(m_seat);
        if (m_registry)
            wl_registry_destroy(m_registry);
        if (m_display)
            wl_display_disconnect(m_display);
    }

    std::optional<double> idleSeconds()
    {
        if (!readPending())
            return std::nullopt;
        if (!m_idledAt)
            return 0.0;
        const std::chrono::duration<double> since = m_clock.monotonicNow() - *m_idledAt;
        return kTimeoutMs / 1000.0 + since.count();
    }

private:
    explicit ExtIdleNotify(Clock& clock)
        : m_clock(clock)
    {
    }

    // False when the connection broke.
    bool readPending()
    {
        while (wl_display_prepare_read(m_display) != 0) {
            if (wl_display_dispatch_pending(m_display) < 0)
                return false;
        }
        wl_display_flush(m_display);
        pollfd descriptor{wl_display_get_fd(m_display), POLLIN, 0};
        if (::poll(&descriptor, 1, 0) > 0)
            wl_display_read_events(m_display);
        else
            wl_display_cancel_read(m_display);
        return wl_display_dispatch_pending(m_display) >= 0 && wl_display_get_error(m_display) == 0;
    }

    Clock& m_clock;
    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    ext_idle_notifier_v1* m_notifier = nullptr;
    ext_idle_notification_v1* m_notification = nullptr;
    std::optional<Clock::MonotonicTime> m_idledAt;
};

} // namespace

std::vector<IdleTimeSourceWayland::Probe> IdleTimeSourceWayland::desktopProbes(QDBusConnection bus, Clock& clock)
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
        // Connected on the first try only (shared_ptr: a std::function must be copyable).
        {QStringLiteral("ext-idle-notify-v1"),
         [&clock, notify = std::shared_ptr<ExtIdleNotify>(), tried = false]() mutable -> std::optional<double> {
             if (!tried) {
                 tried = true;
                 notify = ExtIdleNotify::connect(clock);
             }
             return notify ? notify->idleSeconds() : std::nullopt;
         }},
    };
}

IdleTimeSourceWayland::IdleTimeSourceWayland(std::function<std::optional<double>()> secondsSinceLastFrameChange, QDBusConnection bus,
                                             Clock& clock)
    : m_probes(desktopProbes(std::move(bus), clock))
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
