#include "app/RecorderServices.h"

#include "app/AppEnvironment.h"
#include "app/AppSettings.h"
#include "app/Notifier.h"
#include "app/WindowManager.h"
#include "common/Clock.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "database/Database.h"
#include "platform/audio/AudioCapture.h"
#include "recorder/RecordingLibrary.h"
#include "recorder/ScreenRecorder.h"
#include "storage/StoragePaths.h"
#include "ui/recorder/AreaSelector.h"
#include "ui/recorder/RecorderPanels.h"
#include "ui/recorder/RecordingResultModel.h"
#include "ui/recorder/RecordingThumbnails.h"
#include "ui/recorder/RecordingsModel.h"
#include "ui/recorder/RecordingsPageModel.h"
#include "ui/recorder/WindowPicker.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <mutex>

namespace tavrik {

RecorderServices::RecorderServices(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    AppEnvironment& environment = m_parts.environment;
    AppSettings& settings = m_parts.settings;
    auto database = m_parts.database;

    RecordingsModel::Services list;
    list.database = [database] { return database().get(); };
    list.recordingsFolder = [this] { return recordingsFolder(); };
    if (m_parts.share)
        list.deleteRemote = RecordingsModel::remoteDeleter(m_parts.share);
    list.clock = environment.clock;
    m_recordings = std::make_unique<RecordingsModel>(std::move(list));

    // The engine is made when a window or a recorder panel first needs it;
    // the thumbnails are there from then on.
    const auto addThumbnails = [recordings = m_recordings.get()](QQmlEngine* engine) {
        engine->addImageProvider(QLatin1String(RecordingThumbnailProvider::kId),
                                 new RecordingThumbnailProvider(recordings->thumbnailStore()));
    };
    if (QQmlEngine* engine = m_parts.windows.engineIfMade())
        addThumbnails(engine);
    connect(&m_parts.windows, &WindowManager::engineMade, this, addThumbnails);

    ScreenRecorder::Services services;
    services.clock = environment.clock;
    services.source = environment.recordingSource;
    services.audio = environment.audioCapture;
    services.options = {ScreenRecorder::modeFromName(settings.recorderMode()), settings.recorderMic(), settings.recorderSystemAudio()};
    services.storeOptions = [&settings](const ScreenRecorder::Options& options) {
        settings.setRecorderMode(ScreenRecorder::modeName(options.mode));
        settings.setRecorderMic(options.microphone);
        settings.setRecorderSystemAudio(options.systemAudio);
    };
    services.excludedApps = [&settings] {
        const QStringList ids = settings.excludedBundleIDs();
        return QSet<QString>(ids.begin(), ids.end());
    };
    services.hideBar = [this] { panels().hideBar(); };
    services.showHud = [this] { panels().showHud(); };
    services.hideHud = [this] { panels().hideHud(); };
    services.showResult = [this] { panels().showResult(); };
    services.chooseArea = [this](std::function<void(std::optional<AreaSelection>)> done) {
        makeViews();
        m_areaSelector->begin(std::move(done));
    };
    // A desktop that records no single window offers no window choice.
    if (services.source && services.source->recordsWindows()) {
        services.chooseWindow = [this](const QSet<QString>& excluded, std::function<void(std::optional<std::uint32_t>)> done) {
            makeViews();
            m_windowPicker->begin(excluded, std::move(done));
        };
    }
    services.workFolder = [paths = m_parts.storagePaths] {
        const std::optional<StoragePaths>& stored = paths();
        if (!stored)
            throw RecordingLibrary::storageNotReady();
        return RecordingLibrary(*stored).workFolder();
    };
    services.save = [this, database, paths = m_parts.storagePaths](const QString& movie, double duration, const QDateTime& madeAt) {
        const std::optional<StoragePaths>& stored = paths();
        RecordingRecord record = RecordingLibrary::save(database().get(), stored ? &*stored : nullptr, movie, duration, madeAt);
        m_recordings->reload();
        return record;
    };
    services.tell = [](const QString& title, const QString& body) {
        Notifier::postShared(title, body, QStringLiteral("screen-recordings-left"));
    };
    m_recorder = std::make_unique<ScreenRecorder>(std::move(services));
    connect(m_recorder.get(), &ScreenRecorder::phaseChanged, this, &RecorderServices::phaseChanged);
}

RecorderServices::~RecorderServices() = default;

RecorderPanels& RecorderServices::panels()
{
    makeViews();
    return *m_panels;
}

// The bar, the panels and the choosers are views on the application's one
// engine, so they are made, with the engine, when the recorder is first used.
void RecorderServices::makeViews()
{
    if (m_panels)
        return;
    AppEnvironment& environment = m_parts.environment;
    QQmlEngine* engine = &m_parts.windows.engine();
    std::shared_ptr<RecordingSource> source = environment.recordingSource;
    AreaSelector::Services area;
    area.engine = engine;
    area.displays = [source]() -> std::vector<DisplayInfo> {
        if (!source)
            return {};
        try {
            return source->displays();
        } catch (const std::exception&) {
            return {};
        }
    };
    area.floatingWindows = environment.floatingWindows;
    m_areaSelector = std::make_unique<AreaSelector>(std::move(area));
    m_windowPicker = std::make_unique<WindowPicker>(WindowPicker::Services{engine, environment.windowList, 0, environment.floatingWindows});

    RecorderPanels::Services panels;
    panels.recorder = m_recorder.get();
    panels.engine = engine;
    panels.floatingWindows = environment.floatingWindows;
    panels.makeResultModel = [this, database = m_parts.database, &environment](QObject* parent) -> QObject* {
        RecordingResultModel::Services result;
        result.recorder = m_recorder.get();
        result.recordings = m_recordings.get();
        result.database = [database] { return database().get(); };
        result.share = m_parts.share;
        result.sharePanel =
            LibraryShareModel::Services{m_parts.share, environment.urlOpener, environment.clipboardWriter, m_parts.openSharingSettings};
        result.fileManager = environment.fileManager;
        result.askSavePath = recordingSaveDialog();
        result.closeWindow = [window = QPointer<QQuickWindow>(qobject_cast<QQuickWindow*>(parent))] {
            if (window)
                window->close();
        };
        // The sound server may take a moment to answer: asked off the main thread.
        if (std::shared_ptr<AudioCapture> audio = environment.audioCapture)
            result.soundOutput = [audio](std::function<void(bool)> answer) {
                runInBackground({}, [audio, answer = std::move(answer)] {
                    const bool available = !audio->unavailableReason(AudioSource::SystemAudio);
                    static std::once_flag said;
                    if (!available)
                        std::call_once(said, [] { qCInfo(lcApp, "No sound server: recordings play without sound"); });
                    runOnMain([answer, available] { answer(available); });
                });
            };
        return new RecordingResultModel(std::move(result), parent);
    };
    m_panels = std::make_unique<RecorderPanels>(std::move(panels));
}

void RecorderServices::toggle()
{
    if (!m_recorder->toggle())
        return;
    panels().showBar();
    // The overlays made while the person chooses, so they show at once.
    QTimer::singleShot(0, this, [this] {
        if (m_recorder->phase() != ScreenRecorder::Phase::choosing)
            return;
        m_areaSelector->prepare();
        if (m_recorder->recordsWindows())
            m_windowPicker->prepare();
    });
}

bool RecorderServices::open(const RecordingRecord& record)
{
    if (!m_recorder->showRecording(record))
        return false;
    panels().showResult();
    return true;
}

void RecorderServices::sweepWork()
{
    const std::optional<StoragePaths>& paths = m_parts.storagePaths();
    if (!paths)
        return;
    try {
        const int swept = RecordingLibrary(*paths).sweepWork(m_parts.environment.clock->now());
        if (swept > 0)
            qCInfo(lcStorage, "Removed %d screen recording work files left behind", swept);
    } catch (const std::exception& error) {
        qCWarning(lcStorage, "The screen recordings' work folder could not be swept: %s", error.what());
    }
    if (m_parts.database())
        m_recorder->storeLeftovers();
}

QObject* RecorderServices::makePageModel(std::function<void()> toggleScreenRecording)
{
    AppEnvironment& environment = m_parts.environment;
    RecordingsPageModel::Services page;
    page.recordings = m_recordings.get();
    page.share = m_parts.share;
    page.sharePanel =
        LibraryShareModel::Services{m_parts.share, environment.urlOpener, environment.clipboardWriter, m_parts.openSharingSettings};
    page.fileManager = environment.fileManager;
    page.toggleScreenRecording = std::move(toggleScreenRecording);
    page.recordScreenShortcut = [&settings = m_parts.settings] { return settings.shortcutText(AppSettings::Key::recordScreen); };
    page.open = [self = QPointer<RecorderServices>(this)](const RecordingRecord& record) { return self && self->open(record); };
    return new RecordingsPageModel(std::move(page));
}

QString RecorderServices::recordingsFolder() const
{
    const std::optional<StoragePaths>& paths = m_parts.storagePaths();
    return paths ? paths->recordings() : QString();
}

} // namespace tavrik
