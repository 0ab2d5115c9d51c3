// The meetings window's model on a sealed 60-minute meeting with a line every
// five seconds, over a keyed store: from asking for the meeting to its
// transcript shown and its audio ready to play (the store read and the
// unsealing off the main thread, as in the application). Target: 400 ms at
// most. The figure is printed, never asserted.
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "meetings/audio/MeetingAudioWriter.h"
#include "meetings/audio/SealedMeetingAudioPlayer.h"
#include "platform/language/LanguageRecognizer.h"
#include "platform/audio/AudioPlaybackFake.h"
#include "storage/SegmentCipher.h"
#include "ui/meetings/MeetingsViewModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

using namespace tavrik;

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kBlock = 4096; // 256 ms at 16 kHz
constexpr double kSeconds = 3600;
const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000, Qt::UTC);

SecureBytes key(std::uint8_t seed)
{
    SecureBytes bytes(32);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes.data()[i] = std::uint8_t(seed + i * 7);
    return bytes;
}

// A wandering tone under noise, so the encoder has something like a voice.
PcmBuffer voice(std::size_t block, unsigned seed)
{
    std::minstd_rand random(seed + unsigned(block));
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> samples(kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) {
        const double t = double(block * kBlock + i) / 16'000;
        samples[i] = float(0.3 * std::sin(2 * std::numbers::pi * (180 + 40 * std::sin(t)) * t)) + noise(random);
    }
    return PcmBuffer::fromFloats(samples, 16'000, 1);
}

struct Store {
    QTemporaryDir dir;
    std::shared_ptr<Database> database;
    SegmentCipher cipher{key(5)};
    std::int64_t meetingID = 0;

    Store()
    {
        QDir(dir.path()).mkpath(QStringLiteral("meetings"));
        database = std::make_shared<Database>(dir.filePath(QStringLiteral("tavrik.sqlite")), key(9));
        meetingID = database->meetings().insertMeeting(kStart, QStringLiteral("en-US"));
        database->meetings().endMeeting(meetingID, kStart.addSecs(qint64(kSeconds)));
        for (int s = 0; s < int(kSeconds); s += 5) {
            TranscriptSegment line;
            line.meetingID = meetingID;
            line.at = kStart.addSecs(s);
            line.endAt = kStart.addSecs(s + 4);
            line.speaker = s % 10 ? QStringLiteral("you") : QStringLiteral("others-1");
            line.text = QStringLiteral("Line %1 of the hour, about the budget and who does what next week.").arg(s / 5);
            database->meetings().insertTranscriptSegment(line);
        }
        ManualClock clock;
        const QString plain = QDir(meetingsFolder()).filePath(QStringLiteral("%1.m4a").arg(meetingID));
        {
            MeetingAudioWriter writer(plain, clock);
            std::vector<PcmBuffer> mine, others;
            for (std::size_t b = 0; b < 235; ++b) {
                mine.push_back(voice(b, 1));
                others.push_back(voice(b, 2));
            }
            const auto blocks = std::size_t(kSeconds * 16'000 / kBlock);
            for (std::size_t b = 0; b < blocks; ++b) {
                clock.advance(256ms);
                writer.append(mine[b % mine.size()], 0);
                writer.append(others[b % others.size()], 1);
            }
            writer.finish();
        }
        const QString sealed = cipher.encryptFile(plain, SegmentCipher::meetingAudioID(meetingID));
        database->meetings().setMeetingAudio(meetingID, sealed, QFileInfo(sealed).size());
    }
    QString meetingsFolder() const { return dir.filePath(QStringLiteral("meetings")); }
};

double g_loadMs = 0;

void BM_OpenSealedHourToReady(benchmark::State& state)
{
    static Store store;
    ManualClock clock;
    auto playback = std::make_shared<AudioPlaybackFake>();
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto player = std::make_shared<SealedMeetingAudioPlayer>(playback, clock, store.meetingsFolder());
        MeetingsViewModel::Services services;
        services.database = [&] { return store.database; };
        services.cipher = [&] { return std::optional(store.cipher); };
        services.meetingsFolder = [&] { return store.meetingsFolder(); };
        services.clock = &clock;
        services.player = player;
        // The model requires one: it orders the language menus.
        services.recognizer = std::make_shared<LanguageRecognizerFake>();
        MeetingsViewModel model(std::move(services));
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        bool shown = false;
        model.open(store.database, store.meetingID, [&] {
            shown = true;
            model.player()->load();
        });
        while (!shown || player->loading() || player->meetingID() != store.meetingID)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        totalMs += double(timer.nsecsElapsed()) / 1e6;
        if (model.transcript().size() != 720 || player->duration() < 3500) {
            state.SkipWithError("the meeting did not load");
            return;
        }
    }
    g_loadMs = totalMs / double(state.iterations());
    state.counters["ready_ms"] = g_loadMs;
    state.counters["target_ready_ms"] = 400;
}

} // namespace

BENCHMARK(BM_OpenSealedHourToReady)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("%-44s %6.1f  (target <= 400 ms)\n", "sealed 60-minute meeting, open to ready (ms)", g_loadMs);
    return 0;
}
