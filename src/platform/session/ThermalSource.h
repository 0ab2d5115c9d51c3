#pragma once

namespace tavrik {

// How hot the machine runs, in the four levels the capture intent knows.
enum class ThermalState {
    nominal = 0,
    fair = 1, // fans run harder
    serious = 2, // the kernel throttles
    critical = 3, // at the hot or critical trip point
};

// Polled; any thread.
class ThermalSource {
public:
    virtual ~ThermalSource() = default;
    virtual ThermalState thermalState() = 0;
};

class ThermalSourceFake final : public ThermalSource {
public:
    ThermalState thermalState() override { return m_state; }
    void setThermalState(ThermalState state) { m_state = state; }

private:
    ThermalState m_state = ThermalState::nominal;
};

} // namespace tavrik
