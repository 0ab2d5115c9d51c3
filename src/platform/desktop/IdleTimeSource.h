#pragma once

#include <optional>

namespace tavrik {

// Seconds since the user last touched a key, the mouse or a touch screen.
// Polled; any thread.
class IdleTimeSource {
public:
    virtual ~IdleTimeSource() = default;
    // Nothing when the display server cannot tell.
    virtual std::optional<double> idleSeconds() = 0;
};

class IdleTimeSourceFake final : public IdleTimeSource {
public:
    std::optional<double> idleSeconds() override { return m_seconds; }
    void setIdleSeconds(std::optional<double> seconds) { m_seconds = seconds; }

private:
    std::optional<double> m_seconds = 0.0;
};

} // namespace tavrik
