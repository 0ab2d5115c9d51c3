#include "platform/desktop/UrlOpenerDesktop.h"

#include <QDesktopServices>
#include <QGuiApplication>

namespace tavrik {

bool UrlOpenerDesktop::open(const QUrl& url)
{
    // A file: or custom-scheme address could start a program; only drafts
    // and web pages leave through here.
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("mailto") && scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    // The desktop services need the GUI application's platform plugin.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace tavrik
