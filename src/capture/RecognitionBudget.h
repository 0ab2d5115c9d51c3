#pragma once

#include "common/Clock.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace tavrik {

// Bounds the CPU that text recognition of the screen spends, for every window
// and display together, by what the readings measured as they ran (the
// thread's CPU time, the engine's second readings included), not by what was
// planned.
//
// A bucket of CPU seconds: it holds at most kBurst and fills at kSustained a
// minute. A reading may start when the bucket holds its estimate, or
// kStartLevel when the estimate is larger, and then takes what it cost, which
// may leave the bucket in debt; so no sixty seconds spend more than kBurst +
// kSustained and one reading. Waiting for a whole estimate instead, a window
// that changes about as fast as the bucket fills would fall behind for good:
// each wait adds to what it must read next. Estimates come from the cost per
// recognised pixel measured so far.
//
// A refused reading holds the next turn, the first refused one if several
// were: until it has run, or kHoldFor has passed without it coming back,
// readings of other windows may spend only what it leaves over. Otherwise a
// page paged in one window could wait for ever while a terminal printing in
// another took every refill a line at a time.
//
// Readings are told apart by their owner (a window, or a process where no
// window is named). The extractor neither asks it for a window's very first
// reading nor charges that reading; every later one is asked and charged,
// whatever size or area it reads. A refused reading learns from waitFor()
// when its own turn comes, which is later than heldOpensIn() when another
// window holds the turn.
//
// Any thread.
class RecognitionBudget {
public:
    // CPU seconds a minute: 5 % of a core, so that with the capture and the
    // encoder the program stays within 10 % however fast a window changes.
    static constexpr double kSustained = 3.0;
    static constexpr double kBurst = 1.0; // CPU seconds
    // What the bucket must hold for a reading larger than this to start: a
    // few lines' worth.
    static constexpr double kStartLevel = 0.1; // CPU seconds
    // Per recognised pixel before anything was measured: about 30 ms a text
    // line of a window 900 pixels wide, read twice when the engine is unsure.
    static constexpr double kInitialSecondsPerPixel = 3e-6;
    static constexpr Clock::Duration kHoldFor{30000};

    // Seconds of CPU the calling thread has used.
    using ThreadCPU = std::function<double()>;

    explicit RecognitionBudget(const Clock& clock);

    // What reading `pixels` is likely to cost, in CPU seconds.
    double estimate(std::int64_t pixels) const;
    // Zero when `owner`'s reading of that cost may start now, else how long
    // until it may (rounded up to whole milliseconds).
    Clock::Duration waitFor(std::int64_t owner, double cpuSeconds) const;
    // `owner`'s reading of that cost was refused: it holds the next turn.
    void refuse(std::int64_t owner, double cpuSeconds);
    // How long until the reading that holds the next turn may run; zero when
    // none does.
    Clock::Duration heldOpensIn() const;
    // `owner`'s reading of `pixels` took `cpuSeconds`.
    void spend(std::int64_t owner, std::int64_t pixels, double cpuSeconds);

    // The bucket now (negative: in debt).
    double available() const;

    // The calling thread's CPU time, from the kernel.
    static double threadCPUSeconds();

private:
    struct Held {
        std::int64_t owner = 0;
        double cpuSeconds = 0;
        Clock::MonotonicTime since;
    };

    // Under the mutex.
    double levelAt(Clock::MonotonicTime now) const;
    const Held* heldAt(Clock::MonotonicTime now) const;
    Clock::Duration untilLevel(double level, Clock::MonotonicTime now) const;

    const Clock& m_clock;
    mutable std::mutex m_mutex;
    double m_level = kBurst;
    Clock::MonotonicTime m_levelAt;
    double m_secondsPerPixel = kInitialSecondsPerPixel;
    std::optional<Held> m_held;
};

} // namespace tavrik
