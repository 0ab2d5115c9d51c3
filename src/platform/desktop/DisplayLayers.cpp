#include "platform/desktop/DisplayLayers.h"

#include "platform/x11/X11Connection.h"

#include <QGuiApplication>

namespace tavrik {

DisplayLayers chooseDisplayLayers(const DisplaySessionFacts& facts)
{
    if (!facts.waylandCompositor)
        return DisplayLayers::x11;
    if (facts.qtPlatform.startsWith(QLatin1String("wayland")))
        return DisplayLayers::wayland;
    if (facts.xServerIsXwayland == false)
        return DisplayLayers::x11;
    return DisplayLayers::wayland;
}

DisplaySessionFacts currentDisplaySessionFacts()
{
    DisplaySessionFacts facts;
    facts.waylandCompositor = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
    facts.qtPlatform = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::platformName()
                                                                                    : qEnvironmentVariable("QT_QPA_PLATFORM");
    // Only a compositor beside an X display leaves the choice to the X server.
    if (facts.waylandCompositor && !facts.qtPlatform.startsWith(QLatin1String("wayland")) && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        try {
            facts.xServerIsXwayland = X11Connection::open()->isXwayland();
        } catch (const X11Error&) {
        }
    }
    return facts;
}

QString describeDisplayLayers(DisplayLayers layers, const DisplaySessionFacts& facts)
{
    if (layers == DisplayLayers::x11) {
        return facts.waylandCompositor ? QStringLiteral("X11 layers: the X server beside the Wayland compositor shows the real screen")
                                       : QStringLiteral("X11 layers: an X11 session");
    }
    if (facts.qtPlatform.startsWith(QLatin1String("wayland")))
        return QStringLiteral("Wayland layers: a Wayland session");
    return QStringLiteral("Wayland layers: a Wayland compositor draws the screen (Qt runs on %1)")
        .arg(facts.qtPlatform.isEmpty() ? QStringLiteral("no platform yet") : facts.qtPlatform);
}

} // namespace tavrik
