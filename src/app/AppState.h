#pragma once

#include "api/APIControl.h"
#include "app/AppEnvironment.h"
#include "app/AppSettings.h"
#include "app/CaptureAssembly.h"
#include "app/CaptureControl.h"
#include "app/GlobalShortcuts.h"
#include "app/LocalAPIWiring.h"
#include "app/StatusItemController.h"
#include "app/StorageSession.h"
#include "capture/ActivityMonitor.h"
#include "capture/CaptureIntent.h"
#include "capture/FileIndexer.h"
#include "capture/RecordingState.h"
#include "common/Clock.h"
#include "ui/settings/SettingsTab.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrik {

class AgentServices;
class AppSettings;
class CaptureMetrics;
class CaptureService;
class CaptureWriter;
class ClipboardWatcher;
class ContextProvider;
class Database;
class DigestScheduler;
class Embedder;
class EmbeddingIndexer;
class EmbeddingServices;
class ErrorMemory;
class FrameProcessor;
class HomeServices;
class FramePipeline;
class InsightsServices;
class MeetingPanelHost;
class MeetingServices;
class ConnectorServices;
class SharingServices;
class RecorderServices;
class SearchServices;
class RewindServices;
class MeetingsWindowServices;
class MeetingsViewModel;
class TimelineViewModel;
class UpcomingMeetings;
class SearchViewModel;
class FrameReader;
class FrameStores;
class ModelServices;
class PermissionManager;
class PhoneServices;
class PhoneSync;
class RetentionManager;
class WatchServices;
class SettingsServices;
class WindowManager;
class WorkflowRunner;

// The hub of the running application: every window, the tray icon and the
// notifications reach the services through it. It is composed of parts with
// one job each (AppPart): the storage session, the front of the capture chain
// (streams, monitor, pipeline), the storage-bound capture assembly, and the
// local API wiring; each later subsystem adds one part, and one line in the
// start-up and quit lists below. The state keeps the public face (accessors,
// actions and status answers) and forwards.
//
// Start-up (bootstrap): prepare storage (data folder, lock, pending restore,
// diagnosis, keys, database, segment key), create the tray icon, start the
// services, open the first window. Without open storage, the storage-bound
// services are left out and everything else still runs.
//
// Observations are one-shot: a change of a setting some part observes (or of
// the screen permission, or of the capture intent) only schedules one
// main-thread task, which applies the settings to every part and registers
// again, so several changes in one turn lead to one application.
//
// Main thread only. Actions handed to services hold the state weakly.
class AppState : public QObject {
    Q_OBJECT
public:
    static constexpr int kSnoozeSeconds = 3600;
    static constexpr int kDayStartHour = 5;

    AppState(AppSettings& settings, PermissionManager& permissions, WindowManager& windows, AppEnvironment environment = {},
             QObject* parent = nullptr);
    ~AppState() override;

    // The process's state over the shared settings, created on first use;
    // `environment` counts only on that first call. Backends the environment
    // leaves unset are the real ones (AppEnvironment::system).
    static AppState& shared(AppEnvironment environment = {});

    AppSettings& settings() const { return m_settings; }
    PermissionManager& permissions() const { return m_permissions; }
    WindowManager& windows() const { return m_windows; }
    CaptureMetrics& metrics() const { return m_captureControl->metrics(); }
    FramePipeline& pipeline() const { return m_captureControl->pipeline(); }
    CaptureService& capture() const { return m_captureControl->capture(); }
    ActivityMonitor& monitor() const { return m_captureControl->monitor(); }
    ContextProvider& contextProvider() const { return *m_environment.contextProvider; }
    Clock& clock() const { return *m_environment.clock; }
    // The desktop's file manager (shows a file or folder in its window).
    const std::shared_ptr<FileManager>& fileManager() const { return m_environment.fileManager; }

    const std::optional<StoragePaths>& storagePaths() const { return m_storage->paths(); }
    const std::optional<QString>& storageError() const { return m_storage->error(); }
    const std::optional<StorageRecovery::Problem>& storageProblem() const { return m_storage->problem(); }
    const std::optional<SegmentCipher>& segmentCipher() const { return m_storage->segmentCipher(); }
    const std::shared_ptr<Database>& database() const { return m_storage->database(); }
    bool holdsStorageLock() const { return m_storage->holdsLock(); }
    CaptureWriter* writer() const { return m_captureAssembly->writer(); }
    FrameProcessor* frameProcessor() const { return m_captureAssembly->frameProcessor(); }
    ClipboardWatcher* clipboard() const { return m_captureAssembly->clipboard(); }
    FileIndexer* fileIndexer() const { return m_captureAssembly->fileIndexer(); }
    const FileIndexer::Status& fileIndexStatus() const { return m_captureAssembly->fileIndexStatus(); }
    FrameStores* frameStores() const { return m_captureAssembly->frameStores(); }
    FrameReader* frameReader() const { return m_captureAssembly->frameReader(); }
    RetentionManager* retention() const { return m_captureAssembly->retention(); }
    ErrorMemory* errorMemory() const { return m_captureAssembly->errorMemory(); }
    StatusItemController* statusItem() const { return m_statusItem; }
    GlobalShortcuts& shortcuts() const { return *m_shortcuts; }
    bool isStatsLoopRunning() const { return m_captureAssembly->isStatsLoopRunning(); }
    // Search by meaning: the embedder, and the indexer of the open database
    // (null until the pipeline started over open storage).
    const Embedder& embedder() const;
    // Whether an embedding model is installed.
    bool embeddingInstalled() const;
    EmbeddingIndexer* embeddingIndexer() const;
    // The hourly digest, blocks and reminders of the open database (null
    // until the pipeline started over open storage).
    DigestScheduler* digestScheduler() const;
    // The search panel's model, made with the state.
    SearchViewModel& searchModel() const;
    const SearchServices& searchServices() const { return *m_search; }
    // Rewind's model, made with the state.
    TimelineViewModel& timelineModel() const;
    // The next meetings of the desktop's calendars, made on first use.
    UpcomingMeetings& upcomingMeetings();
    // The recorder, the call detector and their once-a-second steps.
    MeetingServices& meetings() const { return *m_meetings; }
    ConnectorServices& connectors() const { return *m_connectors; }
    SharingServices& sharing() const { return *m_sharing; }
    RecorderServices& screenRecorder() const { return *m_recorder; }
    // Phone sync (the paired phones and the sync server) and the inbox for
    // the recordings the phone sends.
    PhoneServices& phone() const { return *m_phone; }
    PhoneSync& phoneSync() const;
    AgentServices& agents() const { return *m_agents; }
    // The one runner of agents while storage is open; null otherwise.
    std::shared_ptr<WorkflowRunner> workflowRunner() const;
    // A card saved or deleted an agent: its watched words and apps are read
    // again, and the home window shows the change.
    void agentsChanged();
    // The live meeting side panel and its view's model.
    MeetingPanelHost& meetingPanel() const { return *m_meetingPanel; }
    // The meetings window's model, made with the state and kept; and the
    // window shown on one meeting.
    MeetingsViewModel& meetingsModel() const;
    void openMeeting(std::int64_t meetingID);
    // The home window's model and frame, made with the state and kept.
    HomeServices& home() const { return *m_home; }
    // The words watched for on screen.
    WatchServices& watch() const { return *m_watch; }
    // The settings window's pages and their cards.
    SettingsServices& settingsWindow() const { return *m_settingsWindow; }
    // The settings page a window asked for, until the settings window shows
    // it (kept by the settings window). Setting the value it holds stores it
    // without a signal.
    std::optional<SettingsTab> requestedSettingsTab() const;
    void setRequestedSettingsTab(std::optional<SettingsTab> tab);
    // Where the answer model is chosen and set up.
    void openModelSettings();
    // The services this state was made over (fakes in tests).
    const AppEnvironment& environment() const { return m_environment; }

    // The local API: its bound port (0 when none), its last start failure, and
    // the control behind the Connect card's actions (token renewal, reveal)
    // and the backups' archive work.
    int localAPIPort() const { return m_localAPI->control().port(); }
    const std::optional<QString>& localAPIError() const { return m_localAPI->control().error(); }
    APIControl& localAPI() const { return m_localAPI->control(); }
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
    // The one answer every surface shows, with the reason and the pause's end.
    RecordingState recordingState() const;
    bool needsOnboarding() const;
    bool isMeetingRecording() const;
    QString statusTitle() const;
    QString captureStatusMessage() const;

    // Actions.
    void pauseForOneHour();
    void resumeFromPause();
    void setRecordingEnabled(bool enabled);
    // A click on a recording status: resumes the user's pause, asks for the
    // screen where it cannot be read, else flips the switch.
    void changeRecording();
    // An empty page's "Turn Recording on": the switch, or the welcome where
    // the screen cannot be read yet (the switch alone would change nothing).
    void turnRecordingOn();
    // Settings → Connect, whose Library card sets sharing up.
    void openSharingSettings();
    void startFresh();
    bool launchedAsLoginItem() const { return m_environment.launchedAsLoginItem; }
    void dayStarted(const QDateTime& now);
    void setIndexedFolders(const QStringList& folders);
    // Stores the screen under the pointer as a pinned moment; the outcome is
    // told by a notification when it fails.
    void rememberNow();
    // Closes the status item's popover, then starts or stops a screen recording.
    void toggleScreenRecording();
    // Meetings: start (ending a running ambient recording first) and stop.
    void toggleMeetingRecording();
    void stopMeetingRecording(std::function<void()> done = {});
    // Quitting: stops a running meeting recording and screen recording and
    // waits until they are stored (the screen recording within the
    // meeting's limit; past it, the next start stores it).
    void stopRecordingsForQuit();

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
    void requestedSettingsTabChanged();

private:
    void intentDidChange();
    void settingChanged(AppSettings::Key key);
    // One application of the settings to every part, once per turn.
    void scheduleApplySettings();

    AppSettings& m_settings;
    PermissionManager& m_permissions;
    WindowManager& m_windows;
    AppEnvironment m_environment;

    // Every part, made in the order below and destroyed in the reverse one,
    // so a part never outlives what it borrows: the settings window first
    // (its cards read every part), the local API's server stopped before the
    // capture chain and storage its routes read, storage after everything
    // that holds its database.
    AppParts m_parts;
    CaptureControl* m_captureControl = nullptr;
    StorageSession* m_storage = nullptr;
    // Before the capture chain and the local API, which borrow it.
    EmbeddingServices* m_embeddings = nullptr;
    CaptureAssembly* m_captureAssembly = nullptr;
    GlobalShortcuts* m_shortcuts = nullptr;
    LocalAPIWiring* m_localAPI = nullptr;
    ModelServices* m_models = nullptr;
    ConnectorServices* m_connectors = nullptr;
    SharingServices* m_sharing = nullptr;
    RecorderServices* m_recorder = nullptr;
    PhoneServices* m_phone = nullptr;
    AgentServices* m_agents = nullptr;
    SearchServices* m_search = nullptr;
    RewindServices* m_rewind = nullptr;
    InsightsServices* m_insights = nullptr;
    MeetingServices* m_meetings = nullptr;
    MeetingPanelHost* m_meetingPanel = nullptr; // after the meetings it shows
    MeetingsWindowServices* m_meetingsWindow = nullptr;
    // After the Rewind and meetings models its pages show.
    HomeServices* m_home = nullptr;
    WatchServices* m_watch = nullptr;
    // Last: its cards read every part above when a page is shown.
    SettingsServices* m_settingsWindow = nullptr;
    // The parts that apply settings, in the order they apply them.
    std::vector<AppPart*> m_applying;

    QPointer<StatusItemController> m_statusItem;
    std::unique_ptr<UpcomingMeetings> m_upcomingMeetings; // made on first use

    bool m_servicesStarted = false;
    bool m_settingsObserved = false;
    bool m_intentObserved = false;
};

} // namespace tavrik
