#pragma once

#include <functional>
#include <optional>

namespace tavrik {

// The desktop's light or dark preference. Main thread.
class ColorScheme {
public:
    virtual ~ColorScheme() = default;
    // True for dark, false for light; nothing when the desktop states no
    // preference (or cannot be asked).
    virtual std::optional<bool> prefersDark() = 0;
    // Called on the main thread after the preference changed.
    virtual void setChangedHandler(std::function<void()> handler) = 0;
};

// For tests: whatever the test sets.
class ColorSchemeFake final : public ColorScheme {
public:
    std::optional<bool> prefersDark() override { return m_dark; }
    void setChangedHandler(std::function<void()> handler) override { m_changed = std::move(handler); }

    void set(std::optional<bool> dark)
    {
        m_dark = dark;
        if (m_changed)
            m_changed();
    }

private:
    std::optional<bool> m_dark;
    std::function<void()> m_changed;
};

} // namespace tavrik
