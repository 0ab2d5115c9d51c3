#pragma once

#include "platform/atspi/AccessibilitySwitch.h"

namespace tavrik {

// org.a11y.Status.IsEnabled on the session bus (served by at-spi-bus-launcher).
// Calls block for at most a second. Any thread.
class AccessibilitySwitchDBus final : public AccessibilitySwitch {
public:
    std::optional<bool> isEnabled() override;
    bool setEnabled(bool enabled) override;
};

} // namespace tavrik
