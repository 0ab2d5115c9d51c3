#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tavrik {

// What the sound server tells about audio input, asked about once a second
// while nothing is being recorded. Called off the main thread, one question
// at a time; implementations must not block for long.
class MicrophoneProbe {
public:
    virtual ~MicrophoneProbe() = default;

    // App ids (AppIdentity) of the processes that capture audio now, in the
    // sound server's order, repeats allowed; nullopt when it cannot tell.
    virtual std::optional<QStringList> microphoneProcesses() const = 0;
    // The default input device is capturing for someone; false when it
    // cannot tell.
    virtual bool defaultInputInUse() const = 0;
    // Any input device is capturing for someone; false when it cannot tell.
    virtual bool anyInputInUse() const = 0;

    struct Reading {
        std::optional<QStringList> processes;
        bool defaultInputInUse = false;
        bool anyInputInUse = false;
    };
    // The three answers together, as the once-a-second probe wants them; a
    // probe that can get them in one question to its server does.
    virtual Reading read() const { return {microphoneProcesses(), defaultInputInUse(), anyInputInUse()}; }
};

} // namespace tavrik
