#pragma once

#include "platform/desktop/ScreenCaptureAccess.h"

#include <QString>

namespace tavrik {

// Connects afresh on every check, so a display that comes or goes between
// checks is seen; a check costs one round trip set. Any thread.
class ScreenCaptureAccessX11 final : public ScreenCaptureAccess {
public:
    // `displayName` empty: $DISPLAY at the time of each check.
    explicit ScreenCaptureAccessX11(QString displayName = {});

    bool canCapture() override;

private:
    QString m_displayName;
};

} // namespace tavrik
