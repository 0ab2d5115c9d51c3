#pragma once

#include "common/Clock.h"
#include "platform/desktop/IdleTimeSource.h"

#include <QDBusConnection>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrik {

// Idle time on a Wayland session, where no protocol every compositor offers
// tells it. Asked in order, the first that answers is kept for good (and
// logged once):
//   1. GNOME: org.gnome.Mutter.IdleMonitor GetIdletime (milliseconds);
//   2. KDE: org.freedesktop.ScreenSaver GetSessionIdleTime (seconds);
//   3. wlroots compositors that offer it: the ext-idle-notify-v1 protocol,
//      on a Wayland connection of its own;
//   4. else the time since the screen last changed (`secondsSinceLastFrameChange`,
//      from the screen stream): a still screen is taken for an idle user;
//      unknown while no stream runs, so a pause it caused ends again.
// Once chosen, a source that stops answering gives nothing (the caller reads
// that as "just active"); it is not swapped for another behind its back.
//
// Polled from the activity monitor; the D-Bus calls block the caller for at
// most kCallTimeoutMs and are safe from any thread.
class IdleTimeSourceWayland final : public IdleTimeSource {
public:
    static constexpr int kCallTimeoutMs = 250;

    struct Probe {
        QString name; // for the log
        std::function<std::optional<double>()> read;
    };

    explicit IdleTimeSourceWayland(std::function<std::optional<double>()> secondsSinceLastFrameChange,
                                   QDBusConnection bus = QDBusConnection::sessionBus(), Clock& clock = Clock::system());

    std::optional<double> idleSeconds() override;

    // The name of the chosen source; empty before the first read.
    QString chosenSource() const;

    // The desktops' idle services on `bus` and the compositor's protocol, in
    // the order they are tried.
    static std::vector<Probe> desktopProbes(QDBusConnection bus, Clock& clock);

private:
    std::vector<Probe> m_probes; // the frame fallback last
    mutable std::mutex m_mutex;
    std::optional<std::size_t> m_chosen; // under m_mutex
};

} // namespace tavrik
