#include "ui/design/ControlStyle.h"

#include <QQuickStyle>

namespace tavrik::ds {

void useControlStyle()
{
    // The style module's URI; controls it does not restyle fall back to Basic.
    QQuickStyle::setStyle(QStringLiteral("Tavrik.Design.Style"));
}

} // namespace tavrik::ds
