#include "app/AppState.h"

#include "app/AppStatus.h"
#include "app/EmbeddingServices.h"
#include "app/HomeServices.h"
#include "app/InsightsServices.h"
#include "app/MeetingPanelHost.h"
#include "app/MeetingServices.h"
#include "app/MeetingsWindowServices.h"
#include "app/NoteServices.h"
#include "app/OnboardingServices.h"
#include "meetings/audio/MeetingAudioSweep.h"
#include "meetings/recorder/MeetingRecorder.h"
#include "app/Notifier.h"
#include "app/RewindServices.h"
#include "ui/rewind/TimelineViewModel.h"
#include "ui/search/SearchViewModel.h"
#include "ui/settings/SettingsHost.h"
#include "app/AgentServices.h"
#include "ui/home/HomeModel.h"
#include "app/ConnectorServices.h"
#include "app/SharingServices.h"
#include "app/RecorderServices.h"
#include "recorder/ScreenRecorder.h"
#include "ui/recorder/RecordingsModel.h"
#include "ui/meetings/MeetingsViewModel.h"
#include "app/PhoneServices.h"
#include "app/SearchServices.h"
#include "app/SettingsServices.h"
#include "app/PermissionManager.h"
#include "app/StatusItemController.h"
#include "app/ModelServices.h"
#include "app/WatchServices.h"
#include "app/LicensesWindow.h"
#include "app/WindowManager.h"
#include "capture/CaptureService.h"
#include "capture/FrameProcessor.h"
#include "capture/FrameStore.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "platform/desktop/FloatingWindows.h"
#include "meetings/UpcomingMeetings.h"
#include "ui/design/DesignSystem.h"
#include "ui/storage/StorageProblemModel.h"

#include <QApplication>
#include <QEventLoop>
#include <QHash>
#include <QMenu>

#include <algorithm>

namespace tavrik {

namespace {

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

// Each holds the state weakly. Rewind has no window of its own, so the window
// manager never reports it visible and its shortcut always opens it.
GlobalShortcuts::Handlers shortcutHandlers(QPointer<AppState> self)
{
    const auto toggle = [self](WindowManager::Kind kind) {
        if (!self)
            return;
        if (self->windows().isVisible(kind))
            self->windows().close(kind);
        else
            self->windows().open(kind);
    };
    return {[toggle] { toggle(WindowManager::Kind::search); }, [toggle] { toggle(WindowManager::Kind::timeline); },
            [self] {
                if (self)
                    self->rememberNow();
            },
            [self] {
                if (self)
                    self->toggleScreenRecording();
            }};
}

// Remember-now's ties to the tray panel, the permission, the search panel and
// the note window; each holds the state weakly.
RememberNow::Shell rememberShell(QPointer<AppState> self)
{
    RememberNow::Shell shell;
    shell.closePanel = [self] {
        if (self && self->statusItem())
            self->statusItem()->closePopover();
    };
    shell.screenRecordingGranted = [self] { return self && self->permissions().screenRecording() == PermissionStatus::granted; };
    // The note window asks what the moment is about as soon as its picture
    // is taken, and learns the moment's row once it is stored: the user never
    // waits for the recognition. Request numbers to the window's openings.
    auto openings = std::make_shared<QHash<std::uint64_t, std::uint64_t>>();
    shell.pictureTaken = [self, openings](std::uint64_t request, const QString& appName) {
        if (!self)
            return;
        if (const std::optional<std::uint64_t> opening = NoteServices::showPending(self->windows(), appName, RememberNow::kNoteHeadline))
            openings->insert(request, *opening);
    };
    // An open search shows the new moment; nobody shows its note.
    shell.stored = [self, openings](const RememberNow::Stored& stored) {
        if (!self)
            return;
        if (self->windows().isVisible(WindowManager::Kind::search))
            self->searchModel().search(true);
        NoteViewModel* notes = self->windows().noteModel();
        if (notes && openings->contains(stored.request))
            notes->attach(openings->take(stored.request), stored.id);
        else
            NoteServices::show(self->windows(), stored.id, stored.appName, RememberNow::kNoteHeadline, true, {});
    };
    shell.notStored = [self, openings](std::uint64_t request) {
        const std::uint64_t opening = openings->take(request);
        if (NoteViewModel* notes = self ? self->windows().noteModel() : nullptr; notes && opening != 0)
            notes->drop(opening);
    };
    return shell;
}

} // namespace

AppState::AppState(AppSettings& settings, PermissionManager& permissions, WindowManager& windows, AppEnvironment environment,
                   QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_permissions(permissions)
    , m_windows(windows)
    , m_environment(AppEnvironment::system(std::move(environment)))
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_captureControl = m_parts.make<CaptureControl>(m_environment, m_permissions);
    m_storage = m_parts.make<StorageSession>(*m_environment.secrets, m_environment.dataRoot, clock());
    m_embeddings = m_parts.make<EmbeddingServices>(EmbeddingServices::Parts{m_settings, *m_environment.modelStore, m_environment.embedTexts,
                                                                            clock(), *m_environment.resourceGovernor});
    m_captureAssembly = m_parts.make<CaptureAssembly>(m_environment, m_settings, *m_captureControl, *m_storage, *m_embeddings,
                                                      [this] { return recordingActive(); });
    m_captureAssembly->markFirstHourNotified = [this] { m_settings.setFirstHourNotified(true); };
    m_captureAssembly->setRememberShell(rememberShell(this));
    m_shortcuts = m_parts.make<GlobalShortcuts>(*m_environment.hotkeys, m_settings);
    m_localAPI =
        m_parts.make<LocalAPIWiring>(m_environment, *m_storage, *m_captureAssembly, *m_embeddings, [self = QPointer<AppState>(this)] {
            if (self)
                emit self->localAPIChanged();
        });
    ResourceGovernor::Unloaders unloaders = m_environment.modelUnloaders;
    if (!unloaders.vectors)
        unloaders.vectors = m_embeddings->vectorsUnloader();
    m_models = m_parts.make<ModelServices>(ModelServices::Parts{m_settings, *m_environment.localModel, m_environment.modelBackends,
                                                                *m_environment.resourceGovernor, std::move(unloaders),
                                                                *m_environment.modelStore, m_environment.releaseModel});
    m_environment.answerModel = &m_models->answerModel();
    connect(m_storage, &StorageSession::pathsChanged, this, [this] { m_models->setStoragePaths(m_storage->paths()); });
    m_connectors = m_parts.make<ConnectorServices>(ConnectorServices::Parts{m_environment, m_settings, [this] { return database(); }});
    m_sharing = m_parts.make<SharingServices>(m_environment, m_settings);
    m_recorder = m_parts.make<RecorderServices>(
        RecorderServices::Parts{m_environment, m_settings, m_windows, &m_sharing->service(), [this] { return database(); },
                                [this]() -> const std::optional<StoragePaths>& { return storagePaths(); },
                                [this] { openSharingSettings(); }});
    m_phone = m_parts.make<PhoneServices>(PhoneServices::Parts{m_environment, m_settings, [this] { return database(); }});
    m_agents = m_parts.make<AgentServices>(AgentServices::Parts{m_environment, m_settings, m_connectors->client()});
    m_localAPI->setWorkflowRunner(m_agents->runnerSource());
    m_parts.make<NoteServices>(NoteServices::Parts{m_windows, [this] { return database(); }});
    m_search = m_parts.make<SearchServices>(
        SearchServices::Parts{m_environment, m_settings, m_windows, *m_embeddings, [this] { return database(); }, m_connectors->sender()});
    m_rewind =
        m_parts.make<RewindServices>(RewindServices::Parts{m_environment, *m_search, [this] { return database(); },
                                                           [this] { return segmentCipher(); }, [this] { return retention(); }, m_windows});
    m_insights = m_parts.make<InsightsServices>(InsightsServices::Parts{m_settings, *m_environment.localModel, clock(),
                                                                        *m_environment.resourceGovernor, [this] { return fileIndexer(); },
                                                                        m_connectors->notesFolderSyncer(), m_agents->scheduleTrigger()});
    m_meetings = m_parts.make<MeetingServices>(MeetingServices::Parts{m_environment, m_settings, monitor(), *m_embeddings,
                                                                      [this] { return database(); }, [this] { return storagePaths(); },
                                                                      [this] { return segmentCipher(); }});
    m_meetingPanel = m_parts.make<MeetingPanelHost>(MeetingPanelHost::Parts{
        m_environment, m_settings, m_windows, *m_meetings, [self = QPointer<AppState>(this)](std::optional<std::int64_t> meetingID) {
            if (!self)
                return;
            if (meetingID)
                self->openMeeting(*meetingID);
            else
                self->m_windows.open(WindowManager::Kind::meetings);
        }});
    m_captureAssembly->setMeetingStep([self = QPointer<AppState>(this)](bool trusted) {
        if (self)
            self->m_meetings->tick(trusted);
    });
    connect(&m_meetings->recorder(), &MeetingRecorder::statusChanged, this, &AppState::statusChanged);
    connect(m_meetings, &MeetingServices::summaryStored, this, [sync = m_connectors->notesFolderSyncer()] { sync(); });
    connect(m_meetings, &MeetingServices::summaryStepDone, m_agents,
            [agents = m_agents](std::int64_t meetingID) { agents->raise(AgentEvent::meetingEnded(meetingID)); });
    m_meetingsWindow = m_parts.make<MeetingsWindowServices>(MeetingsWindowServices::Parts{
        m_environment, m_settings, m_windows, *m_meetings, [this] { return database(); }, [this] { return segmentCipher(); },
        [self = QPointer<AppState>(this)](const QDateTime& start, const QDateTime& end) {
            if (!self)
                return;
            self->m_windows.open(WindowManager::Kind::timeline);
            self->timelineModel().show(DateSpan{start, end});
        },
        m_connectors->notesFolderSyncer(), &m_sharing->service(), [recorder = &m_recorder->recorder()] { return recorder->phaseName(); },
        [self = QPointer<AppState>(this)] {
            if (self)
                self->toggleScreenRecording();
        },
        [this] { openSharingSettings(); }});
    connect(m_recorder, &RecorderServices::phaseChanged, m_meetingsWindow,
            [window = m_meetingsWindow] { window->model().refreshScreen(); });
    m_home = m_parts.make<HomeServices>(
        HomeServices::Parts{m_environment, m_settings, m_windows, *m_search, *m_rewind, *m_meetingsWindow, [this] { return database(); },
                            [this] { return recordingActive(); },
                            [this] { return m_settingsWindow ? connectionCards(m_settingsWindow->pages()) : QList<CardStack::Card>(); },
                            m_agents, [this] { agentsChanged(); },
                            [this] {
                                return m_recorder->makePageModel([self = QPointer<AppState>(this)] {
                                    if (self)
                                        self->toggleScreenRecording();
                                });
                            },
                            [insights = m_insights] { return insights->sharedScheduler(); }, [this] { return &upcomingMeetings(); },
                            [self = QPointer<AppState>(this)](std::int64_t meetingID) {
                                if (self)
                                    self->openMeeting(meetingID);
                            },
                            &phoneSync(), [this] { turnRecordingOn(); }, [this] { return recordingState(); },
                            [this] { changeRecording(); }});
    connect(this, &AppState::statusChanged, m_home, [this] { m_home->recordingDidChange(); });
    // The empty search panel and Rewind say what to do as recording stands.
    searchModel().setRecordingActive([this] { return recordingActive(); });
    timelineModel().setRecordingActive([this] { return recordingActive(); });
    const auto pausedLine = [this] {
        const RecordingState state = recordingState();
        return state.isOn() && !state.isRecording() ? state.label() : QString();
    };
    searchModel().setRecordingPause(pausedLine);
    timelineModel().setRecordingPause(pausedLine);
    timelineModel().setTurnRecordingOn([this] { turnRecordingOn(); });
    connect(this, &AppState::statusChanged, &searchModel(), &SearchViewModel::recordingDidChange);
    connect(this, &AppState::statusChanged, &timelineModel(), &TimelineViewModel::recordingDidChange);
    m_search->setMeetingOpener([self = QPointer<AppState>(this)](std::int64_t meetingID) {
        if (self)
            self->openMeeting(meetingID);
    });
    m_search->setModelSettingsOpener([self = QPointer<AppState>(this)] {
        if (self)
            self->openModelSettings();
    });
    m_models->answerModel().setSettingsOpener([self = QPointer<AppState>(this)] {
        if (self)
            self->openModelSettings();
    });
    m_search->setRewindOpener([self = QPointer<AppState>(this)](const SearchHit& hit) {
        if (!self)
            return;
        self->m_windows.open(WindowManager::Kind::timeline);
        self->timelineModel().open(hit);
    });
    m_watch = m_parts.make<WatchServices>([] { return Notifier::shared(); },
                                          [agents = QPointer<AgentServices>(m_agents)](const QString& term) {
                                              if (agents)
                                                  agents->watchHit(term);
                                          });
    connect(m_agents, &AgentServices::triggersChanged, this, [this] { m_watch->setAgentWords(m_agents->watchedWords()); });
    connect(&monitor(), &ActivityMonitor::frontmostBundleIDChanged, m_agents, [this] {
        m_agents->frontAppChanged(monitor().frontmostBundleID().value_or(QString()), recordingActive(), monitor().inputs().snoozedUntil);
    });
    const SettingsCardParts cardParts{m_settings,
                                      m_permissions,
                                      m_windows,
                                      m_environment,
                                      *m_storage,
                                      *m_captureAssembly,
                                      *m_embeddings,
                                      *m_shortcuts,
                                      *m_meetings,
                                      m_localAPI->control(),
                                      [this](bool enabled) { setRecordingEnabled(enabled); },
                                      [this](const QStringList& folders) { setIndexedFolders(folders); },
                                      [this](const QString& query) {
                                          searchModel().setQuery(query);
                                          m_windows.open(WindowManager::Kind::search);
                                      },
                                      [this](const QDateTime& start) { m_home->showRewindAt(start); },
                                      [this] { renewLocalAPIToken(); },
                                      [this] { revealLocalAPIConfig(); },
                                      [this](QObject* receiver, std::function<void()> changed) {
                                          connect(this, &AppState::localAPIChanged, receiver, std::move(changed));
                                      },
                                      [this] { return m_insights->sharedScheduler(); },
                                      m_connectors->client(),
                                      m_agents,
                                      [this] { agentsChanged(); },
                                      &m_sharing->service(),
                                      &m_phone->sync(),
                                      [recordings = &m_recorder->recordings()](const QString& slug) { recordings->clearSharedSlug(slug); },
                                      [phone = m_phone] { return phone->inboxProblem(); },
                                      [this] { return recordingState(); },
                                      [this] { resumeFromPause(); },
                                      [this](QObject* receiver, std::function<void()> changed) {
                                          connect(this, &AppState::statusChanged, receiver, std::move(changed));
                                      }};
    m_settingsWindow = m_parts.make<SettingsServices>(cardParts);
    m_parts.make<OnboardingServices>(OnboardingStepParts{*this, cardParts});
    connect(&m_settingsWindow->host(), &SettingsHost::requestedTabChanged, this, &AppState::requestedSettingsTabChanged);
    m_applying = {m_captureControl, m_captureAssembly, m_localAPI, m_shortcuts, m_models,  m_embeddings,
                  m_insights,       m_meetings,        m_watch,    m_agents,    m_sharing, m_phone};
    // Windows and the tray icon take light or dark from the desktop.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        DS::instance()->setColorScheme(m_environment.colorScheme);

    connect(m_storage, &StorageSession::pathsChanged, this, &AppState::storagePathsChanged);
    connect(m_storage, &StorageSession::errorChanged, this, &AppState::storageErrorChanged);
    connect(m_storage, &StorageSession::errorChanged, this, &AppState::statusChanged);
    connect(m_storage, &StorageSession::problemChanged, this, &AppState::storageProblemChanged);
    connect(m_storage, &StorageSession::databaseChanged, this, &AppState::databaseChanged);
    connect(m_captureAssembly, &CaptureAssembly::fileIndexStatusChanged, this, &AppState::fileIndexStatusChanged);

    // The observations are one-shot in effect: these connections stay, but a
    // change reacts only while its observation is registered.
    connect(&m_settings, &AppSettings::changed, this, [this](AppSettings::Key key) {
        if (key == AppSettings::Key::isRecordingEnabled || key == AppSettings::Key::didCompleteOnboarding)
            emit statusChanged();
        // Switched off while a Wayland desktop's chooser is up (this runs in
        // the request's wait): the chooser closes, no screen gets shared.
        if (key == AppSettings::Key::isRecordingEnabled && !m_settings.isRecordingEnabled())
            m_permissions.withdrawScreenRecordingRequest();
        // A pause belongs to recording that is on: the switch ends it either
        // way, so "on" records at once and "off" leaves nothing to resume.
        if (key == AppSettings::Key::isRecordingEnabled && monitor().inputs().snoozedUntil)
            monitor().setSnoozedUntil(std::nullopt);
        settingChanged(key);
    });
    connect(&m_permissions, &PermissionManager::screenRecordingChanged, this, [this] {
        emit statusChanged();
        scheduleApplySettings();
    });
    connect(&monitor(), &ActivityMonitor::intentChanged, this, [this] {
        emit statusChanged();
        if (!m_intentObserved)
            return;
        m_intentObserved = false;
        runOnMain(this, [this] { intentDidChange(); });
    });
    connect(&capture(), &CaptureService::statusChanged, this, &AppState::statusChanged);
    connect(this, &AppState::statusChanged, this, [this] { m_localAPI->setRecordingState(recordingState()); });

    // The storage-problem window reads the diagnosis from here and calls back
    // for its two ways out.
    m_windows.setRootView(WindowManager::Kind::storageProblem,
                          {QStringLiteral("Tavrik.Storage"), QStringLiteral("StorageProblemView"), [self = QPointer<AppState>(this)] {
                               if (!self)
                                   return QVariantMap();
                               auto* model = new StorageProblemModel({[] { QCoreApplication::quit(); },
                                                                      [self] {
                                                                          if (self)
                                                                              self->startFresh();
                                                                      }},
                                                                     self);
                               const auto push = [self, model] { model->setState(self->storageProblem(), self->storageError()); };
                               push();
                               connect(self, &AppState::storageProblemChanged, model, push);
                               connect(self, &AppState::storageErrorChanged, model, push);
                               return QVariantMap{{QStringLiteral("model"), QVariant::fromValue<QObject*>(model)}};
                           }});
    registerLicensesWindow(m_windows, m_environment.urlOpener);
    m_windows.setFrameStore(&m_settings.store());
    m_windows.setFrontAppProvider([self = QPointer<AppState>(this)]() -> std::optional<QString> {
        return self ? self->monitor().frontmostBundleID() : std::nullopt;
    });
    if (std::shared_ptr<FloatingWindows> floating = m_environment.floatingWindows)
        m_windows.setCompositedProbe([floating] { return floating->composited(); });
}

// The parts go in the reverse of their declared order: the local API first.
AppState::~AppState()
{
    // A backup run reads the local API's control, which goes before storage.
    m_storage->waitForBackup();
}

namespace {

// The process's state and the two parts it is built on, in the order they go.
struct SharedState {
    QPointer<AppState> state;
    QPointer<WindowManager> windows;
    QPointer<PermissionManager> permissions;
};

SharedState& sharedState()
{
    static SharedState shared;
    return shared;
}

// Runs as the application object starts to go, while it is still whole: left
// to its children's turn, a window still up (one under the pointer, say)
// would ask for the application after it had gone, and say so in the journal.
void destroySharedState()
{
    SharedState& shared = sharedState();
    delete shared.state.data();
    delete shared.windows.data();
    delete shared.permissions.data();
}

} // namespace

AppState& AppState::shared(AppEnvironment environment)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    static AppState* state = [&] {
        AppEnvironment system = AppEnvironment::system(std::move(environment));
        auto* permissions = new PermissionManager({system.screenCaptureAccess, system.accessibility, system.accessibilitySwitch,
                                                   [] { return AppSettings::shared().captureAllDisplays(); }},
                                                  AppSettings::shared().store(), *system.clock, QCoreApplication::instance());
        auto* windows = new WindowManager(QCoreApplication::instance());
        auto* made = new AppState(AppSettings::shared(), *permissions, *windows, std::move(system), QCoreApplication::instance());
        sharedState() = {made, windows, permissions};
        qAddPostRoutine(destroySharedState);
        return made;
    }();
    return *state;
}

// ---- Start-up ---------------------------------------------------------------

bool AppState::bootstrap()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // Done already when the program's entry ran first; a second call is free.
    // Fonts need a GUI application, which headless runs of the state lack.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        ds::registerBundledFonts();
    // A Wayland desktop is asked for the screen first: a login start shows a
    // window only if the person declines, so nothing is loaded for it ahead.
    const bool mayAskDesktopFirst = m_environment.wayland && m_settings.didCompleteOnboarding() && m_settings.isRecordingEnabled()
        && m_permissions.screenRecording() != PermissionStatus::granted;
    // The window shown at the end of this, prepared beside the storage.
    if (!launchedAsLoginItem() || (needsOnboarding() && !mayAskDesktopFirst))
        m_windows.warmUpGraphics();
    if (!prepareStorage())
        return false;

    if (m_environment.createStatusItem && qobject_cast<QApplication*>(QCoreApplication::instance()))
        m_statusItem = new StatusItemController(*this, this);
    m_shortcuts->registerGlobalShortcuts(shortcutHandlers(this));

    startServices();

    // A first start must show something: the home window when onboarding
    // cannot open.
    if (storageProblem()) {
        m_windows.open(WindowManager::Kind::storageProblem);
    } else if (m_environment.wayland && m_settings.didCompleteOnboarding() && m_settings.isRecordingEnabled()
               && m_permissions.screenRecording() != PermissionStatus::granted) {
        // A Wayland desktop shares the screen only when asked: its chooser
        // opens (once, while the choice it saves holds); the welcome steps
        // say why when no screen was shared.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_permissions.requestScreenRecording();
                // Switched off while asked: the person has answered already.
                const bool declined = m_settings.isRecordingEnabled() && needsOnboarding();
                if (declined && m_windows.canOpen(WindowManager::Kind::onboarding))
                    m_windows.open(WindowManager::Kind::onboarding);
                else if (declined || !launchedAsLoginItem())
                    m_windows.open(WindowManager::Kind::home); // launched by hand: shown once answered
            },
            Qt::QueuedConnection);
    } else if (needsOnboarding() && m_windows.canOpen(WindowManager::Kind::onboarding))
        m_windows.open(WindowManager::Kind::onboarding);
    else if (needsOnboarding() || !launchedAsLoginItem())
        m_windows.open(WindowManager::Kind::home);

    qCInfo(lcApp, "Bootstrap complete; recordingActive=%s", boolText(recordingActive()));
    return true;
}

bool AppState::prepareStorage()
{
    return m_storage->prepare();
}

void AppState::startServices()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_servicesStarted)
        return;
    m_servicesStarted = true;
    startPipeline();
    applySettings();
    m_captureControl->startMonitor();
    observeSettings();
    observeIntent();
    m_captureControl->startSampler();
    startPrivacyTask();
    startStatsTask();
    m_connectors->start();
}

void AppState::startPipeline()
{
    // First: the capture writer hands the ids it stores to this indexer.
    m_embeddings->start(database());
    m_captureAssembly->start();
    if (FrameProcessor* processor = frameProcessor())
        m_watch->attach(*processor);
    m_search->setFrameReader(m_captureAssembly->sharedFrameReader());
    if (database() && storagePaths()) {
        // Before the recorder can start: a recording a crash left open is
        // sealed (or dropped) and its meeting closed. Nothing else writes
        // there yet, and there is seldom more than one file.
        const QString folder = storagePaths()->meetings();
        sweepMeetingAudio(*database(), folder, segmentCipher(), m_settings.keepMeetingAudio());
        m_rewind->setMeetingsFolder(folder);
        m_meetingsWindow->setMeetingsFolder(folder);
    }
    if (database() && storagePaths())
        m_agents->start(database(), storagePaths()->root());
    m_recorder->sweepWork();
    m_insights->start(database());
    // The inbox when it is switched on, then phone sync over this database.
    m_phone->start(database(), segmentCipher(), storagePaths() ? storagePaths()->meetings() : QString());
}

void AppState::applySettings()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    for (AppPart* part : m_applying)
        part->applySettings(m_settings);
    m_localAPI->setRecordingState(recordingState());
    emit settingsApplied();
}

void AppState::observeSettings()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_settingsObserved = true;
}

void AppState::settingChanged(AppSettings::Key key)
{
    if (std::any_of(m_applying.begin(), m_applying.end(), [key](const AppPart* part) { return part->observes(key); }))
        scheduleApplySettings();
}

void AppState::scheduleApplySettings()
{
    if (!m_settingsObserved)
        return;
    m_settingsObserved = false;
    // Nothing runs once the state is gone.
    runOnMain(this, [this] {
        applySettings();
        observeSettings();
    });
}

void AppState::observeIntent()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_intentObserved = true;
    capture().setDesiredIntent(monitor().intent());
    capture().apply();
}

void AppState::intentDidChange()
{
    const CaptureIntent intent = monitor().intent();
    capture().setDesiredIntent(intent);
    capture().apply();
    if (intent.isRunning())
        dayStarted(clock().now());
    else
        m_captureAssembly->finishSegmentsInBackground();
    observeIntent();
}

void AppState::startStatsTask()
{
    m_captureAssembly->startStatsTask();
}

void AppState::startPrivacyTask()
{
    m_captureAssembly->startPrivacyTask();
}

void AppState::shutdown()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // Plugin programs first, so a scheduled run holding the scheduler's
    // queue ends at once; its run is not stored.
    m_agents->quit();
    m_insights->stop();
    // Before the database closes: no phone request or inbox lookup after it.
    m_phone->stop();
    m_captureAssembly->finish();
    m_localAPI->shutdown();
    if (m_environment.freeModels)
        m_environment.freeModels();
}

const Embedder& AppState::embedder() const
{
    return m_embeddings->embedder();
}

bool AppState::embeddingInstalled() const
{
    return m_embeddings->installed();
}

EmbeddingIndexer* AppState::embeddingIndexer() const
{
    return m_embeddings->indexer();
}

void AppState::agentsChanged()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_agents->refreshTriggers();
    m_home->model().refresh();
}

PhoneSync& AppState::phoneSync() const
{
    return m_phone->sync();
}

std::shared_ptr<WorkflowRunner> AppState::workflowRunner() const
{
    return m_agents->runner();
}

DigestScheduler* AppState::digestScheduler() const
{
    return m_insights->scheduler();
}

SearchViewModel& AppState::searchModel() const
{
    return m_search->model();
}

TimelineViewModel& AppState::timelineModel() const
{
    return m_rewind->model();
}

MeetingsViewModel& AppState::meetingsModel() const
{
    return m_meetingsWindow->model();
}

void AppState::openMeeting(std::int64_t meetingID)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_meetingsWindow->open(meetingID);
}

UpcomingMeetings& AppState::upcomingMeetings()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_upcomingMeetings)
        m_upcomingMeetings = std::make_unique<UpcomingMeetings>(m_environment.calendar, m_settings.store(), clock());
    return *m_upcomingMeetings;
}

// ---- Local API ---------------------------------------------------------------

void AppState::renewLocalAPIToken()
{
    m_localAPI->renewToken();
}

void AppState::revealLocalAPIConfig()
{
    m_localAPI->revealConfig();
}

// ---- Status answers ----------------------------------------------------------

bool AppState::recordingActive() const
{
    return m_settings.isRecordingEnabled() && m_permissions.screenRecording() == PermissionStatus::granted;
}

RecordingState AppState::recordingState() const
{
    return RecordingState::of(m_permissions.screenRecording() == PermissionStatus::granted, monitor().intent(),
                              monitor().inputs().snoozedUntil);
}

bool AppState::needsOnboarding() const
{
    return !m_settings.didCompleteOnboarding() || m_permissions.screenRecording() != PermissionStatus::granted;
}

bool AppState::isMeetingRecording() const
{
    return m_meetings->recorder().status().kind == MeetingRecorder::Status::Kind::recording && !m_meetings->recorder().ambient();
}

void AppState::toggleMeetingRecording()
{
    m_meetings->toggleMeetingRecording();
}

void AppState::stopMeetingRecording(std::function<void()> done)
{
    m_meetings->stopMeetingRecording(std::move(done));
}

void AppState::stopRecordingsForQuit()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // One wait for both: the screen recording is saved while the meeting's
    // channels finish, and it gets no longer than they may take. What it has
    // not stored by then stays on disk for the next start.
    const Clock::MonotonicTime deadline = clock().monotonicNow() + MeetingRecorder::kFinishTimeout;
    ScreenRecorder& screen = m_recorder->recorder();
    QEventLoop loop;
    bool screenSaved = false;
    screen.stopForQuit([&] {
        screenSaved = true;
        loop.quit();
    });
    m_meetings->stopRecordingForQuit();
    if (!screenSaved) {
        const auto left = std::chrono::duration_cast<Clock::Duration>(deadline - clock().monotonicNow());
        const TimerHandle limit = clock().schedule(std::max(left, Clock::Duration::zero()), [&loop] { loop.quit(); });
        loop.exec();
    }
    if (!screenSaved) {
        qCWarning(lcApp, "The screen recording was not saved before quitting; it is stored at the next start");
        screen.abandonForQuit();
    }
}

QString AppState::statusTitle() const
{
    return AppStatus::title(m_permissions.screenRecording() == PermissionStatus::granted, monitor().intent());
}

QString AppState::captureStatusMessage() const
{
    const MeetingRecorder::Status& recorder = m_meetings->recorder().status();
    AppStatus::MeetingLine meeting;
    if (recorder.kind == MeetingRecorder::Status::Kind::recording)
        meeting = {AppStatus::MeetingLine::Kind::recording, recorder.since, {}};
    else if (recorder.kind == MeetingRecorder::Status::Kind::failed)
        meeting = {AppStatus::MeetingLine::Kind::failed, {}, recorder.message};
    return AppStatus::captureMessage(monitor().intent(), capture().status(), monitor().inputs().snoozedUntil, meeting, clock().now());
}

// ---- Actions -----------------------------------------------------------------

void AppState::pauseForOneHour()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    monitor().setSnoozedUntil(clock().now().addSecs(kSnoozeSeconds));
    qCInfo(lcApp, "Paused for one hour");
}

void AppState::resumeFromPause()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    monitor().setSnoozedUntil(std::nullopt);
    qCInfo(lcApp, "Resumed from pause");
}

void AppState::setRecordingEnabled(bool enabled)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_settings.setIsRecordingEnabled(enabled);
    qCInfo(lcApp, "Recording toggled: enabled=%s", boolText(enabled));
}

void AppState::changeRecording()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    switch (recordingState().kind) {
    case RecordingState::Kind::pausedByUser:
        resumeFromPause();
        break;
    case RecordingState::Kind::needsPermission:
    case RecordingState::Kind::off:
        turnRecordingOn();
        break;
    default:
        setRecordingEnabled(false);
        break;
    }
}

void AppState::turnRecordingOn()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_permissions.screenRecording() == PermissionStatus::granted)
        setRecordingEnabled(true);
    else if (m_windows.canOpen(WindowManager::Kind::onboarding))
        m_windows.open(WindowManager::Kind::onboarding);
}

void AppState::openSharingSettings()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_windows.canOpen(WindowManager::Kind::settings))
        return;
    setRequestedSettingsTab(SettingsTab::connect);
    m_windows.open(WindowManager::Kind::settings);
}

void AppState::startFresh()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_storage->startFresh())
        return;
    startPipeline();
    startStatsTask();
    // The new services take the settings, as at launch; storage was closed
    // until now, so a switched-on local API waited for this too.
    applySettings();
    m_windows.close(WindowManager::Kind::storageProblem);
}

std::optional<SettingsTab> AppState::requestedSettingsTab() const
{
    return m_settingsWindow->requestedTab();
}

void AppState::setRequestedSettingsTab(std::optional<SettingsTab> tab)
{
    m_settingsWindow->setRequestedTab(tab);
}

void AppState::openModelSettings()
{
    setRequestedSettingsTab(SettingsTab::models);
    m_windows.open(WindowManager::Kind::settings);
}

void AppState::setIndexedFolders(const QStringList& folders)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_settings.setIndexedFolders(folders);
    m_captureAssembly->setIndexedFolders(folders);
}

void AppState::rememberNow()
{
    m_captureAssembly->rememberNow();
}

void AppState::toggleScreenRecording()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_statusItem)
        m_statusItem->closePopover();
    m_recorder->toggle();
}

void AppState::dayStarted(const QDateTime& now)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const QDateTime local = now.toLocalTime();
    if (local.time().hour() < kDayStartHour)
        return;
    const std::optional<QDateTime> last = m_settings.lastDayStartedAt();
    if (last && last->toLocalTime().date() == local.date())
        return;
    m_settings.setLastDayStartedAt(now);
    m_agents->raise(AgentEvent::dayStarted());
}

} // namespace tavrik
