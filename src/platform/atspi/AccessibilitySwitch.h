#pragma once

#include <optional>

namespace tavrik {

// The session-wide switch that makes toolkits expose their content to the
// accessibility bus (AT-SPI: the IsEnabled property of org.a11y.Status on the
// session bus). Qt, Firefox and Chromium look at it when they start; GTK always
// exposes its content.
class AccessibilitySwitch {
public:
    virtual ~AccessibilitySwitch() = default;
    // Nothing when the switch cannot be read (no session bus, no launcher).
    virtual std::optional<bool> isEnabled() = 0;
    // False when the switch could not be set.
    virtual bool setEnabled(bool enabled) = 0;
};

// For tests.
class AccessibilitySwitchFake final : public AccessibilitySwitch {
public:
    std::optional<bool> isEnabled() override { return m_enabled; }
    bool setEnabled(bool enabled) override
    {
        ++m_sets;
        if (!m_enabled)
            return false;
        m_enabled = enabled;
        return true;
    }

    std::optional<bool> m_enabled = false;
    int m_sets = 0;
};

} // namespace tavrik
