#pragma once

#include "platform/audio/PcmBuffer.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class MeetingAudioWriter;

// One transcribing audio source of a recording: takes the source's buffers,
// stores what it recognises as transcript lines and tells the recorder about
// each committed piece. The recorder holds "you" (the microphone) first, then
// "others" (the system audio).
//
// Shared between the input threads, the recognition callbacks and the
// recorder; each implementation guards its own state. `tee` and `onSegment`
// are set on the main thread before audio flows and not changed after.
class TranscriptionChannel {
public:
    using SegmentCallback = std::function<void(const QString& text)>;
    // A preview of text not yet committed; none clears it.
    using PartialCallback = std::function<void(const std::optional<QString>& text)>;

    virtual ~TranscriptionChannel() = default;

    // "you" for the microphone; "others" for the system audio and for the
    // ambient memory's microphone. Fixed at construction.
    virtual QString name() const = 0;

    // The meeting's mixed-audio writer, or none. A transcribing channel hands
    // it every buffer, first, even after finish() began.
    virtual void setTee(std::shared_ptr<MeetingAudioWriter> tee) = 0;

    // Called once per committed piece, never with empty text, after its
    // lines were handed to the database; on any thread.
    virtual void setOnSegment(SegmentCallback callback) = 0;
    virtual SegmentCallback onSegment() const = 0;

    // In-progress text; only channels that make it override this.
    virtual void setOnPartial(PartialCallback) {}

    // One line of counters for the meeting's diagnostics record, read after
    // finish().
    virtual QString diagnostics() const = 0;

    // One buffer of the source's audio, in the source's own format. Buffers
    // of one source arrive one at a time, in order. Never touches the
    // database or waits for recognition.
    virtual void append(const PcmBuffer& buffer) = 0;

    // Ends the work: later buffers are no longer transcribed; what is held is
    // committed, work in flight is waited for at most about `timeout`, then
    // whatever is outstanding is committed as it stands. Blocks; call it off
    // the main thread. Never throws.
    virtual void finish(std::chrono::milliseconds timeout) = 0;

    // Blocks until no recognition or commit is in flight, without a limit:
    // what finish() gave up waiting for still lands before the recorder
    // decides a meeting had no speech or summarises it.
    virtual void whenIdle() {}

    // 0 for "you", 1 for any other name: the writer's source index.
    int sourceIndex() const { return name() == QStringLiteral("you") ? 0 : 1; }
    // "Microphone" for "you", "Computer audio" for any other name: opens the
    // diagnostics line.
    QString sourceLabel() const { return name() == QStringLiteral("you") ? QStringLiteral("Microphone") : QStringLiteral("Computer audio"); }
};

// A buffer has sound when it has no float samples, no frames, or when the
// loudest of every eighth sample of its first channel is above 0.01.
bool hasSound(const PcmBuffer& buffer);

} // namespace tavrik
