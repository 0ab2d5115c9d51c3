#include "app/AppState.h"

#include "api/AIAccess.h"
#include "api/APIRouter.h"
#include "api/ScreenEyes.h"
#include "app/AppSettings.h"
#include "app/Notifier.h"
#include "app/PermissionManager.h"
#include "app/StatusItemController.h"
#include "app/WindowManager.h"
#include "capture/CaptureMetrics.h"
#include "capture/CaptureService.h"
#include "capture/CaptureWriter.h"
#include "capture/ClipboardWatcher.h"
#include "capture/FramePipeline.h"
#include "capture/FrameProcessor.h"
#include "capture/FrameReader.h"
#include "capture/FrameStore.h"
#include "capture/OCRTextReader.h"
#include "capture/RememberNow.h"
#include "capture/ResourceGovernor.h"
#include "capture/TextExtractor.h"
#include "common/EventBus.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseError.h"
#include "database/MeetingStore.h"
#include "database/StatisticsStore.h"
#include "database/StorageStats.h"
#include "insights/Commitments.h"
#include "platform/atspi/AccessibilityAtspi.h"
#include "platform/atspi/AccessibilitySwitchDBus.h"
#include "platform/clipboard/ClipboardX11.h"
#include "platform/files/FileManagerDBus.h"
#include "platform/x11/ScreenPicturesX11.h"
#include "platform/x11/ScreenSourceX11.h"
#include "platform/x11/ScreenshotX11.h"
#include "platform/x11/WindowListX11.h"
#include "storage/Backup.h"
#include "storage/KeychainKey.h"
#include "storage/RetentionManager.h"
#include "ui/storage/StorageProblemModel.h"
#include "ui/storage/StorageProblemView.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QThreadPool>

#include <system_error>

namespace tavrik {

namespace {

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

// The sentence that tells the user why storage did not open, for the errors
// that have no user text of their own.
QString describeStorageFailure(const std::exception& error)
{
    if (const auto* lock = dynamic_cast<const StorageLock::Failure*>(&error)) {
        return QStringLiteral("Tavrik could not open the lock file of its data folder (%1).")
            .arg(QString::fromStdString(std::generic_category().message(lock->error())));
    }
    if (const auto* keychain = dynamic_cast<const KeychainKey::Failure*>(&error)) {
        if (keychain->kind() == KeychainKey::Failure::Kind::randomBytes)
            return QStringLiteral("Tavrik could not make a new key: the system gave no random bytes.");
        if (keychain->status().code == SecretStatus::Code::noService)
            return QStringLiteral("Tavrik could not reach your keyring. Start and unlock your desktop's keyring "
                                  "(the Secret Service, such as GNOME Keyring or KWallet), then open Tavrik again.");
        return QStringLiteral("Your keyring refused Tavrik's key.");
    }
    if (dynamic_cast<const Database::OpenError*>(&error))
        return QStringLiteral("Tavrik can't open your memories");
    if (const auto* database = dynamic_cast<const DatabaseError*>(&error))
        return QStringLiteral("Tavrik could not open its database: %1").arg(database->message());
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        return QStringLiteral("Tavrik could not prepare its data folder (%1).")
            .arg(QString::fromStdString(system->code().message()));
    }
    return QString::fromLocal8Bit(error.what());
}

QString pauseSentence(PauseReason reason, const std::optional<QDateTime>& snoozedUntil)
{
    switch (reason) {
    case PauseReason::noPermission:
        return QStringLiteral("Tavrik needs Screen Recording permission. Open setup to grant it.");
    case PauseReason::disabled:
        return QStringLiteral("Recording is off. Turn it on when you want Tavrik to remember.");
    case PauseReason::snoozed: {
        const QString until = snoozedUntil ? QLocale().toString(snoozedUntil->toLocalTime().time(), QLocale::ShortFormat)
                                           : QStringLiteral("later");
        return QStringLiteral("Paused until ") + until + QStringLiteral(". Nothing is remembered until then.");
    }
    case PauseReason::asleep:
    case PauseReason::displaysAsleep:
        return QStringLiteral("Paused while the computer sleeps.");
    case PauseReason::screenLocked:
        return QStringLiteral("Paused while the screen is locked.");
    case PauseReason::screenSaver:
        return QStringLiteral("Paused while the screen saver runs.");
    case PauseReason::excludedApp:
        return QStringLiteral("This app is excluded, so nothing is remembered.");
    case PauseReason::privateWindow:
        return QStringLiteral("Private window: nothing is remembered.");
    case PauseReason::secureField:
        return QStringLiteral("Password field: paused until you leave it.");
    case PauseReason::thermal:
        return QStringLiteral("Paused until your computer cools down.");
    case PauseReason::idle:
        return QStringLiteral("Paused while you are away.");
    }
    return QString();
}

// The settings whose change re-applies the settings.
bool isObserved(AppSettings::Key key)
{
    using Key = AppSettings::Key;
    switch (key) {
    case Key::isRecordingEnabled:
    case Key::excludedBundleIDs:
    case Key::excludedSites:
    case Key::excludedTitles:
    case Key::ambientAudio:
    case Key::captureAllDisplays:
    case Key::accessibilityDisabledBrowserBundleIDs:
    case Key::previewQuality:
    case Key::retentionDays:
    case Key::retentionDaysByApp:
    case Key::localAPIEnabled:
    case Key::aiScreenAccess:
    case Key::modelBackend:
    case Key::anthropicModel:
    case Key::openaiModel:
    case Key::ollamaModel:
    case Key::semanticSearch:
    case Key::watchTerms:
    case Key::dailyDigest:
    case Key::learnsAboutUser:
        return true;
    default:
        return false;
    }
}

std::optional<EventBus::ScreenCapture> readScreenCapture(Database& database, std::int64_t id)
{
    const std::optional<CaptureRecord> record = database.captures().capture(id);
    if (!record)
        return std::nullopt;
    return EventBus::ScreenCapture{id,           record->capturedAt, record->appName,     record->bundleID,
                                   rawValue(record->source), record->text, record->windowTitle, record->url};
}

} // namespace

AppState::AppState(AppSettings& settings, PermissionManager& permissions, WindowManager& windows, AppEnvironment environment,
                   QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_permissions(permissions)
    , m_windows(windows)
    , m_environment(std::move(environment))
{
    TAVRIK_ASSERT_MAIN_THREAD();
    Clock& clock = *m_environment.clock;
    m_metrics = std::make_shared<CaptureMetrics>(clock);
    m_pipeline = std::make_unique<FramePipeline>(*m_metrics, clock);
    m_screenSource = m_environment.makeScreenSource ? m_environment.makeScreenSource()
                                                    : std::make_unique<ScreenSourceX11>(clock);
    m_capture = std::make_unique<CaptureService>(*m_metrics, *m_pipeline, *m_screenSource, clock);
    m_monitor = std::make_unique<ActivityMonitor>(
        m_environment.makeActivitySources ? m_environment.makeActivitySources() : ActivitySources::system(), clock);
    // Opening the window list and the accessibility bus waits for first use.
    m_windowList = m_environment.windowList ? m_environment.windowList : std::make_shared<WindowListX11>();
    if (m_environment.contextProvider) {
        m_contextProvider = m_environment.contextProvider;
        m_accessibilityTrusted = m_environment.accessibilityTrusted ? m_environment.accessibilityTrusted : [] { return true; };
    } else {
        auto accessibility = std::make_shared<AccessibilityAtspi>();
        m_contextProvider = std::make_shared<ContextProvider>(m_windowList, accessibility, std::make_shared<AccessibilitySwitchDBus>());
        m_accessibilityTrusted = m_environment.accessibilityTrusted ? m_environment.accessibilityTrusted
                                                                    : [accessibility] { return accessibility->isAvailable(); };
    }
    std::shared_ptr<Clipboard> clipboard = m_environment.clipboard;
    if (!clipboard) {
        try {
            clipboard = std::make_shared<ClipboardX11>();
        } catch (const std::exception& error) {
            qCInfo(lcCapture, "Copied text is not remembered: %s", error.what());
        }
    }
    if (clipboard)
        m_clipboard = std::make_unique<ClipboardWatcher>(std::move(clipboard), m_windowList, clock);

    // The observations are one-shot in effect: these connections stay, but a
    // change reacts only while its observation is registered.
    connect(&m_settings, &AppSettings::changed, this, [this](AppSettings::Key key) {
        if (key == AppSettings::Key::isRecordingEnabled || key == AppSettings::Key::didCompleteOnboarding)
            emit statusChanged();
        if (isObserved(key))
            settingChanged();
    });
    connect(&m_permissions, &PermissionManager::screenRecordingChanged, this, [this] {
        emit statusChanged();
        settingChanged();
    });
    connect(m_monitor.get(), &ActivityMonitor::intentChanged, this, [this] {
        emit statusChanged();
        if (!m_intentObserved)
            return;
        m_intentObserved = false;
        QMetaObject::invokeMethod(this, &AppState::intentDidChange, Qt::QueuedConnection);
    });
    connect(m_capture.get(), &CaptureService::statusChanged, this, &AppState::statusChanged);
    connect(this, &AppState::statusChanged, this, [this] { m_recordingActiveForAPI->store(recordingActive()); });

    m_fileManager = m_environment.fileManager ? m_environment.fileManager : std::make_shared<FileManagerDBus>();
    // The AI tools' screen routes list windows through the same window list
    // as capture.
    m_screenEyes = m_environment.screenEyes
                       ? m_environment.screenEyes
                       : std::make_shared<ScreenEyes>(
                             ScreenEyes::Seams{m_windowList, std::make_shared<ScreenPicturesX11>(), nullptr}, AIAccess::shared());
    makeLocalAPIControl();

    // The storage-problem window reads the diagnosis from here and calls back
    // for its two ways out.
    m_windows.setFactory(WindowManager::Kind::storageProblem, [self = QPointer<AppState>(this)]() -> QWidget* {
        if (!self)
            return nullptr;
        auto* model = new StorageProblemModel(
            {[] { QCoreApplication::quit(); },
             [self] {
                 if (self)
                     self->startFresh();
             }},
            self);
        const auto push = [model, self] {
            if (self)
                model->setState(self->storageProblem(), self->storageError());
        };
        push();
        connect(self, &AppState::storageProblemChanged, model, push);
        connect(self, &AppState::storageErrorChanged, model, push);
        auto* view = new StorageProblemView(*model);
        view->setWindowTitle(QStringLiteral("Tavrik"));
        // The view goes with the window manager, before the model it reads.
        connect(view, &QObject::destroyed, model, &QObject::deleteLater);
        return view;
    });
}

AppState::~AppState()
{
    m_statsTask.cancel();
    m_sealTask.cancel();
    m_privacyTask.cancel();
    if (m_statsQueue)
        m_statsQueue->stop(SerialQueue::StopMode::Discard);
    if (m_privacyQueue)
        m_privacyQueue->stop(SerialQueue::StopMode::Discard);
    // The frame in progress still uses the processor and the stores.
    m_pipeline->setProcessor({});
    m_pipeline->processingQueue().waitUntilIdle();
}

AppState& AppState::shared(AppEnvironment environment)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    static AppState* state = [&] {
        auto* permissions = new PermissionManager({}, {}, QCoreApplication::instance());
        auto* windows = new WindowManager(QCoreApplication::instance());
        return new AppState(AppSettings::shared(), *permissions, *windows, std::move(environment), QCoreApplication::instance());
    }();
    return *state;
}

// ---- Start-up ---------------------------------------------------------------

bool AppState::bootstrap()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // The fonts of the design system are registered by the design system's
    // own start-up once it ships fonts.
    loadOCRInBackground();
    if (!prepareStorage())
        return false;

    if (m_environment.createStatusItem && qobject_cast<QApplication*>(QCoreApplication::instance()))
        m_statusItem = new StatusItemController(*this, this);
    // The four global shortcuts are installed here once their facility exists.

    startServices();

    if (m_storageProblem)
        m_windows.open(WindowManager::Kind::storageProblem);
    else if (needsOnboarding())
        m_windows.open(WindowManager::Kind::onboarding);
    else if (!launchedAsLoginItem())
        m_windows.open(WindowManager::Kind::home);

    qCInfo(lcApp, "Bootstrap complete; recordingActive=%s", boolText(recordingActive()));
    return true;
}

bool AppState::prepareStorage()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    try {
        const QString root = m_environment.dataRoot ? m_environment.dataRoot() : StoragePaths::defaultRoot();
        StoragePaths::createDirectories(root);
        const StoragePaths paths(root);
        setStoragePaths(paths);
        StorageLock::keepOrAcquire(m_storageLock, paths.lockFile());
        openStorage(paths);
        return true;
    } catch (const StorageLock::Failure& failure) {
        if (failure.kind() == StorageLock::Failure::Kind::busy) {
            setStorageError(QStringLiteral("Another copy of Tavrik is using the data folder."));
            qCWarning(lcStorage, "Storage lock busy: another process owns the data directory");
            return false;
        }
        const QString description = describeStorageFailure(failure);
        setStorageError(description);
        qCWarning(lcStorage, "Failed to prepare storage: %s", qUtf8Printable(description));
        return true;
    } catch (const std::exception& error) {
        const QString description = describeStorageFailure(error);
        setStorageError(description);
        qCWarning(lcStorage, "Failed to prepare storage: %s", qUtf8Printable(description));
        return true;
    }
}

// The steps after the lock; each may throw, leaving what it set before.
void AppState::openStorage(const StoragePaths& paths)
{
    m_keychain = std::make_unique<KeychainKey>(m_environment.secrets ? *m_environment.secrets : KeychainKey::defaultStore());
    KeychainKey& keychain = *m_keychain;

    // A restore staged in the last run replaces the data and both keys before
    // anything reads them.
    if (Backup::hasPendingRestore(paths))
        Backup::applyPendingRestore(paths, keychain, clock().now());

    if (const std::optional<StorageRecovery::Problem> problem = StorageRecovery::diagnose(paths.root(), keychain)) {
        setStorageProblem(problem);
        setStorageError(*problem == StorageRecovery::Problem::keyMissing ? QStringLiteral("Tavrik can't find the key to your memories")
                                                                        : QStringLiteral("Tavrik can't open your memories"));
        qCWarning(lcStorage, "Storage cannot be opened: %s", qUtf8Printable(StorageRecovery::describe(*problem)));
        return;
    }

    const SecureBytes databaseKey = keychain.loadOrCreate(KeychainKey::kDatabaseKeyAccount);
    auto database = std::make_shared<Database>(paths.database(), databaseKey);
    database->meetings().setCommitmentsRecorder([](Connection& writer, std::int64_t meetingID, const QString& title, const QDateTime& madeAt,
                                        const QStringList& decisions, const QStringList& promises, const QStringList& requests) {
        Commitments::record(writer, meetingID, title, madeAt, decisions, promises, requests);
    });
    setDatabase(std::move(database));
    // The user's standing rules for answers are loaded here once the answers
    // subsystem exists.

    // Without this key the capture chain stays off (startPipeline): screen
    // video is never written unsealed.
    m_segmentCipher.emplace(keychain.loadOrCreate(KeychainKey::kSegmentKeyAccount));

    setStorageError(std::nullopt);
    qCInfo(lcStorage, "Storage ready");
}

void AppState::startServices()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_servicesStarted)
        return;
    m_servicesStarted = true;
    startPipeline();
    applySettings();
    m_monitor->start();
    observeSettings();
    observeIntent();
    m_sampler = std::make_unique<MetricsSampler>(m_metrics, clock());
    m_sampler->start(kSamplerInterval);
    startPrivacyTask();
    startStatsTask();
}

void AppState::startPipeline()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_database || !m_storagePaths)
        return;
    const std::shared_ptr<Database> database = m_database;
    const StoragePaths paths = *m_storagePaths;

    if (m_segmentCipher) {
        m_writer = std::make_shared<CaptureWriter>(database, m_metrics, clock());
        // Creating the set closes the segment rows an earlier run left open.
        m_frameStores = std::make_shared<FrameStores>(paths.segments(), database, m_metrics, *m_segmentCipher);
        std::weak_ptr<FrameStores> stores = m_frameStores;
        m_sealTask = clock().schedule(kSealDelay, [stores] {
            QThreadPool::globalInstance()->start([stores] {
                if (const auto held = stores.lock())
                    held->sealSegments();
            });
        });
    } else {
        qCWarning(lcStorage, "Screen capture stays off: the segment key did not load, and video is never kept unsealed");
    }

    m_frameReader = std::make_shared<FrameReader>(database, m_segmentCipher, paths.segments());

    m_retention = std::make_unique<RetentionManager>(
        *database, m_settings.retentionDays(),
        [reader = std::weak_ptr<FrameReader>(m_frameReader)] {
            // Nothing deleted may be shown again from a cache.
            if (const auto held = reader.lock())
                held->clearCaches();
        },
        clock());
    m_retention->start();

    if (m_clipboard) {
        const QPointer<AppState> self(this);
        m_clipboard->isEnabled = [self] {
            if (!self || !self->m_settings.rememberClipboard() || !self->recordingActive())
                return false;
            const std::optional<QDateTime>& snoozed = self->m_monitor->inputs().snoozedUntil;
            return !snoozed || *snoozed <= self->clock().now();
        };
        m_clipboard->excluded = [self] {
            if (!self)
                return QSet<QString>();
            const QStringList ids = self->m_settings.excludedBundleIDs();
            return QSet<QString>(ids.begin(), ids.end());
        };
        m_clipboard->database = [self] { return self ? self->m_database : std::shared_ptr<Database>(); };
        m_clipboard->pauseReason = [self] { return self ? self->m_monitor->intent().pauseReason() : std::nullopt; };
        m_clipboard->start();
    }

    ResourceGovernor::shared().startMonitoring();

    m_fileIndexer = std::make_shared<FileIndexer>(database, ocrReader(), clock());
    m_fileIndexer->setFolders(m_settings.indexedFolders());
    m_fileIndexer->setOnStatus([self = QPointer<AppState>(this)](const FileIndexer::Status& status) {
        runOnMain([self, status] {
            if (self && self->m_fileIndexStatus != status) {
                self->m_fileIndexStatus = status;
                emit self->fileIndexStatusChanged();
            }
        });
    });
    if (!m_settings.indexedFolders().isEmpty()) {
        m_firstIndexPass = clock().schedule(kFirstIndexPassDelay, [indexer = std::weak_ptr<FileIndexer>(m_fileIndexer)] {
            if (const auto held = indexer.lock())
                held->startPass();
        });
    }

    if (m_writer) {
        m_writer->setOnInserted([database](const QList<std::int64_t>& ids) {
            EventBus::shared().publishCaptures(ids, [&database](std::int64_t id) { return readScreenCapture(*database, id); });
        });
    }

    if (!m_writer)
        return;
    auto extractor = std::make_shared<TextExtractor>(m_contextProvider, ocrReader(), clock());
    extractor->setOnBrowserDemoted([metrics = m_metrics](const QString& bundleID, BrowserHealthWindow::Verdict verdict) {
        const QString reason = verdict == BrowserHealthWindow::Verdict::slow ? QStringLiteral("slow reads") : QStringLiteral("empty tree");
        metrics->update([&](CaptureCounters& counters) { counters.browserFallbacks.append(bundleID + QStringLiteral(" (") + reason + QLatin1Char(')')); });
    });
    auto processor = std::make_shared<FrameProcessor>(m_contextProvider, extractor, m_writer, &m_frameStores->main(), m_metrics,
                                                      m_accessibilityTrusted, clock());
    const QStringList excluded = m_settings.excludedBundleIDs();
    processor->setExcludedBundleIDs(QSet<QString>(excluded.begin(), excluded.end()));
    processor->setSecondaryStore([stores = m_frameStores](std::uint32_t displayID) { return &stores->store(displayID); });
    processor->setExcludedSites(m_settings.excludedSites());
    processor->setExcludedTitles(m_settings.excludedTitles());
    // The watch list, the agents' triggers and the workspace observer are
    // wired here once those services exist.
    m_textExtractor = extractor;
    m_frameProcessor = processor;
    // From here on kept frames are read and stored. The action holds the
    // stores too: the processor borrows the main display's.
    m_pipeline->setProcessor([processor, stores = m_frameStores](const CapturedFrame& frame) { return processor->process(frame); });
}

void AppState::loadOCRInBackground()
{
    if (!m_environment.ocr && !m_ocrLoad.valid())
        m_ocrLoad = std::async(std::launch::async, [] { return std::make_shared<OCRTextReader>(); });
}

std::shared_ptr<OCRTextReader> AppState::ocrReader()
{
    if (m_environment.ocr)
        return m_environment.ocr;
    if (!m_ocrReader) {
        loadOCRInBackground();
        m_ocrReader = m_ocrLoad.get();
    }
    return m_ocrReader;
}

void AppState::applySettings()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // Before the capture starts: applications decide at their own start
    // whether to expose their text, so the switch must already be on when
    // the user opens the first window after Tavrik.
    if (m_settings.isRecordingEnabled())
        m_contextProvider->switchOnAccessibility();
    const QStringList disabledBrowsers = m_settings.accessibilityDisabledBrowserBundleIDs();
    m_contextProvider->setDisabledBrowsers(QSet<QString>(disabledBrowsers.begin(), disabledBrowsers.end()));
    if (m_retention) {
        m_retention->setRetentionDays(m_settings.retentionDays());
        QMap<QString, std::int64_t> perApp;
        const QMap<QString, int> byApp = m_settings.retentionDaysByApp();
        for (auto it = byApp.begin(); it != byApp.end(); ++it)
            perApp.insert(it.key(), it.value());
        m_retention->setPerAppDays(perApp);
    }
    m_capture->setTargetWidth(m_settings.previewQuality() == PreviewQuality::high ? std::nullopt
                                                                                  : std::optional<int>(AppSettings::kStandardPreviewWidth));
    const QStringList excluded = m_settings.excludedBundleIDs();
    const QSet<QString> excludedSet(excluded.begin(), excluded.end());
    m_monitor->setExcludedBundleIDs(excludedSet);
    m_monitor->setRecordingEnabled(m_settings.isRecordingEnabled());
    m_monitor->setScreenRecordingGranted(m_permissions.screenRecording() == PermissionStatus::granted);
    m_capture->setExcludedBundleIDs(excludedSet);
    m_capture->setCaptureAllDisplays(m_settings.captureAllDisplays());
    if (m_frameProcessor) {
        m_frameProcessor->setExcludedBundleIDs(excludedSet);
        m_frameProcessor->setExcludedTitles(m_settings.excludedTitles());
    }
    m_recordingActiveForAPI->store(recordingActive());
    AIAccess::shared().applySettings(m_settings.aiScreenAccess(), m_settings.localAPIEnabled(), excluded,
                                     m_settings.excludedTitles(), m_screenEyes.get());
    m_api->applyLocalAPI(m_settings.localAPIEnabled(), apiStorage());
    emit settingsApplied();
}

void AppState::observeSettings()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_settingsObserved = true;
}

void AppState::settingChanged()
{
    if (!m_settingsObserved)
        return;
    m_settingsObserved = false;
    // Queued with this object as context: nothing runs once the state is gone.
    QMetaObject::invokeMethod(
        this,
        [this] {
            applySettings();
            observeSettings();
        },
        Qt::QueuedConnection);
}

void AppState::observeIntent()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_intentObserved = true;
    m_capture->setDesiredIntent(m_monitor->intent());
    m_capture->apply();
}

void AppState::intentDidChange()
{
    const CaptureIntent intent = m_monitor->intent();
    m_capture->setDesiredIntent(intent);
    m_capture->apply();
    if (intent.isRunning()) {
        dayStarted(clock().now());
    } else if (m_frameStores) {
        // The open segment is closed as soon as capture pauses.
        QThreadPool::globalInstance()->start([stores = m_frameStores] { stores->finishAll(); });
    }
    observeIntent();
}

void AppState::startStatsTask()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_database || m_statsTask.isActive())
        return;
    if (!m_statsQueue)
        m_statsQueue = std::make_unique<SerialQueue>(QStringLiteral(TAVRIK_BUNDLE_ID ".stats"), 1);
    const auto pass = [queue = m_statsQueue.get(), database = m_database, metrics = m_metrics] {
        if (queue->pendingCount() > 0)
            return;
        queue->async([database, metrics] {
            try {
                const DatabaseStats stats = database->statistics().stats();
                metrics->update([&](CaptureCounters& counters) {
                    counters.databaseRows = stats.rowCount;
                    counters.databaseBytes = stats.fileBytes;
                    counters.segmentCount = stats.segmentCount;
                    counters.segmentBytes = stats.segmentBytes;
                    counters.firstSegmentAt = stats.firstSegmentAt;
                });
            } catch (const std::exception& error) {
                qCDebug(lcStorage, "Storage statistics skipped: %s", error.what());
            }
        });
    };
    pass();
    m_statsTask = clock().scheduleRepeating(kStatsInterval, pass);
}

void AppState::startPrivacyTask()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_privacyTask.isActive())
        return;
    m_privacyQueue = std::make_unique<SerialQueue>(QStringLiteral(TAVRIK_BUNDLE_ID ".privacy"), 1);
    // The probe asks other processes over the accessibility bus, so it runs on
    // its own queue; one pass at a time, the answer comes back to the main thread.
    const auto pass = [queue = m_privacyQueue.get(), provider = m_contextProvider, trusted = m_accessibilityTrusted,
                       self = QPointer<AppState>(this)] {
        if (queue->pendingCount() > 0)
            return;
        queue->async([provider, trusted, self] {
            const ContextProvider::PrivacyProbe probe = provider->privacyProbe(trusted());
            runOnMain([self, probe] {
                if (self)
                    self->privacyProbed(probe.privateWindow, probe.secureFieldFocused);
            });
        });
    };
    pass();
    m_privacyTask = clock().scheduleRepeating(kPrivacyInterval, pass);
}

void AppState::privacyProbed(bool privateWindow, bool secureFieldFocused)
{
    const ContextProvider::PrivacyProbe probe{privateWindow, secureFieldFocused};
    if (probe != m_lastPrivacy)
        m_monitor->setPrivacy(privateWindow, secureFieldFocused);
    m_lastPrivacy = probe;
    // Call detection and the audio memory take their step here once the
    // meeting services exist.
}

void AppState::shutdown()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // The streams have stopped: let the frames already handed over reach the
    // store before its segment is finished, so none opens a new one after.
    m_pipeline->processingQueue().waitUntilIdle();
    if (m_frameStores)
        m_frameStores->finishAll();
    if (m_writer)
        m_writer->flush();
    // A screen wait paces itself on main-thread timers, which no longer fire.
    AIAccess::shared().cancelWaits();
    m_api->shutdown();
}

// ---- Local API ---------------------------------------------------------------

void AppState::makeLocalAPIControl()
{
    const QPointer<AppState> self(this);
    APIControl::Hooks hooks;
    hooks.providers = [self, recording = m_recordingActiveForAPI](const std::shared_ptr<Database>& database) {
        APIRouter::Providers providers;
        providers.database = [database] { return database; };
        // Taken now, on the main thread: routes run on pool threads.
        providers.frameReader = [reader = self ? self->m_frameReader : nullptr] { return reader; };
        providers.recordingState = [recording] { return recording->load(); };
        // The answer models and the embedder arrive with their subsystems.
        providers.modelAvailable = [] { return false; };
        providers.embedQuery = [](const QString&) { return std::optional<APIRouter::SemanticQuery>(); };
        return providers;
    };
    hooks.addRoutes = [eyes = m_screenEyes](APIRouter& router) { router.addRoute(AIAccess::route(eyes)); };
    hooks.reveal = [fileManager = m_fileManager](const QString& path) {
        // The bus call may wait for a slow file manager; keep it off the main thread.
        QThreadPool::globalInstance()->start([fileManager, path] {
            if (!fileManager->reveal(path))
                qCWarning(lcApp, "No file manager could show api.json");
        });
    };
    hooks.finishSegment = [self] {
        if (self && self->m_frameStores)
            self->m_frameStores->finishAll();
    };
    hooks.flushWriter = [self] {
        if (self && self->m_writer)
            self->m_writer->flush();
    };
    hooks.changed = [self] {
        if (self)
            emit self->localAPIChanged();
    };
    hooks.keychain = [self]() -> const KeychainKey* { return self ? self->m_keychain.get() : nullptr; };
    hooks.preferredPort = m_environment.localAPIPreferredPort;
    m_api = std::make_unique<APIControl>(std::move(hooks));
}

APIControl::Storage AppState::apiStorage() const
{
    return {m_database, m_database ? m_storagePaths : std::nullopt};
}

void AppState::renewLocalAPIToken()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_api->resetToken(apiStorage());
}

void AppState::revealLocalAPIConfig()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_api->revealConfig(apiStorage());
}

// ---- Observable fields -------------------------------------------------------

void AppState::setStoragePaths(const StoragePaths& paths)
{
    if (m_storagePaths == paths)
        return;
    m_storagePaths = paths;
    emit storagePathsChanged();
}

void AppState::setStorageError(const std::optional<QString>& error)
{
    if (m_storageError == error)
        return;
    m_storageError = error;
    emit storageErrorChanged();
    emit statusChanged();
}

void AppState::setStorageProblem(const std::optional<StorageRecovery::Problem>& problem)
{
    if (m_storageProblem == problem)
        return;
    m_storageProblem = problem;
    emit storageProblemChanged();
}

void AppState::setDatabase(std::shared_ptr<Database> database)
{
    if (m_database == database)
        return;
    m_database = std::move(database);
    emit databaseChanged();
}

// ---- Status answers ----------------------------------------------------------

bool AppState::recordingActive() const
{
    return m_settings.isRecordingEnabled() && m_permissions.screenRecording() == PermissionStatus::granted;
}

bool AppState::needsOnboarding() const
{
    return !m_settings.didCompleteOnboarding() || m_permissions.screenRecording() != PermissionStatus::granted;
}

bool AppState::isMeetingRecording() const
{
    // No meeting recorder in this build: nothing is ever being recorded.
    return false;
}

QString AppState::statusTitle() const
{
    if (m_permissions.screenRecording() != PermissionStatus::granted)
        return QStringLiteral("Tavrik needs permission");
    const CaptureIntent& intent = m_monitor->intent();
    if (intent.isRunning())
        return QStringLiteral("Tavrik is awake");
    switch (*intent.pauseReason()) {
    case PauseReason::excludedApp:
    case PauseReason::privateWindow:
    case PauseReason::secureField:
        return QStringLiteral("Tavrik is looking away");
    default:
        return QStringLiteral("Tavrik is sleeping");
    }
}

QString AppState::captureStatusMessage() const
{
    const CaptureIntent& intent = m_monitor->intent();
    const CaptureService::Status& status = m_capture->status();
    if (status.kind() == CaptureService::Status::Kind::failed && intent.isRunning())
        return QStringLiteral("Screen capture stopped: ") + status.message();
    // The meeting recorder's sentences come before the ones below once it exists.
    if (intent.isRunning())
        return QStringLiteral("Remembering your screen. Nothing leaves this computer.");
    return pauseSentence(*intent.pauseReason(), m_monitor->inputs().snoozedUntil);
}

// ---- Actions -----------------------------------------------------------------

void AppState::pauseForOneHour()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_monitor->setSnoozedUntil(clock().now().addSecs(kSnoozeSeconds));
    qCInfo(lcApp, "Paused for one hour");
}

void AppState::resumeFromPause()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_monitor->setSnoozedUntil(std::nullopt);
    qCInfo(lcApp, "Resumed from pause");
}

void AppState::setRecordingEnabled(bool enabled)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_settings.setIsRecordingEnabled(enabled);
    qCInfo(lcApp, "Recording toggled: enabled=%s", boolText(enabled));
}

void AppState::startFresh()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_storagePaths || !m_storageProblem)
        return;
    QString folder;
    try {
        folder = StorageRecovery::moveAside(m_storagePaths->root(), clock().now());
    } catch (const std::exception& error) {
        const QString description = describeStorageFailure(error);
        setStorageError(description);
        qCWarning(lcStorage, "Start fresh failed: %s", qUtf8Printable(description));
        return;
    }
    qCInfo(lcStorage, "Unreadable data moved aside to %s", qUtf8Printable(QFileInfo(folder).fileName()));
    setStorageProblem(std::nullopt);
    setStorageError(std::nullopt);
    if (prepareStorage() && m_database) {
        startPipeline();
        startStatsTask();
        // The new services take the settings, as at launch; storage was closed
        // until now, so a switched-on local API waited for this too.
        applySettings();
        m_windows.close(WindowManager::Kind::storageProblem);
    }
}

void AppState::setIndexedFolders(const QStringList& folders)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_settings.setIndexedFolders(folders);
    if (m_fileIndexer) {
        m_fileIndexer->setFolders(folders);
        m_fileIndexer->startPass();
    }
}

void AppState::rememberNow()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_rememberNow) {
        const QPointer<AppState> self(this);
        RememberNow::Shell shell;
        shell.closePanel = [self] {
            if (self && self->m_statusItem && self->m_statusItem->isShown())
                self->m_statusItem->menu()->hide();
        };
        shell.screenRecordingGranted = [self] { return self && self->m_permissions.screenRecording() == PermissionStatus::granted; };
        shell.inputs = [self]() -> std::optional<RememberNow::Inputs> {
            if (!self || !self->m_database)
                return std::nullopt;
            const QStringList excluded = self->m_settings.excludedBundleIDs();
            RememberNow::Inputs inputs{self->m_contextProvider,
                                       self->m_accessibilityTrusted(),
                                       QSet<QString>(excluded.begin(), excluded.end()),
                                       self->m_settings.excludedSites(),
                                       self->m_settings.excludedTitles(),
                                       self->m_database,
                                       {}};
            // No stores without the segment key. The request holds them, as
            // the pipeline does, for as long as it runs.
            if (self->m_frameStores) {
                inputs.frameStore = [stores = self->m_frameStores](std::uint32_t displayID) { return &stores->store(displayID); };
            }
            return inputs;
        };
        shell.notify = [](const QString& title, const QString& body, const QString& identifier) {
            if (Notifier* notifier = Notifier::shared())
                notifier->post(title, body, identifier);
        };
        // The note window opens on the stored moment once it exists.
        shell.stored = [](const RememberNow::Stored&) {};
        std::shared_ptr<Screenshot> screenshot =
            m_environment.screenshot ? m_environment.screenshot : std::make_shared<ScreenshotX11>();
        m_rememberNow = std::make_unique<RememberNow>(std::move(screenshot), ocrReader(), std::move(shell), clock());
    }
    m_rememberNow->request();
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
    // The day-started agents run here once the workflow runner exists.
}

} // namespace tavrik
