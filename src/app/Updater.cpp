#include "app/Updater.h"

#include "common/Log.h"

namespace tavrik {

Updater& Updater::shared()
{
    static Updater updater;
    return updater;
}

void Updater::start()
{
    if (m_started)
        return;
    m_started = true;
    qCInfo(lcApp, "Updates come from the package manager; the built-in updater is off");
}

QString Updater::checkForUpdates()
{
    return QStringLiteral("Tavrik is updated by your package manager.");
}

} // namespace tavrik
