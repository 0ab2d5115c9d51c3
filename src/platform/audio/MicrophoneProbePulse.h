#pragma once

#include "platform/audio/MicrophoneProbe.h"
#include "platform/identity/AppIdentity.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace tavrik {

class Clock;

namespace pulse {
class Connection;
}

// The microphone probes over libpulse (PulseAudio, or PipeWire's PulseAudio
// service). One context on one pa_threaded_mainloop ("pulse-probe"),
// connected on the first question and again after the server went away.
//
// A capturing process is a source output that is not corked, not on a
// monitor source (that records what is played, not a microphone) and not
// this process's own. It is named by its "application.id" property, else its
// "pipewire.access.portal.app_id" (set for sandboxed apps), else the app
// whose executable is that of its "application.process.id" (AppIdentity),
// else its "application.process.binary".
//
// The default input is in use when the default source is RUNNING; any input
// when some source that is not a monitor is RUNNING.
//
// Each question waits at most `queryTimeout` for the server, connecting
// included; a server that is missing, fails or does not answer in time makes
// the question answer "cannot tell" (nullopt, false), and a connection that
// timed out is dropped so the next question starts afresh. After a failed
// connect the questions answer "cannot tell" at once until `retryAfter` has
// passed: on a desktop with no sound server each attempt costs a context, the
// client configuration and a memory pool, and the probe asks twice a second.
class MicrophoneProbePulse final : public MicrophoneProbe {
public:
    struct Options {
        std::chrono::milliseconds queryTimeout{1000};
        // Where executables are matched to apps; the system's desktop entries
        // when null.
        std::shared_ptr<const DesktopEntryIndex> desktopEntries;
        std::chrono::milliseconds retryAfter{10000};
        // Measures `retryAfter`; the system clock when null.
        Clock* clock = nullptr;
    };

    MicrophoneProbePulse();
    explicit MicrophoneProbePulse(Options options);
    ~MicrophoneProbePulse() override;

    MicrophoneProbePulse(const MicrophoneProbePulse&) = delete;
    MicrophoneProbePulse& operator=(const MicrophoneProbePulse&) = delete;

    // Any thread but libpulse's own; questions from several threads take turns.
    std::optional<QStringList> microphoneProcesses() const override;
    bool defaultInputInUse() const override;
    bool anyInputInUse() const override;
    // One round trip to the server for all three.
    Reading read() const override;
    // The server names a default source, and that source exists and is not
    // a monitor of what is played: there is a microphone to record. False
    // when it cannot tell.
    bool hasDefaultInput() const;

    struct Answer;

private:
    std::optional<Answer> ask(unsigned what) const;

    Options m_options;
    AppIdentity m_identity;
    // Held for a whole question: one question at a time on the one context.
    mutable std::mutex m_mutex;
    mutable std::unique_ptr<pulse::Connection> m_connection; // created on the first question
    // When the next connect may be tried; none after a good one.
    mutable std::optional<std::chrono::steady_clock::time_point> m_retryAt;
};

} // namespace tavrik
