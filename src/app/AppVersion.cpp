#include "app/AppVersion.h"

namespace tavrik {

QString appVersion()
{
    return QStringLiteral(TAVRIK_VERSION);
}

QString appBuildNumber()
{
    return QStringLiteral(TAVRIK_BUILD_NUMBER);
}

} // namespace tavrik
