#include "app/AppEnvironment.h"

#include "api/AIAccess.h"
#include "api/ScreenEyes.h"
#include "capture/OCRTextReader.h"
#include "platform/ocr/TextRecognizerTesseract.h"
#include "models/ResourceGovernor.h"
#include "capture/WindowContext.h"
#include "common/EventBus.h"
#include "common/Log.h"
#include "platform/language/LanguageRecognizerCld2.h"
#include "platform/atspi/AccessibilityAtspi.h"
#include "platform/atspi/AccessibilitySwitchDBus.h"
#include "platform/audio/AudioCapturePulse.h"
#include "speech/speakers/VoiceSeparation.h"
#include "platform/audio/AudioPlaybackPulse.h"
#include "platform/audio/MicrophoneProbePulse.h"
#include "platform/calendar/CalendarModule.h"
#include "platform/speech/SpeechRecognizer.h"
#include "speech/WhisperChannel.h"
#include "speech/WhisperEngine.h"
#include "platform/clipboard/ClipboardWriterQt.h"
#include "platform/clipboard/ClipboardX11.h"
#include "platform/desktop/UrlOpenerDesktop.h"
#include "platform/files/FileManagerDBus.h"
#include "platform/mdns/ServiceAdvertiser.h"
#include "models/CloudModels.h"
#include "models/LlamaRuntime.h"
#include "models/OllamaClient.h"
#include "platform/ondevice/OnDeviceModel.h"
#include "platform/session/ColorSchemePortal.h"
#include "platform/x11/AppLauncherX11.h"
#include "platform/x11/FloatingWindowsX11.h"
#include "platform/x11/GlobalHotkeysX11.h"
#include "platform/x11/ScreenCaptureAccessX11.h"
#include "platform/x11/RecordingSourceX11.h"
#include "platform/x11/ScreenPicturesX11.h"
#include "platform/x11/ScreenSourceX11.h"
#include "platform/x11/ScreenshotX11.h"
#include "platform/x11/WindowListX11.h"
#include "app/AppSettings.h"
#include "platform/desktop/DisplayLayers.h"
#include "platform/wayland/AccessibleFrontWindow.h"
#include "platform/wayland/AppLauncherWayland.h"
#include "platform/wayland/ClipboardWayland.h"
#include "platform/wayland/FloatingWindowsWayland.h"
#include "platform/wayland/FrontAppSourceWayland.h"
#include "platform/wayland/GlobalShortcutsPortal.h"
#include "platform/wayland/IdleTimeSourceWayland.h"
#include "platform/wayland/RecordingSourceWayland.h"
#include "platform/wayland/ScreenCaptureAccessWayland.h"
#include "platform/wayland/ScreenCastPortal.h"
#include "platform/wayland/ScreenSourceWayland.h"
#include "platform/wayland/ScreenshotPortal.h"
#include "platform/wayland/ScreenshotWayland.h"
#include "platform/wayland/WindowListWayland.h"
#include "storage/KeychainKey.h"
#include "storage/StoragePaths.h"

#include <QThreadPool>

namespace tavrik {

namespace {

// The real back ends of the prompt entry: the built-in engine, the cloud
// providers with the keys of the user's keyring, and a local Ollama server;
// and the built-in engine's embedding slot for search by meaning.
void fillModelBackends(AppEnvironment& e)
{
    if (!e.modelStore) {
        e.modelStore = &ModelStore::shared();
        // A test program's mirror is trusted as its other servers are.
        if (!e.caFile.isEmpty())
            e.modelStore->setCaFile(e.caFile);
    }
    if (!e.releaseModel) {
        e.releaseModel = [](ModelPackage::Kind kind) {
            if (kind == ModelPackage::Kind::chat)
                LlamaRuntime::shared().chat().free();
            else if (kind == ModelPackage::Kind::embedding)
                LlamaRuntime::shared().embedding().free();
            else if (WhisperEngine* whisper = WhisperEngine::sharedIfMade())
                whisper->unloadNow();
        };
    }
    if (!e.embedTexts) {
        e.embedTexts = [](const QString& path, const QStringList& texts) { return LlamaRuntime::shared().embedding().embed(path, texts); };
    }
    if (!e.freeModels) {
        e.freeModels = [] {
            LlamaRuntime::freeShared();
            // In place on the engine's queue, after the work queued there.
            if (WhisperEngine* whisper = WhisperEngine::sharedIfMade())
                whisper->unloadNow();
        };
    }
    LocalModel::Backends& b = e.modelBackends;
    if (!b.installed)
        b.installed = [store = e.modelStore](ModelPackage::Kind kind) { return store->installed(kind); };
    if (!b.onDevice)
        b.onDevice = OnDeviceModel::system();
    if (!b.generate) {
        b.generate = [](const QString& path, const QString& system, const QString& user, const std::optional<QString>& grammar,
                        int maxTokens, float temperature) {
            return LlamaRuntime::shared().chat().generate(path, system, user, grammar, maxTokens, temperature);
        };
    }
    if (!e.cloudModels)
        e.cloudModels = std::make_shared<CloudModels>(*e.secrets);
    if (!b.cloudComplete) {
        auto cloud = e.cloudModels;
        const auto provider = [](ModelBackend backend) {
            return backend == ModelBackend::openai ? CloudModels::Provider::openai : CloudModels::Provider::anthropic;
        };
        b.cloudComplete = [cloud, provider](ModelBackend backend, const QString& model, const QString& system, const QString& user,
                                            bool json) { return cloud->complete(provider(backend), model, system, user, json); };
        b.cloudConfigured = [cloud, provider](ModelBackend backend) { return cloud->isConfigured(provider(backend)); };
        b.loadCloudKeys = [cloud] { cloud->configuredProviders(); };
    }
    if (!b.ollamaChat) {
        auto ollama = std::make_shared<OllamaClient>();
        b.ollamaChat = [ollama](const QString& model, const QString& system, const QString& user, bool json) {
            return ollama->chat(model, system, user, json);
        };
        b.ollamaModels = [ollama] { return ollama->models(); };
    }
    if (!e.modelUnloaders.chat)
        e.modelUnloaders.chat = [] { LlamaRuntime::shared().chat().unload(); };
    if (!e.modelUnloaders.embedding)
        e.modelUnloaders.embedding = [] { LlamaRuntime::shared().embedding().unload(); };
    // Also what the meeting recorder calls after a meeting.
    if (!e.modelUnloaders.speech) {
        e.modelUnloaders.speech = [] {
            if (WhisperEngine* whisper = WhisperEngine::sharedIfMade())
                whisper->unload();
        };
    }
}

// Capture makes its screen source, but the stills, the idle fallback and the
// settings reach the same portal session through the shared one.
class SharedScreenSource final : public ScreenSource {
public:
    explicit SharedScreenSource(std::shared_ptr<ScreenSource> source)
        : m_source(std::move(source))
    {
    }
    std::vector<DisplayInfo> displays() override { return m_source->displays(); }
    std::unique_ptr<ScreenStream> createStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                                               ScreenStreamOutput& output) override
    {
        return m_source->createStream(filter, configuration, output);
    }
    void setScreensChangedHandler(std::function<void()> handler) override { m_source->setScreensChangedHandler(std::move(handler)); }

private:
    std::shared_ptr<ScreenSource> m_source;
};

// A desktop without a shortcuts portal binds `tavrik --action …` in its own
// keyboard settings; nothing registers here.
class NoGlobalHotkeys final : public GlobalHotkeys {
public:
    std::optional<Failure> add(int, const KeyCombination&, Handler) override { return Failure::unavailable; }
    void remove(int) override {}
};

// The Wayland layers: the screen through the ScreenCast portal and PipeWire,
// the front window through the accessibility bus, stills from the live
// stream or the Screenshot portal, shortcuts through their portal, copied text
// through the data-control protocol where the compositor offers it.
void fillWaylandLayers(AppEnvironment& e)
{
    auto desktop = std::make_shared<AppEnvironment::WaylandDesktop>();
    desktop->screenCast = std::make_shared<ScreenCastPortal>(*e.secrets, *e.clock);
    desktop->screens = std::make_shared<ScreenSourceWayland>(desktop->screenCast, *e.clock);
    e.wayland = desktop;
    std::shared_ptr<ScreenSourceWayland> screens = desktop->screens;
    if (!e.makeScreenSource)
        e.makeScreenSource = [screens] { return std::make_unique<SharedScreenSource>(screens); };
    if (!e.screenCaptureAccess)
        e.screenCaptureAccess = std::make_shared<ScreenCaptureAccessWayland>(desktop->screenCast);
    auto front = std::make_shared<AccessibleFrontWindow>(nullptr, QString(), *e.clock);
    if (!e.windowList)
        e.windowList = std::make_shared<WindowListWayland>(front);
    if (!e.makeActivitySources) {
        e.makeActivitySources = [front, screens] {
            ActivitySources sources = ActivitySources::system();
            sources.frontApp = std::make_unique<FrontAppSourceWayland>(front);
            sources.idle = std::make_unique<IdleTimeSourceWayland>([screens] { return screens->secondsSinceLastFrame(); });
            return sources;
        };
    }
    // Recordings read the capture's session while it is live, else one of
    // their own; apps start from their entries; panels are placed by the
    // compositor.
    if (!e.recordingSource) {
        auto ownSession = [secrets = e.secrets, clock = e.clock] { return std::make_shared<ScreenCastPortal>(*secrets, *clock); };
        e.recordingSource =
            std::make_shared<RecordingSourceWayland>(RecordingSourceWayland::portalSeams(desktop->screenCast, ownSession), *e.clock);
    }
    if (!e.appLauncher)
        e.appLauncher = std::make_shared<AppLauncherWayland>();
    if (!e.floatingWindows)
        e.floatingWindows = std::make_shared<FloatingWindowsWayland>();
    WaylandStillSources stills;
    stills.windows = e.windowList;
    stills.liveFrame = [screens](std::uint32_t display) { return screens->latestFrame(display); };
    stills.portal = std::make_shared<ScreenshotPortal>();
    if (!e.screenshot)
        e.screenshot = std::make_shared<ScreenshotWayland>(stills);
    if (!e.screenEyes)
        e.screenEyes = std::make_shared<ScreenEyes>(
            ScreenEyes::Seams{e.windowList, std::make_shared<ScreenPicturesWayland>(stills), nullptr}, *e.aiAccess);
    if (!e.clipboard) {
        e.clipboard = ClipboardWayland::create();
        if (!e.clipboard)
            qCInfo(lcCapture, "Copied text is not remembered: the compositor does not let apps read the clipboard");
    }
    desktop->sharesClipboard = e.clipboard != nullptr;
    if (!e.hotkeys) {
        if (GlobalShortcutsPortal::available()) {
            using Key = AppSettings::Key;
            desktop->shortcuts = std::make_shared<GlobalShortcutsPortal>(QList<GlobalShortcutsPortal::Shortcut>{
                {int(Key::search), QStringLiteral("search"), QStringLiteral("Open Tavrik's search panel")},
                {int(Key::rewind), QStringLiteral("rewind"), QStringLiteral("Open Rewind")},
                {int(Key::remember), QStringLiteral("remember"), QStringLiteral("Remember the screen now")},
                {int(Key::recordScreen), QStringLiteral("recordScreen"), QStringLiteral("Record the screen")},
            });
            e.hotkeys = desktop->shortcuts;
        } else {
            qCInfo(lcCapture, "The desktop offers no shortcuts portal: bind Tavrik's actions in its keyboard settings");
            e.hotkeys = std::make_shared<NoGlobalHotkeys>();
        }
    }
}

} // namespace

AppEnvironment AppEnvironment::system(AppEnvironment chosen)
{
    AppEnvironment e = std::move(chosen);
    if (!e.clock)
        e.clock = &Clock::system();
    if (!e.secrets)
        e.secrets = &KeychainKey::defaultStore();
    if (!e.displayLayers) {
        const DisplaySessionFacts facts = currentDisplaySessionFacts();
        e.displayLayers = chooseDisplayLayers(facts);
        qCInfo(lcCapture, "%s", qPrintable(describeDisplayLayers(*e.displayLayers, facts)));
    }
    if (!e.aiAccess)
        e.aiAccess = &AIAccess::shared();
    if (*e.displayLayers == DisplayLayers::wayland && !e.wayland)
        fillWaylandLayers(e);
    if (!e.dataRoot)
        e.dataRoot = [] { return StoragePaths::defaultRoot(); };
    if (e.caFile.isEmpty())
        e.caFile = qgetenv("TAVRIK_CA_FILE");
    if (e.connectorTransport.caFile.isEmpty())
        e.connectorTransport.caFile = e.caFile;
    if (!e.makeServiceAdvertiser)
        e.makeServiceAdvertiser = [] { return makeAvahiAdvertiser(); };
    if (!e.makeScreenSource)
        e.makeScreenSource = [clock = e.clock] { return std::make_unique<ScreenSourceX11>(*clock); };
    if (!e.recordingSource)
        e.recordingSource = std::make_shared<RecordingSourceX11>();
    if (!e.languageRecognizer)
        e.languageRecognizer = std::make_shared<LanguageRecognizerCld2>();
    if (!e.makeActivitySources)
        e.makeActivitySources = [] { return ActivitySources::system(); };
    if (!e.windowList)
        e.windowList = std::make_shared<WindowListX11>();
    if (!e.screenCaptureAccess)
        e.screenCaptureAccess = std::make_shared<ScreenCaptureAccessX11>();
    if (!e.accessibility)
        e.accessibility = std::make_shared<AccessibilityAtspi>();
    if (!e.accessibilitySwitch)
        e.accessibilitySwitch = std::make_shared<AccessibilitySwitchDBus>();
    if (!e.contextProvider) {
        e.contextProvider = std::make_shared<ContextProvider>(e.windowList, e.accessibility, e.accessibilitySwitch);
        if (!e.accessibilityTrusted)
            e.accessibilityTrusted = [accessibility = e.accessibility] { return accessibility->isAvailable(); };
    }
    if (!e.accessibilityTrusted)
        e.accessibilityTrusted = [] { return true; };
    if (!e.loadOCR) {
        e.loadOCR = [clock = e.clock]() -> std::shared_ptr<TextRecognizer> {
            // A still screen reads nothing for long spells; the language
            // data need not stay resident through them.
            std::shared_ptr<TextRecognizerTesseract> engine = TextRecognizerTesseract::shared();
            if (engine)
                engine->unloadWhenIdle(*clock, kOCRIdleUnload);
            return engine;
        };
    }
    if (!e.clipboard) {
        try {
            e.clipboard = std::make_shared<ClipboardX11>();
        } catch (const std::exception& error) {
            qCInfo(lcCapture, "Copied text is not remembered: %s", error.what());
        }
    }
    if (!e.clipboardWriter)
        e.clipboardWriter = std::make_shared<ClipboardWriterQt>();
    if (!e.urlOpener)
        e.urlOpener = std::make_shared<UrlOpenerDesktop>();
    if (!e.appLauncher)
        e.appLauncher = std::make_shared<AppLauncherX11>();
    if (!e.floatingWindows)
        e.floatingWindows = std::make_shared<FloatingWindowsX11>();
    if (!e.screenshot)
        e.screenshot = std::make_shared<ScreenshotX11>();
    if (!e.fileManager)
        e.fileManager = std::make_shared<FileManagerDBus>();
    if (!e.hotkeys)
        e.hotkeys = std::make_shared<GlobalHotkeysX11>();
    if (!e.colorScheme)
        e.colorScheme = std::make_shared<ColorSchemePortal>();
    if (!e.calendar)
        e.calendar = std::make_shared<CalendarStoreModule>();
    if (!e.taskList)
        e.taskList = std::make_shared<TaskListModule>();
    if (!e.microphoneProbe)
        e.microphoneProbe = std::make_shared<MicrophoneProbePulse>();
    if (!e.audioCapture)
        e.audioCapture = std::make_shared<AudioCapturePulse>();
    if (!e.audioPlayback)
        e.audioPlayback = std::make_shared<AudioPlaybackPulse>();
    if (!e.speechRecognizer)
        e.speechRecognizer = std::make_shared<SpeechRecognizerNone>();
    // The built-in engine's channels on the shared engine, telling voices
    // apart on "others".
    if (!e.makeWhisperChannel) {
        WhisperChannel::Options base;
        base.clock = e.clock;
        base.makeSeparation = makeSpeakerSeparation(); // voices told apart on "others"
        e.makeWhisperChannel = whisperChannelFactory(std::move(base));
    }
    if (!e.localModel)
        e.localModel = &LocalModel::shared();
    fillModelBackends(e);
    if (!e.aiAccess)
        e.aiAccess = &AIAccess::shared();
    if (!e.eventBus)
        e.eventBus = &EventBus::shared();
    if (!e.resourceGovernor)
        e.resourceGovernor = &ResourceGovernor::shared();
    // The AI tools' screen routes list windows through the same window list
    // as capture.
    if (!e.screenEyes)
        e.screenEyes =
            std::make_shared<ScreenEyes>(ScreenEyes::Seams{e.windowList, std::make_shared<ScreenPicturesX11>(), nullptr}, *e.aiAccess);
    return e;
}

AppEnvironment AppEnvironment::system()
{
    return system(AppEnvironment());
}

} // namespace tavrik
