#include "app/CaptureAssembly.h"

#include "app/AppEnvironment.h"
#include "app/CaptureControl.h"
#include "app/EmbeddingServices.h"
#include "app/Notifier.h"
#include "app/StorageSession.h"
#include "capture/ActivityMonitor.h"
#include "capture/CaptureMetrics.h"
#include "capture/CaptureWriter.h"
#include "capture/ClipboardWatcher.h"
#include "capture/FramePipeline.h"
#include "capture/FrameProcessor.h"
#include "capture/FrameReader.h"
#include "capture/FrameStore.h"
#include "capture/OCRTextReader.h"
#include "models/ResourceGovernor.h"
#include "capture/TextExtractor.h"
#include "common/EventBus.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/StatisticsStore.h"
#include "database/StorageStats.h"
#include "insights/ErrorMemory.h"
#include "insights/FirstHour.h"
#include "models/UserRules.h"
#include "storage/RetentionManager.h"

#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <future>

namespace tavrik {

namespace {

std::optional<EventBus::ScreenCapture> readScreenCapture(Database& database, std::int64_t id)
{
    const std::optional<CaptureRecord> record = database.captures().capture(id);
    if (!record)
        return std::nullopt;
    return EventBus::ScreenCapture{id,           record->capturedAt,  record->appName, record->bundleID, rawValue(record->source),
                                   record->text, record->windowTitle, record->url};
}

} // namespace

CaptureAssembly::CaptureAssembly(AppEnvironment& environment, const AppSettings& settings, CaptureControl& control, StorageSession& storage,
                                 const EmbeddingServices& embeddings, std::function<bool()> recordingActive, QObject* parent)
    : QObject(parent)
    , m_environment(environment)
    , m_settings(settings)
    , m_control(control)
    , m_storage(storage)
    , m_embeddings(embeddings)
    , m_recordingActive(std::move(recordingActive))
    , m_heapRelease(kHeapReleaseAfter, [this] { restAfterStillSpell(); })
{
    if (environment.clipboard)
        m_clipboard = std::make_unique<ClipboardWatcher>(environment.clipboard, environment.windowList, *environment.clock);
}

CaptureAssembly::~CaptureAssembly()
{
    m_statsTask.cancel();
    m_sealTask.cancel();
    m_privacyTask.cancel();
    if (m_statsQueue)
        m_statsQueue->stop(SerialQueue::StopMode::Discard);
    if (m_privacyQueue)
        m_privacyQueue->stop(SerialQueue::StopMode::Discard);
    // The frame in progress still uses the processor and the stores.
    m_control.pipeline().setProcessor({});
    m_control.pipeline().processingQueue().waitUntilIdle();
}

bool CaptureAssembly::observes(AppSettings::Key key) const
{
    using Key = AppSettings::Key;
    switch (key) {
    case Key::retentionDays:
    case Key::retentionDaysByApp:
    case Key::excludedBundleIDs:
    case Key::excludedSites:
    case Key::excludedTitles:
        return true;
    default:
        return false;
    }
}

void CaptureAssembly::applySettings(const AppSettings& settings)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_retention) {
        m_retention->setRetentionDays(settings.retentionDays());
        QMap<QString, std::int64_t> perApp;
        const QMap<QString, int> byApp = settings.retentionDaysByApp();
        for (auto it = byApp.begin(); it != byApp.end(); ++it)
            perApp.insert(it.key(), it.value());
        m_retention->setPerAppDays(perApp);
    }
    if (m_frameProcessor) {
        const QStringList excluded = settings.excludedBundleIDs();
        m_frameProcessor->setExcludedBundleIDs(QSet<QString>(excluded.begin(), excluded.end()));
        m_frameProcessor->setExcludedSites(settings.excludedSites());
        m_frameProcessor->setExcludedTitles(settings.excludedTitles());
    }
}

// The reader is handed out at once and the first of its users to need the
// engine loads the language data on its own thread, as after every idle
// unload: a screen whose text all comes from accessibility never loads it, and
// the recognizer's code stays out of memory.
std::shared_ptr<OCRTextReader> CaptureAssembly::ocrReader()
{
    if (!m_ocrReader)
        m_ocrReader = std::make_shared<OCRTextReader>(std::async(std::launch::deferred, m_environment.loadOCR).share());
    return m_ocrReader;
}

void CaptureAssembly::start()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = m_storage.database();
    if (!database || !m_storage.paths())
        return;
    const StoragePaths paths = *m_storage.paths();
    Clock& clock = *m_environment.clock;
    const std::shared_ptr<CaptureMetrics>& metrics = m_control.sharedMetrics();

    if (m_storage.segmentCipher()) {
        m_writer = std::make_shared<CaptureWriter>(database, metrics, clock);
        // Creating the set closes the segment rows an earlier run left open.
        m_frameStores = std::make_shared<FrameStores>(paths.segments(), database, metrics, *m_storage.segmentCipher());
        std::weak_ptr<FrameStores> stores = m_frameStores;
        m_sealTask = clock.schedule(kSealDelay, [stores] {
            QThreadPool::globalInstance()->start([stores] {
                if (const auto held = stores.lock())
                    held->sealSegments();
            });
        });
    } else {
        qCWarning(lcStorage, "Screen capture stays off: the segment key did not load, and video is never kept unsealed");
    }

    m_frameReader = std::make_shared<FrameReader>(database, m_storage.segmentCipher(), paths.segments());

    m_retention = std::make_unique<RetentionManager>(
        *database, m_settings.retentionDays(),
        [reader = std::weak_ptr<FrameReader>(m_frameReader), stores = std::weak_ptr<FrameStores>(m_frameStores)] {
            // Nothing deleted may be shown again from a cache.
            if (const auto held = reader.lock())
                held->clearCaches();
            // A deleted range may hold the segment being written.
            if (const auto held = stores.lock())
                held->dropDeleted();
        },
        clock);
    // "Delete everything" removes the rules row too; the held rules must follow.
    m_retention->setRulesReloader([](Database& emptied) { loadUserRules(&emptied); });
    m_retention->start();

    if (m_clipboard) {
        const QPointer<CaptureAssembly> self(this);
        m_clipboard->isEnabled = [self] {
            if (!self || !self->m_settings.rememberClipboard() || !self->m_recordingActive())
                return false;
            const std::optional<QDateTime>& snoozed = self->m_control.monitor().inputs().snoozedUntil;
            return !snoozed || *snoozed <= self->m_environment.clock->now();
        };
        m_clipboard->excluded = [self] {
            if (!self)
                return QSet<QString>();
            const QStringList ids = self->m_settings.excludedBundleIDs();
            return QSet<QString>(ids.begin(), ids.end());
        };
        m_clipboard->database = [self] { return self ? self->m_storage.database() : std::shared_ptr<Database>(); };
        m_clipboard->pauseReason = [self] { return self ? self->m_control.monitor().intent().pauseReason() : std::nullopt; };
        m_clipboard->start();
    }

    m_environment.resourceGovernor->startMonitoring();

    m_fileIndexer = std::make_shared<FileIndexer>(database, ocrReader(), clock);
    m_fileIndexer->setFolders(m_settings.indexedFolders());
    m_fileIndexer->setEmbedding(m_embeddings.fileIndexing());
    m_fileIndexer->setOnStatus([self = QPointer<CaptureAssembly>(this)](const FileIndexer::Status& status) {
        runOnMain(self, [self, status] {
            if (self->m_fileIndexStatus != status) {
                self->m_fileIndexStatus = status;
                emit self->fileIndexStatusChanged();
            }
        });
    });
    if (!m_settings.indexedFolders().isEmpty()) {
        m_firstIndexPass = clock.schedule(kFirstIndexPassDelay, [indexer = std::weak_ptr<FileIndexer>(m_fileIndexer)] {
            if (const auto held = indexer.lock())
                held->startPass();
        });
    }

    if (!m_writer)
        return;
    m_errorMemory = std::make_shared<ErrorMemory>(
        database,
        [](const ErrorMemory::Notification& notice) {
            Notifier::postShared(notice.title, notice.body, notice.identifier, notice.category);
        },
        clock);
    // The flag is main-thread state; the writer's thread reads a copy.
    auto notified = std::make_shared<std::atomic<bool>>(m_settings.firstHourNotified());
    auto firstHour = std::make_shared<FirstHour::Check>(
        clock,
        FirstHour::Check::Hooks{[notified] { return notified->load(); },
                                [notified, self = QPointer<CaptureAssembly>(this)] {
                                    notified->store(true);
                                    runOnMain(self, [self] {
                                        if (self->markFirstHourNotified)
                                            self->markFirstHourNotified();
                                    });
                                },
                                [](const QString& title, const QString& body) {
                                    Notifier::postShared(title, body, FirstHour::Check::kIdentifier, QString(Notifier::kFirstHourCategory));
                                },
                                {}});
    // Each stored batch goes, in this order and on the writer's thread, to
    // the embedding indexer, the error memory, the first-hour check and the
    // live screen events.
    m_writer->setOnInserted([database, bus = m_environment.eventBus, embed = m_embeddings.capturesStored(), errors = m_errorMemory,
                             firstHour](const QList<std::int64_t>& ids) {
        embed(ids);
        errors->observe(ids);
        firstHour->notifyIfDue(*database);
        bus->publishCaptures(ids, [&database](std::int64_t id) { return readScreenCapture(*database, id); });
    });

    auto extractor = std::make_shared<TextExtractor>(m_environment.contextProvider, ocrReader(), clock);
    extractor->setOnBrowserDemoted([metrics](const QString& bundleID, BrowserHealthWindow::Verdict verdict) {
        const QString reason = verdict == BrowserHealthWindow::Verdict::slow ? QStringLiteral("slow reads") : QStringLiteral("empty tree");
        metrics->update([&](CaptureCounters& counters) {
            counters.browserFallbacks.append(bundleID + QStringLiteral(" (") + reason + QLatin1Char(')'));
        });
    });
    auto processor = std::make_shared<FrameProcessor>(m_environment.contextProvider, extractor, m_writer, &m_frameStores->main(), metrics,
                                                      m_environment.accessibilityTrusted, clock);
    processor->setSecondaryStore([stores = m_frameStores](std::uint32_t displayID) { return &stores->store(displayID); });
    // The watch list, the agents' triggers and the workspace observer are
    // wired here once those services exist.
    m_textExtractor = extractor;
    m_frameProcessor = processor;
    applySettings(m_settings);
    // From here on kept frames are read and stored. The action holds the
    // stores too: the processor borrows the main display's.
    m_control.pipeline().setProcessor(
        [processor, stores = m_frameStores](const CapturedFrame& frame) { return processor->process(frame); });
}

void CaptureAssembly::startStatsTask()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = m_storage.database();
    if (!database || m_statsTask.isActive())
        return;
    if (!m_statsQueue)
        m_statsQueue = std::make_unique<SerialQueue>(QStringLiteral(TAVRIK_BUNDLE_ID ".stats"), 1);
    const auto pass = [queue = m_statsQueue.get(), database, metrics = m_control.sharedMetrics()] {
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
    m_statsTask = m_environment.clock->scheduleRepeating(kStatsInterval, pass, kStatsInterval / 2);
}

void CaptureAssembly::startPrivacyTask()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_privacyTask.isActive())
        return;
    m_privacyQueue = std::make_unique<SerialQueue>(QStringLiteral(TAVRIK_BUNDLE_ID ".privacy"), 1);
    // What the queue last sent to the main thread; only the queue touches it.
    auto posted = std::make_shared<std::optional<std::pair<ContextProvider::PrivacyProbe, bool>>>();
    // The probe asks other processes over the accessibility bus, so it runs on
    // its own queue; one pass at a time, and only an answer that differs from
    // the last one comes back to the main thread: a still screen wakes it for
    // nothing. The meeting steps run from the timer itself, with the last
    // accessibility answer.
    const auto pass = [this, queue = m_privacyQueue.get(), provider = m_environment.contextProvider,
                       trusted = m_environment.accessibilityTrusted, posted, self = QPointer<CaptureAssembly>(this)] {
        if (m_lastTrusted && m_meetingStep)
            m_meetingStep(*m_lastTrusted);
        const std::int64_t kept = m_control.metrics().counters().kept;
        m_heapRelease.step(kept, m_environment.clock->monotonicNow());
        if (queue->pendingCount() > 0)
            return;
        // Nothing private was in front and no frame was kept since: the answer
        // could only gate frames that do not come. Each kept frame's own read
        // checks for a password field too; a private answer is asked again
        // every second so its end is seen while capture is paused.
        if (m_lastTrusted && m_lastPrivacy == ContextProvider::PrivacyProbe{} && kept == m_keptAtPrivacyProbe)
            return;
        m_keptAtPrivacyProbe = kept;
        queue->async([provider, trusted, posted, self] {
            const bool isTrusted = trusted();
            const ContextProvider::PrivacyProbe probe = provider->privacyProbe(isTrusted);
            if (*posted == std::pair(probe, isTrusted))
                return;
            *posted = std::pair(probe, isTrusted);
            runOnMain(self, [self, probe, isTrusted] { self->privacyProbed(probe, isTrusted); });
        });
    };
    pass();
    // Half a second's slack puts it on the whole-second wake-up the other
    // once-a-second timers share.
    m_privacyTask = m_environment.clock->scheduleRepeating(kPrivacyInterval, pass, kPrivacyInterval / 2);
}

void CaptureAssembly::privacyProbed(const ContextProvider::PrivacyProbe& probe, bool trusted)
{
    if (probe != m_lastPrivacy)
        m_control.monitor().setPrivacy(probe.privateWindow, probe.secureFieldFocused);
    m_lastPrivacy = probe;
    const bool first = !m_lastTrusted;
    m_lastTrusted = trusted;
    // Later steps follow the timer.
    if (first && m_meetingStep)
        m_meetingStep(trusted);
}

void CaptureAssembly::finish()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // The streams have stopped: let the frames already handed over reach the
    // store before its segment is finished, so none opens a new one after.
    m_control.pipeline().processingQueue().waitUntilIdle();
    if (m_frameStores)
        m_frameStores->finishAll();
    if (m_writer)
        m_writer->flush();
}

void CaptureAssembly::finishSegmentsInBackground()
{
    if (!m_frameStores)
        return;
    QThreadPool::globalInstance()->start([stores = m_frameStores] {
        stores->finishAll();
        HeapRelease::trim();
    });
}

// The encoders' pictures are most of what a busy spell leaves behind; they go
// first, then the allocator's free memory. Off the main thread: the stores
// wait for their queues.
void CaptureAssembly::restAfterStillSpell()
{
    QThreadPool::globalInstance()->start([stores = m_frameStores] {
        if (stores)
            stores->restAll();
        HeapRelease::trim();
    });
}

void CaptureAssembly::setIndexedFolders(const QStringList& folders)
{
    if (m_fileIndexer) {
        m_fileIndexer->setFolders(folders);
        m_fileIndexer->startPass();
    }
}

void CaptureAssembly::rememberNow()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_rememberNow) {
        RememberNow::Shell shell = m_rememberShell;
        shell.inputs = [self = QPointer<CaptureAssembly>(this)]() -> std::optional<RememberNow::Inputs> {
            const std::shared_ptr<Database> database = self ? self->m_storage.database() : nullptr;
            if (!database)
                return std::nullopt;
            const AppSettings& settings = self->m_settings;
            const QStringList excluded = settings.excludedBundleIDs();
            RememberNow::Inputs inputs{self->m_environment.contextProvider,
                                       self->m_environment.accessibilityTrusted(),
                                       QSet<QString>(excluded.begin(), excluded.end()),
                                       settings.excludedSites(),
                                       settings.excludedTitles(),
                                       database,
                                       {}};
            // No stores without the segment key. The request holds them, as
            // the pipeline does, for as long as it runs.
            if (const std::shared_ptr<FrameStores>& stores = self->m_frameStores)
                inputs.frameStore = [stores](std::uint32_t displayID) { return &stores->store(displayID); };
            return inputs;
        };
        shell.notify = [](const QString& title, const QString& body, const QString& identifier) {
            Notifier::postShared(title, body, identifier);
        };
        m_rememberNow = std::make_unique<RememberNow>(m_environment.screenshot, ocrReader(), std::move(shell), *m_environment.clock);
    }
    m_rememberNow->request();
}

} // namespace tavrik
