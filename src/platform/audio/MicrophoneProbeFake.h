#pragma once

#include "platform/audio/MicrophoneProbe.h"

namespace tavrik {

// Answers what the test sets.
class MicrophoneProbeFake final : public MicrophoneProbe {
public:
    std::optional<QStringList> processes;
    bool defaultInput = false;
    bool anyInput = false;

    std::optional<QStringList> microphoneProcesses() const override { return processes; }
    bool defaultInputInUse() const override { return defaultInput; }
    bool anyInputInUse() const override { return anyInput; }
};

} // namespace tavrik
