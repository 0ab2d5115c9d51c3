#pragma once

#include "meetings/TranscriptionChannel.h"
#include "meetings/recorder/SpeakerSeparation.h"
#include "platform/speech/SpeechRecognizer.h"

#include <QDateTime>
#include <QList>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrik {

class Clock;
class Database;
struct TranscriptSegment;

// Stores the recognised lines of one chunk in the meeting's transcript, all or
// none (nothing without a database). A failure is logged and the meeting goes on.
void storeTranscriptLines(Database* database, const QList<TranscriptSegment>& lines);

// The transcription channel over the system's speech recogniser, used when
// the speech model is not installed: one source ("you" or "others") of one
// meeting, written into the database as transcript lines.
//
// Audio goes to a chain of recognition requests. A request takes about 50 s
// of audio (rotation is by age alone); then its audio is ended and a fresh
// request takes over, while the old one, now a straggler, runs on until its
// final result. Each request is committed exactly once: by its final result,
// by a recogniser error (with the text it had), or by finish() giving up on
// it. A channel that tells voices apart keeps each request's audio (at most
// 75 s) for its SpeakerSeparation, which labels the lines "others-" + number.
//
// Threads: append() on the input's thread, results on the recogniser's,
// finish() and whenIdle() on a task of the recorder's stop. One lock guards
// the counters and the requests; it is held only briefly, except through a
// piece divided by speakers (division, database writes and onSegment), so
// pieces of one channel are stored one after another.
class Channel final : public TranscriptionChannel, public std::enable_shared_from_this<Channel> {
public:
    static constexpr std::chrono::seconds kRequestLifetime{50};
    static constexpr double kRequestAudioSeconds = 75;

    struct Options {
        QString name;
        std::int64_t meetingID = 0;
        QString language; // "en-US"
        std::shared_ptr<Database> database;
        bool diarize = false;
        std::shared_ptr<SpeechRecognizer> recognizer;
        // Used only with `diarize`; without one, pieces are stored undivided.
        std::unique_ptr<SpeakerSeparation> separation;
        Clock* clock = nullptr; // the process clock when none
    };

    // The new channel has its first request running.
    static std::shared_ptr<Channel> make(Options options);
    ~Channel() override;

    QString name() const override { return m_name; }
    void setTee(std::shared_ptr<MeetingAudioWriter> tee) override { m_tee = std::move(tee); }
    void setOnSegment(SegmentCallback callback) override { m_onSegment = std::move(callback); }
    SegmentCallback onSegment() const override { return m_onSegment; }
    QString diagnostics() const override;
    void append(const PcmBuffer& buffer) override;
    void finish(std::chrono::milliseconds timeout) override;
    void whenIdle() override;

private:
    struct Request;

    explicit Channel(Options options);

    // Callers hold m_lock.
    void startRequest();
    void retire(const std::shared_ptr<Request>& request);

    void endInput();
    void handleResult(const std::shared_ptr<Request>& request, const std::optional<SpeechRecognizer::Result>& result,
                      const std::optional<SpeechRecognizer::Error>& error);
    void commit(const std::shared_ptr<Request>& request);
    void commitEnded(); // with m_lock held
    void store(const QList<TranscriptSegment>& lines);

    const QString m_name;
    const std::int64_t m_meetingID;
    const QString m_language;
    const std::shared_ptr<Database> m_database;
    const bool m_diarize;
    const std::shared_ptr<SpeechRecognizer> m_recognizer;
    Clock& m_clock;
    // Set on the main thread before audio flows, not changed after.
    std::shared_ptr<MeetingAudioWriter> m_tee;
    SegmentCallback m_onSegment;

    mutable std::mutex m_lock;
    std::condition_variable m_changed; // pending or committing went down
    std::unique_ptr<SpeakerSeparation> m_separation;
    std::shared_ptr<Request> m_current;
    std::vector<std::shared_ptr<Request>> m_stragglers; // audio ended, not yet committed; oldest first
    std::int64_t m_buffersReceived = 0;
    std::int64_t m_loudBuffers = 0;
    std::int64_t m_segmentsCommitted = 0;
    std::optional<QString> m_lastError; // "domain code"
    int m_committing = 0; // commits between taking a request's text and storing it
    bool m_finished = false;
};

} // namespace tavrik
