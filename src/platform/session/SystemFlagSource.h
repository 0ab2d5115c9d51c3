#pragma once

#include <functional>

namespace tavrik {

// One yes-or-no state of the system that changes by itself (asleep, screen
// locked, screen saver running, power saving on), reported as it changes.
// Main thread.
class SystemFlagSource {
public:
    virtual ~SystemFlagSource() = default;
    // Starts watching. `changed` runs on the main thread with each new value,
    // also for the first value read after start when it is true.
    virtual void start(std::function<void(bool)> changed) = 0;
    // The last value known; false before one is known.
    virtual bool value() const = 0;
};

class SystemFlagSourceFake final : public SystemFlagSource {
public:
    void start(std::function<void(bool)> changed) override
    {
        ++m_startCount;
        m_changed = std::move(changed);
    }
    bool value() const override { return m_value; }

    // Reports the value as the real sources do: only when it changed.
    void set(bool value)
    {
        if (value == m_value)
            return;
        m_value = value;
        if (m_changed)
            m_changed(value);
    }
    // Changes the value without a report (a source that is polled).
    void setQuietly(bool value) { m_value = value; }
    int startCount() const { return m_startCount; }

private:
    std::function<void(bool)> m_changed;
    bool m_value = false;
    int m_startCount = 0;
};

} // namespace tavrik
