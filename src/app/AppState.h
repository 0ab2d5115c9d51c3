#pragma once

#include "api/APIControl.h"
#include "app/StatusItemController.h"
#include "capture/ActivityMonitor.h"
#include "capture/CaptureIntent.h"
#include "capture/FileIndexer.h"
#include "capture/WindowContext.h"
#include "common/Clock.h"
#include "common/SerialQueue.h"
#include "storage/SegmentCipher.h"
#include "storage/StorageLock.h"
#include "storage/StoragePaths.h"
#include "storage/StorageRecovery.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace tavrik {

class AppSettings;
class CaptureMetrics;
class CaptureService;
class CaptureWriter;
class Clipboard;
class ClipboardWatcher;
class ContextProvider;
class FileManager;
class Database;
class FrameProcessor;
class FramePipeline;
class FrameReader;
class FrameStores;
class KeychainKey;
class MetricsSampler;
class OCRTextReader;
class PermissionManager;
class RememberNow;
class RetentionManager;
class ScreenEyes;
class Screenshot;
class ScreenSource;
class SecretStore;
class TextExtractor;
class WindowList;
class WindowManager;

// Where the application state gets what the desktop provides. The defaults are
// the real ones; tests hand in fakes, a temporary data folder and a manual clock.
struct AppEnvironment {
    Clock* clock = &Clock::system();
    SecretStore* secrets = nullptr; // null: the Secret Service
    std::function<QString()> dataRoot; // empty: StoragePaths::defaultRoot()
    std::function<std::unique_ptr<ScreenSource>()> makeScreenSource; // empty: the X11 display
    std::function<ActivitySources()> makeActivitySources; // empty: ActivitySources::system()
    std::shared_ptr<WindowList> windowList; // null: the X11 window manager's lists
    std::shared_ptr<ContextProvider> contextProvider; // null: over windowList and the AT-SPI bus
    std::function<bool()> accessibilityTrusted; // empty: the AT-SPI bus answers; any thread
    std::shared_ptr<OCRTextReader> ocr; // null: Tesseract
    std::shared_ptr<Clipboard> clipboard; // null: the X11 CLIPBOARD selection, none without a display
    std::shared_ptr<Screenshot> screenshot; // null: the X11 display
    bool launchedAsLoginItem = false; // the launch came from the autostart entry
    bool createStatusItem = true; // needs a QApplication
    std::shared_ptr<FileManager> fileManager; // null: the desktop's file manager over D-Bus
    int localAPIPreferredPort = LocalAPIServer::kPreferredPort;
    std::shared_ptr<ScreenEyes> screenEyes; // null: the X11 display, for the AI tools' screen routes
};

// The hub of the running application: it owns the settings, the permission
// and window managers, the capture chain, the storage objects and every
// long-lived service, and every window, the tray icon and the notifications
// reach the services through it.
//
// Start-up (bootstrap): prepare storage (data folder, lock, pending restore,
// diagnosis, keys, database, segment key), create the tray icon, start the
// services, open the first window. The services are built in a fixed order
// (startServices, startPipeline); each later subsystem adds its construction
// step at its place in that order. Without open storage, the storage-bound
// services are left out and everything else still runs.
//
// Observations are one-shot: a change of an observed setting (or of the
// screen permission, or of the capture intent) only schedules one main-thread
// task, which applies the change and registers again, so several changes in
// one turn lead to one application.
//
// Main thread only. Actions handed to services hold the state weakly.
class AppState : public QObject {
    Q_OBJECT
public:
    static constexpr Clock::Duration kSealDelay{5000};
    static constexpr Clock::Duration kSamplerInterval{1000};
    static constexpr Clock::Duration kStatsInterval{5000};
    static constexpr Clock::Duration kPrivacyInterval{1000};
    static constexpr Clock::Duration kFirstIndexPassDelay{60'000};
    static constexpr int kSnoozeSeconds = 3600;
    static constexpr int kDayStartHour = 5;

    AppState(AppSettings& settings, PermissionManager& permissions, WindowManager& windows, AppEnvironment environment = {},
             QObject* parent = nullptr);
    ~AppState() override;

    // The process's state over the shared settings, created on first use;
    // `environment` counts only on that first call.
    static AppState& shared(AppEnvironment environment = {});

    AppSettings& settings() const { return m_settings; }
    PermissionManager& permissions() const { return m_permissions; }
    WindowManager& windows() const { return m_windows; }
    CaptureMetrics& metrics() const { return *m_metrics; }
    FramePipeline& pipeline() const { return *m_pipeline; }
    CaptureService& capture() const { return *m_capture; }
    ActivityMonitor& monitor() const { return *m_monitor; }
    ContextProvider& contextProvider() const { return *m_contextProvider; }
    Clock& clock() const { return *m_environment.clock; }

    const std::optional<StoragePaths>& storagePaths() const { return m_storagePaths; }
    const std::optional<QString>& storageError() const { return m_storageError; }
    const std::optional<StorageRecovery::Problem>& storageProblem() const { return m_storageProblem; }
    const std::optional<SegmentCipher>& segmentCipher() const { return m_segmentCipher; }
    const std::shared_ptr<Database>& database() const { return m_database; }
    bool holdsStorageLock() const { return m_storageLock != nullptr; }
    CaptureWriter* writer() const { return m_writer.get(); }
    FrameProcessor* frameProcessor() const { return m_frameProcessor.get(); }
    ClipboardWatcher* clipboard() const { return m_clipboard.get(); }
    FileIndexer* fileIndexer() const { return m_fileIndexer.get(); }
    const FileIndexer::Status& fileIndexStatus() const { return m_fileIndexStatus; }
    FrameStores* frameStores() const { return m_frameStores.get(); }
    FrameReader* frameReader() const { return m_frameReader.get(); }
    RetentionManager* retention() const { return m_retention.get(); }
    StatusItemController* statusItem() const { return m_statusItem; }
    bool isStatsLoopRunning() const { return m_statsTask.isActive(); }

    // The local API: its bound port (0 when none), its last start failure, and
    // the control behind the Connect card's actions (token renewal, reveal,
    // backups).
    int localAPIPort() const { return m_api->port(); }
    const std::optional<QString>& localAPIError() const { return m_api->error(); }
    APIControl& localAPI() const { return *m_api; }
    void renewLocalAPIToken();
    void revealLocalAPIConfig();

    // Start-up. False when another process holds the data folder: the launch
    // must end (the delegate quits it), and nothing else was started.
    bool bootstrap();
    // False only when another process holds the data-folder lock.
    bool prepareStorage();
    void startServices();
    void startPipeline();
    void applySettings();
    void observeSettings();
    void observeIntent();
    void startStatsTask();
    void startPrivacyTask();
    // The storage part of quitting, after the screen streams have stopped:
    // the frames in flight are processed, the open segment finished and
    // sealed, the writer's buffer written.
    void shutdown();

    // Status answers (computed on every read).
    bool recordingActive() const;
    bool needsOnboarding() const;
    bool isMeetingRecording() const;
    QString statusTitle() const;
    QString captureStatusMessage() const;

    // Actions.
    void pauseForOneHour();
    void resumeFromPause();
    void setRecordingEnabled(bool enabled);
    void startFresh();
    bool launchedAsLoginItem() const { return m_environment.launchedAsLoginItem; }
    void dayStarted(const QDateTime& now);
    void setIndexedFolders(const QStringList& folders);
    // Stores the screen under the pointer as a pinned moment; the outcome is
    // told by a notification when it fails.
    void rememberNow();

signals:
    void storagePathsChanged();
    void storageErrorChanged();
    void storageProblemChanged();
    void databaseChanged();
    void fileIndexStatusChanged();
    // After each run of applySettings.
    void settingsApplied();
    // Any input of the status answers changed.
    void statusChanged();
    // The local API's port or error changed.
    void localAPIChanged();

private:
    void setStoragePaths(const StoragePaths& paths);
    void setStorageError(const std::optional<QString>& error);
    void setStorageProblem(const std::optional<StorageRecovery::Problem>& problem);
    void setDatabase(std::shared_ptr<Database> database);
    void openStorage(const StoragePaths& paths);
    void intentDidChange();
    void privacyProbed(bool privateWindow, bool secureFieldFocused);
    void loadOCRInBackground();
    std::shared_ptr<OCRTextReader> ocrReader();
    void settingChanged();
    APIControl::Storage apiStorage() const;
    void makeLocalAPIControl();

    AppSettings& m_settings;
    PermissionManager& m_permissions;
    WindowManager& m_windows;
    AppEnvironment m_environment;

    std::shared_ptr<CaptureMetrics> m_metrics;
    std::unique_ptr<FramePipeline> m_pipeline;
    std::unique_ptr<ScreenSource> m_screenSource;
    std::unique_ptr<CaptureService> m_capture;
    std::unique_ptr<ActivityMonitor> m_monitor;
    // Shared with the text extractor, the frame processor and the privacy
    // probe, which use it on their own threads.
    std::shared_ptr<WindowList> m_windowList;
    std::shared_ptr<ContextProvider> m_contextProvider;
    std::function<bool()> m_accessibilityTrusted;
    // Made at creation, wired and started with the pipeline; none without a
    // clipboard (no display).
    std::unique_ptr<ClipboardWatcher> m_clipboard;

    std::optional<StoragePaths> m_storagePaths;
    std::optional<QString> m_storageError;
    std::unique_ptr<StorageLock> m_storageLock;
    std::optional<StorageRecovery::Problem> m_storageProblem;
    std::optional<SegmentCipher> m_segmentCipher;
    std::shared_ptr<Database> m_database;
    // Kept for the backup operations of the local API control.
    std::unique_ptr<KeychainKey> m_keychain;

    // Shared with the frame processor.
    std::shared_ptr<CaptureWriter> m_writer;
    // Shared with the delayed seal pass and the segment finishing on pause,
    // which run on worker threads and may outlive a pipeline restart.
    std::shared_ptr<FrameStores> m_frameStores;
    std::shared_ptr<FrameReader> m_frameReader;
    TimerHandle m_sealTask;
    // Declared after the database it borrows, so it goes first.
    std::unique_ptr<RetentionManager> m_retention;
    // The recognition engine takes a while to load; it loads beside the
    // storage preparation.
    std::future<std::shared_ptr<OCRTextReader>> m_ocrLoad;
    std::shared_ptr<OCRTextReader> m_ocrReader;
    std::shared_ptr<FileIndexer> m_fileIndexer;
    FileIndexer::Status m_fileIndexStatus;
    TimerHandle m_firstIndexPass;
    std::shared_ptr<TextExtractor> m_textExtractor;
    // Borrows the main display's frame store; declared after it, so it goes first.
    std::shared_ptr<FrameProcessor> m_frameProcessor;

    QPointer<StatusItemController> m_statusItem;
    std::unique_ptr<MetricsSampler> m_sampler;
    TimerHandle m_statsTask;
    std::unique_ptr<SerialQueue> m_statsQueue;
    TimerHandle m_privacyTask;
    std::unique_ptr<SerialQueue> m_privacyQueue;
    ContextProvider::PrivacyProbe m_lastPrivacy;
    // Made on first use; requests in flight refer to it, so it stays.
    std::unique_ptr<RememberNow> m_rememberNow;

    // The router's health route reads this from its pool threads.
    std::shared_ptr<std::atomic<bool>> m_recordingActiveForAPI = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<FileManager> m_fileManager;
    // Shared with the screen routes of every router made.
    std::shared_ptr<ScreenEyes> m_screenEyes;
    // Declared last: its destructor stops the server before the storage
    // objects its routes read go away.
    std::unique_ptr<APIControl> m_api;

    bool m_servicesStarted = false;
    bool m_settingsObserved = false;
    bool m_intentObserved = false;
};

} // namespace tavrik
