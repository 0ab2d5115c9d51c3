#pragma once

#include <QDBusConnection>
#include <QString>

namespace tavrik::portal {

// The desktop portal's bus name and object, and the interfaces every portal
// call goes through.
inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
inline const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// The path of the Request object the portal makes for a call with this
// `handle_token`: named after the caller's unique name (":1.42" is "1_42"),
// so the answer can be listened for before the call is made.
inline QString requestPath(const QDBusConnection& bus, const QString& token)
{
    QString sender = bus.baseService();
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

} // namespace tavrik::portal
