#pragma once

namespace tavrik {

// Whether the displays are dark: powered down (DPMS standby, suspend or off)
// or blanked by the display server's own screen saver. Polled; any thread.
class DisplayPowerSource {
public:
    virtual ~DisplayPowerSource() = default;
    virtual bool displaysAsleep() = 0;
};

class DisplayPowerSourceFake final : public DisplayPowerSource {
public:
    bool displaysAsleep() override { return m_asleep; }
    void setDisplaysAsleep(bool asleep) { m_asleep = asleep; }

private:
    bool m_asleep = false;
};

} // namespace tavrik
