#include "platform/session/ScreenSaverMonitorDBus.h"

#include "common/Log.h"

namespace tavrik {

namespace {
struct Service {
    QString name;
    QString path;
    QString interface;
};
const Service kServices[] = {
    {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
     QStringLiteral("org.freedesktop.ScreenSaver")},
    {QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver")},
};
} // namespace

ScreenSaverMonitorDBus::ScreenSaverMonitorDBus(QDBusConnection bus, QObject* parent)
    : DBusFlagSource(std::move(bus), parent)
{
}

void ScreenSaverMonitorDBus::start(std::function<void(bool)> changed)
{
    if (started())
        return;
    setHandler(std::move(changed));
    for (const Service& s : kServices) {
        // Any path: KDE also sends from /ScreenSaver.
        if (!m_bus.connect(s.name, QString(), s.interface, QStringLiteral("ActiveChanged"), this, SLOT(onActiveChanged(bool))))
            qCInfo(lcCapture, "Screen saver notifications unavailable: %s", qUtf8Printable(m_bus.lastError().message()));
        call(s.name, s.path, s.interface, QStringLiteral("GetActive"), {}, [this, sentAt = signalCount()](const QVariantList& args) {
            if (!args.isEmpty())
                applyRead(sentAt, args.first().toBool());
        });
    }
}

void ScreenSaverMonitorDBus::onActiveChanged(bool active)
{
    signalled(active);
}

} // namespace tavrik
