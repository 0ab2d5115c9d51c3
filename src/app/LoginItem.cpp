#include "app/LoginItem.h"

#include "common/Log.h"
#include "platform/autostart/AutostartEntry.h"

#include <QCoreApplication>

namespace tavrik {

std::optional<QString> LoginItem::setEnabled(bool enabled)
{
    try {
        AutostartEntry().setEnabled(enabled, QCoreApplication::applicationFilePath());
        qCInfo(lcApp, "Login item %s", enabled ? "registered" : "unregistered");
        return std::nullopt;
    } catch (const std::exception& error) {
        qCWarning(lcApp, "Login item change failed: %s", error.what());
        return QString::fromLatin1(kFailureMessage);
    }
}

bool LoginItem::isEnabled()
{
    return AutostartEntry().isEnabled();
}

} // namespace tavrik
