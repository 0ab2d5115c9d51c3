#pragma once

#include <functional>
#include <mutex>

#include "platform/audio/MicrophoneProbe.h"

namespace tavrik {

// Answers what the test sets.
class MicrophoneProbeFake final : public MicrophoneProbe {
public:
    std::optional<QStringList> processes;
    bool defaultInput = false;
    bool anyInput = false;

    // Changes the answers while the probe's thread may be reading them.
    void change(const std::function<void(MicrophoneProbeFake&)>& edit)
    {
        std::lock_guard lock(m_mutex);
        edit(*this);
    }

    std::optional<QStringList> microphoneProcesses() const override
    {
        std::lock_guard lock(m_mutex);
        return processes;
    }
    bool defaultInputInUse() const override
    {
        std::lock_guard lock(m_mutex);
        return defaultInput;
    }
    bool anyInputInUse() const override
    {
        std::lock_guard lock(m_mutex);
        return anyInput;
    }

private:
    mutable std::mutex m_mutex;
};

} // namespace tavrik
