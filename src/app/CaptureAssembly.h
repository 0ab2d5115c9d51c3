#pragma once

#include "app/AppPart.h"
#include "capture/FileIndexer.h"
#include "capture/RememberNow.h"
#include "capture/WindowContext.h"
#include "common/Clock.h"
#include "common/HeapRelease.h"
#include "common/SerialQueue.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

struct AppEnvironment;
class CaptureControl;
class CaptureWriter;
class ClipboardWatcher;
class Database;
class EmbeddingServices;
class ErrorMemory;
class FrameProcessor;
class FrameReader;
class FrameStores;
class OCRTextReader;
class RetentionManager;
class StorageSession;
class TextExtractor;
class TextRecognizer;

// The capture chain behind the pipeline, built once storage is open (and
// again after "start fresh"): the batching writer, the video stores of every
// display with their delayed seal pass, the frame reader, retention, the
// clipboard watcher, the document indexer, the text extractor and the frame
// processor, installed last so kept frames are read and stored from then on.
// The ids of stored captures go to the embedding indexer, then to the error
// memory, then out as live screen events.
// Without open storage it builds nothing. It also keeps the launch-time
// privacy loop (the front window's private window and password field, once a
// second), which also rests the segment encoders and gives the allocator's free
// memory back once no frame was kept for kHeapReleaseAfter, and the statistics
// loop (database figures into the capture counters, every five seconds).
//
// Main thread only; services it hands to other threads are shared.
class CaptureAssembly final : public QObject, public AppPart {
    Q_OBJECT
public:
    static constexpr Clock::Duration kSealDelay{5000};
    static constexpr Clock::Duration kStatsInterval{5000};
    static constexpr Clock::Duration kPrivacyInterval{1000};
    static constexpr Clock::Duration kFirstIndexPassDelay{60'000};
    static constexpr Clock::Duration kHeapReleaseAfter{10'000};

    // `recordingActive` tells whether the user lets Tavrik record now.
    CaptureAssembly(AppEnvironment& environment, const AppSettings& settings, CaptureControl& control, StorageSession& storage,
                    const EmbeddingServices& embeddings, std::function<bool()> recordingActive, QObject* parent = nullptr);
    ~CaptureAssembly() override;

    bool observes(AppSettings::Key key) const override;
    void applySettings(const AppSettings& settings) override;

    // Stores that the first-hour notification went out (the settings are
    // the owner's to write). Main thread.
    std::function<void()> markFirstHourNotified;

    // Builds the storage-bound chain and installs the processor.
    void start();
    void startStatsTask();
    void startPrivacyTask();
    // Runs once a second with the last accessibility answer, from the first
    // privacy probe on: the meeting steps (call detection, the ambient audio
    // memory).
    void setMeetingStep(std::function<void(bool accessibilityTrusted)> step) { m_meetingStep = std::move(step); }
    // Quitting, after the streams stopped: the frames handed over reach the
    // store, the open segments are finished and sealed, the writer's buffer
    // written.
    void finish();
    // The open segments are closed as soon as capture pauses.
    void finishSegmentsInBackground();
    void setIndexedFolders(const QStringList& folders);

    // Remember-now's ties to the windows: closing the tray's panel, the screen
    // permission and what follows a stored moment (the shell's inputs and
    // notices are the assembly's own). Set once, before the first request.
    void setRememberShell(RememberNow::Shell shell) { m_rememberShell = std::move(shell); }
    // Stores the screen under the pointer as a pinned moment; the outcome is
    // told by a notification when it fails. Made on first use.
    void rememberNow();

    CaptureWriter* writer() const { return m_writer.get(); }
    FrameProcessor* frameProcessor() const { return m_frameProcessor.get(); }
    ClipboardWatcher* clipboard() const { return m_clipboard.get(); }
    FileIndexer* fileIndexer() const { return m_fileIndexer.get(); }
    const FileIndexer::Status& fileIndexStatus() const { return m_fileIndexStatus; }
    FrameStores* frameStores() const { return m_frameStores.get(); }
    const std::shared_ptr<FrameStores>& sharedFrameStores() const { return m_frameStores; }
    FrameReader* frameReader() const { return m_frameReader.get(); }
    // Remembers the errors developer tools show; null until the chain is built.
    ErrorMemory* errorMemory() const { return m_errorMemory.get(); }
    const std::shared_ptr<FrameReader>& sharedFrameReader() const { return m_frameReader; }
    RetentionManager* retention() const { return m_retention.get(); }
    bool isStatsLoopRunning() const { return m_statsTask.isActive(); }
    std::shared_ptr<OCRTextReader> ocrReader();

signals:
    void fileIndexStatusChanged();

private:
    void privacyProbed(const ContextProvider::PrivacyProbe& probe, bool trusted);
    void restAfterStillSpell();

    AppEnvironment& m_environment;
    const AppSettings& m_settings;
    CaptureControl& m_control;
    StorageSession& m_storage;
    const EmbeddingServices& m_embeddings;
    const std::function<bool()> m_recordingActive;

    // Made at creation, wired and started with the chain; none without a
    // clipboard (no display).
    std::unique_ptr<ClipboardWatcher> m_clipboard;
    // Shared with the writer's inserted-rows callback, which may run on the
    // writer's queue after the chain was rebuilt.
    std::shared_ptr<ErrorMemory> m_errorMemory;
    // Shared with the frame processor.
    std::shared_ptr<CaptureWriter> m_writer;
    // Shared with the delayed seal pass and the segment finishing on pause,
    // which run on worker threads and may outlive a restart of the chain.
    std::shared_ptr<FrameStores> m_frameStores;
    std::shared_ptr<FrameReader> m_frameReader;
    TimerHandle m_sealTask;
    std::unique_ptr<RetentionManager> m_retention;
    std::shared_ptr<OCRTextReader> m_ocrReader;
    std::shared_ptr<FileIndexer> m_fileIndexer;
    FileIndexer::Status m_fileIndexStatus;
    TimerHandle m_firstIndexPass;
    std::shared_ptr<TextExtractor> m_textExtractor;
    // Borrows the main display's frame store; declared after it, so it goes first.
    std::shared_ptr<FrameProcessor> m_frameProcessor;

    TimerHandle m_statsTask;
    std::unique_ptr<SerialQueue> m_statsQueue;
    TimerHandle m_privacyTask;
    std::unique_ptr<SerialQueue> m_privacyQueue;
    ContextProvider::PrivacyProbe m_lastPrivacy;
    // The accessibility answer of the last probe delivered; none before the first.
    std::optional<bool> m_lastTrusted;
    // Frames kept when the privacy probe last asked.
    std::int64_t m_keptAtPrivacyProbe = -1;
    // A still spell hands back what the busy one before it held.
    HeapRelease m_heapRelease;
    std::function<void(bool)> m_meetingStep;
    RememberNow::Shell m_rememberShell;
    // Requests in flight refer to it, so it stays once made.
    std::unique_ptr<RememberNow> m_rememberNow;
};

} // namespace tavrik
