#pragma once

#include "common/Clock.h"
#include "meetings/PCMAccumulator.h"
#include "meetings/TranscriptionChannel.h"
#include "meetings/import/MeetingImporter.h"
#include "meetings/recorder/MeetingRecorder.h"
#include "meetings/recorder/SpeakerSeparation.h"
#include "speech/SpeechEngine.h"

#include <QDateTime>
#include <QList>
#include <QMap>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrik {

class Database;
struct TranscriptSegment;

// Whether live channels should offer previews of words not yet cut into a
// chunk: true while the meeting side panel shows. Any thread.
bool whisperLivePreview();
void setWhisperLivePreview(bool wanted);

// The transcription channel over the built-in speech engine: one source
// ("you" or "others") of one meeting.
//
// append() collects the source as 16 kHz mono samples and cuts them into
// chunks at pauses (live: at most 12 s, a pause cut once the last 0.45 s fall
// quiet; imports: up to 24 s at the quietest spot). Each chunk is transcribed
// on the worker pool; noise is dropped, the kept segments become transcript
// lines dated inside the meeting and their texts, joined, go to onSegment.
// A diarized channel asks its SpeakerSeparation for each segment's speaker
// ("others-" + number); without one its lines keep the channel's name.
// Live channels also offer previews through onPartial while
// whisperLivePreview() holds, and pick each chunk's language from the
// spoken-language setting or their own detection over the last 30 s.
//
// Threads: append() on the input's thread; chunk and preview work on the
// runner; finish(), whenIdle() and diagnostics() from the recorder. One lock
// guards the counters and state; it is never held across an engine call but
// is held across a speaker division (and its database write), so speakers
// are numbered one segment at a time. Callbacks run outside it.
class WhisperChannel final : public TranscriptionChannel, public std::enable_shared_from_this<WhisperChannel> {
public:
    static constexpr int kSampleRate = 16'000;
    static constexpr double kLiveAccumulatorSeconds = 600;

    // Runs work off the calling thread; `urgent` for live work the user waits for.
    using Runner = std::function<void(std::function<void()> work, bool urgent)>;

    struct Options {
        QString name;
        std::int64_t meetingID = 0;
        std::shared_ptr<Database> database;
        bool diarize = false;
        bool live = true;
        std::optional<QDateTime> start; // the first sample's date; now when none
        double accumulatorSeconds = kLiveAccumulatorSeconds;
        // WhisperEngine::shared() when none.
        std::shared_ptr<SpeechEngine> engine;
        // Called once with the meeting when `diarize`; without one (or when
        // it makes none) lines are stored undivided.
        SpeakerSeparationFactory makeSeparation;
        Clock* clock = nullptr; // the process clock when none
        Runner runner; // the shared worker pool when none
        // The settings' values when none.
        std::function<std::optional<QString>()> spokenLanguage;
        std::function<bool()> livePreview;
        std::function<QString()> preferredLanguage;
    };

    static std::shared_ptr<WhisperChannel> make(Options options);
    ~WhisperChannel() override;

    QString name() const override { return m_name; }
    void setTee(std::shared_ptr<MeetingAudioWriter> tee) override { m_tee = std::move(tee); }
    void setOnSegment(SegmentCallback callback) override { m_onSegment = std::move(callback); }
    SegmentCallback onSegment() const override { return m_onSegment; }
    void setOnPartial(PartialCallback callback) override { m_onPartial = std::move(callback); }
    QString diagnostics() const override;
    void append(const PcmBuffer& buffer) override;
    void finish(std::chrono::milliseconds timeout) override;
    void whenIdle() override;

    // Chunks cut and not yet done.
    int inFlight() const;

    // Where a chunk of `count` samples should end: the middle of the quietest
    // 0.2 s window between a and b seconds, or min(count, b) when the span
    // is too short to look.
    static std::size_t quietCut(const std::vector<float>& samples, double a, double b);

private:
    explicit WhisperChannel(Options options);

    // With m_feed held.
    void decide(std::size_t n, bool heard);
    void sendChunk(std::size_t count);
    void maybePreview(std::size_t n, bool heard);

    // `peak` is the chunk's peakLevel().
    void transcribeChunk(const std::vector<float>& chunk, std::int64_t startSample, float peak);
    std::optional<QString> chunkLanguage(const std::vector<float>& chunk);
    std::optional<QString> currentLanguage();
    int speakerIndex(const std::vector<float>& chunk, const SpeechEngine::Segment& segment); // with m_lock held
    void store(const QList<TranscriptSegment>& lines);
    QDateTime dateAt(std::int64_t sample) const;

    const QString m_name;
    const std::int64_t m_meetingID;
    const std::shared_ptr<Database> m_database;
    const bool m_diarize;
    const bool m_live;
    const QDateTime m_origin; // date of sample 0
    const std::shared_ptr<SpeechEngine> m_engine;
    Clock& m_clock;
    const Runner m_runner;
    const std::function<std::optional<QString>()> m_spokenLanguage;
    const std::function<bool()> m_livePreview;
    const std::function<QString()> m_preferredLanguage;
    // Set on the main thread before audio flows, not changed after.
    std::shared_ptr<MeetingAudioWriter> m_tee;
    SegmentCallback m_onSegment;
    PartialCallback m_onPartial;

    // Serialises the input path (append, and finish's flush), so the
    // accumulator is cut by one thread at a time. Taken before m_lock.
    std::mutex m_feed;
    PCMAccumulator m_audio;

    // Keeps a preview and a chunk's clearing of it in order; taken before m_lock.
    std::mutex m_partialOrder;

    mutable std::mutex m_lock;
    std::condition_variable m_idle; // inFlight or previewing went down
    std::unique_ptr<SpeakerSeparation> m_separation;
    float m_speechLevel = 0;
    bool m_heardSpeech = false;
    int m_generation = 0;
    std::optional<Clock::MonotonicTime> m_lastPreview;
    bool m_previewing = false;
    bool m_previewShown = false;
    std::vector<float> m_recentSpeech;
    std::optional<QString> m_detected;
    std::optional<QString> m_lastGuess;
    double m_speechSinceCheck = 0; // seconds
    int m_lastVoice = 0;
    std::int64_t m_samplesSent = 0; // samples cut so far: where m_audio begins
    int m_inFlight = 0;
    bool m_finished = false;
    std::int64_t m_buffersReceived = 0;
    std::int64_t m_loudBuffers = 0;
    std::int64_t m_chunks = 0;
    std::int64_t m_silentChunks = 0;
    std::int64_t m_lines = 0;
    QMap<QString, int> m_languages;
};

// The recorder's channels: live, with `base` for everything a request does
// not say (the engine, clock, runner and settings).
MeetingRecorder::WhisperChannelFactory whisperChannelFactory(WhisperChannel::Options base = {});
// The importer's channel: not live, diarized "others" dated from the
// recording's start, reporting its chunks in flight.
ImportChannelFactory whisperImportChannelFactory(WhisperChannel::Options base = {});

} // namespace tavrik
