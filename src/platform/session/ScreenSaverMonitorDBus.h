#pragma once

#include "platform/session/DBusFlagSource.h"

namespace tavrik {

// Whether the desktop's screen saver runs: ActiveChanged of the
// org.freedesktop.ScreenSaver service (KDE, Xfce, Cinnamon, ...) or of GNOME's
// org.gnome.ScreenSaver, on the session bus.
class ScreenSaverMonitorDBus final : public DBusFlagSource {
    Q_OBJECT
public:
    explicit ScreenSaverMonitorDBus(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    void start(std::function<void(bool)> changed) override;

private slots:
    void onActiveChanged(bool active);
};

} // namespace tavrik
