// A recording process for MeetingAudioCrashTest: writes a meeting's audio
// through the writer, the clock moving with the sound, says "ready" once
// 25 s are in, and goes on writing until it is killed.
#include "meetings/MeetingAudioTestSupport.h"

#include <QString>

#include <cstdio>
#include <thread>

using namespace tavrik;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
        return 2;
    }
    ManualClock clock;
    MeetingAudioWriter writer(QString::fromLocal8Bit(argv[1]), clock);
    const PcmFormat others{SampleFormat::Int16, 48'000, 2};
    constexpr std::size_t kReady = 25 * 16'000 / 4096;
    for (std::size_t b = 0;; ++b) {
        clock.advance(std::chrono::milliseconds(256));
        writer.append(test::tone(kSpeechFormat, 4096, 440, 0.5, b * 4096), 0);
        writer.append(test::tone(others, 12'288, 0, 0.0), 1);
        if (b == kReady) {
            std::puts("ready");
            std::fflush(stdout);
        }
        if (b >= kReady)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
