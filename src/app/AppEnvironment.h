#pragma once

#include "connectors/ConnectorClient.h"
#include "api/LocalAPIServer.h"
#include "capture/ActivityMonitor.h"
#include "models/ResourceGovernor.h"
#include "common/Clock.h"
#include "meetings/recorder/MeetingRecorder.h"
#include "models/Embedder.h"
#include "models/LocalModel.h"
#include "models/ModelStore.h"
#include "platform/desktop/DisplayLayers.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class AIAccess;
class AnswerModelStatus;
class Accessibility;
class TextRecognizer;
class AccessibilitySwitch;
class AppLauncher;
class CalendarStore;
class Clipboard;
class ClipboardWriter;
class ColorScheme;
class ContextProvider;
class EventBus;
class LanguageRecognizer;
class FloatingWindows;
class FileManager;
class GlobalShortcutsPortal;
class GlobalHotkeys;
class AudioPlayback;
class CloudModels;
class MicrophoneProbe;
class SpeechRecognizer;
class ResourceGovernor;
class ScreenCaptureAccess;
class ScreenCastPortal;
class ScreenEyes;
class Screenshot;
class ScreenSource;
class ScreenSourceWayland;
class RecordingSource;
class SecretStore;
class ServiceAdvertiser;
class TaskList;
class UrlOpener;
class WindowList;

// What the application state gets from the desktop and the process: every
// platform backend, the clock, and the process-wide services a test wants to
// replace. system() is the one place that chooses the real backends; the
// application state includes none of their headers.
struct AppEnvironment {
    // What only a Wayland desktop decides, for the settings and the
    // permission request: the screen-cast portal's session (its choice, and
    // "Choose screens again"), the shared screens, the shortcuts portal (null
    // where the desktop has none) and whether copied text can be read.
    struct WaylandDesktop {
        std::shared_ptr<ScreenCastPortal> screenCast;
        std::shared_ptr<ScreenSourceWayland> screens;
        std::shared_ptr<GlobalShortcutsPortal> shortcuts;
        bool sharesClipboard = false;
    };

    // The session's layers; system() chooses them when unset.
    std::optional<DisplayLayers> displayLayers;
    std::shared_ptr<WaylandDesktop> wayland; // null on X11
    Clock* clock = nullptr;
    SecretStore* secrets = nullptr;
    std::function<QString()> dataRoot;
    std::function<std::unique_ptr<ScreenSource>()> makeScreenSource;
    std::shared_ptr<RecordingSource> recordingSource; // the screen recorder's captures
    std::function<ActivitySources()> makeActivitySources;
    std::shared_ptr<WindowList> windowList;
    // The capability probes of the permission manager; the accessibility
    // pair also serves the context provider when that is not chosen.
    std::shared_ptr<ScreenCaptureAccess> screenCaptureAccess;
    std::shared_ptr<Accessibility> accessibility;
    std::shared_ptr<AccessibilitySwitch> accessibilitySwitch;
    std::shared_ptr<ContextProvider> contextProvider;
    std::function<bool()> accessibilityTrusted; // any thread
    // The recognition engine takes a while to load, so it is loaded beside
    // the storage preparation; any thread. The system's engine lets its
    // language data go after kOCRIdleUnload without a recognition and loads
    // it again for the next (70-200 ms, off the main thread). nullptr: no
    // engine, and every recognition fails.
    std::function<std::shared_ptr<TextRecognizer>()> loadOCR;
    static constexpr std::chrono::seconds kOCRIdleUnload{60};
    std::shared_ptr<Clipboard> clipboard; // none without a display
    std::shared_ptr<ClipboardWriter> clipboardWriter; // Tavrik's own copies
    std::shared_ptr<UrlOpener> urlOpener; // mail drafts and web pages
    std::shared_ptr<AppLauncher> appLauncher; // brings apps forward, starts them, pastes into them
    std::shared_ptr<FloatingWindows> floatingWindows; // the meeting side panel on every desktop
    std::shared_ptr<Screenshot> screenshot;
    std::shared_ptr<FileManager> fileManager;
    std::shared_ptr<GlobalHotkeys> hotkeys;
    std::shared_ptr<ColorScheme> colorScheme; // the desktop's light or dark preference
    std::shared_ptr<CalendarStore> calendar; // the desktop's calendars, for the upcoming meetings
    std::shared_ptr<TaskList> taskList; // the desktop's default task list, for action items
    // Phone sync: the announcement of the sync server on the local network,
    // and the folder where the phone's recordings land (empty: Downloads).
    std::function<std::unique_ptr<ServiceAdvertiser>()> makeServiceAdvertiser;
    QString phoneInboxFolder;
    // How requests reach the outside apps (tests: a local server and its CA).
    ConnectorClient::Transport connectorTransport;
    // A CA file every HTTPS client trusts instead of the system's store (the
    // outside apps when their transport names none, the sharing service, the
    // shared model store); system() takes it from TAVRIK_CA_FILE, so a test
    // program's server is trusted. Empty: the system's store.
    QByteArray caFile;
    // Meetings: the sound server's answers about who records (call
    // detection), the microphone and system-audio inputs, the system's speech
    // recogniser (none here) and the built-in engine's channels.
    std::shared_ptr<MicrophoneProbe> microphoneProbe;
    std::shared_ptr<AudioCapture> audioCapture;
    std::shared_ptr<AudioPlayback> audioPlayback; // meeting audio played back
    std::shared_ptr<SpeechRecognizer> speechRecognizer;
    MeetingRecorder::WhisperChannelFactory makeWhisperChannel;
    // The one prompt entry (process-wide unless a test brings its own) and
    // the back ends it answers through.
    // Tells the language of a text (answers, translation, meeting languages).
    std::shared_ptr<LanguageRecognizer> languageRecognizer;
    LocalModel* localModel = nullptr;
    // Which model writes answers and whether it can now; the model services
    // set it once they exist (none in tests that leave them out).
    AnswerModelStatus* answerModel = nullptr;
    LocalModel::Backends modelBackends;
    // The cloud providers' keys and model lists, as the model settings reach
    // them; the cloud back ends answer through the same one.
    std::shared_ptr<CloudModels> cloudModels;
    // What frees the loaded models when memory runs short.
    ResourceGovernor::Unloaders modelUnloaders;
    // The model files (main thread), and what lets go of a kind's file
    // before the store deletes or replaces it (blocks until it has).
    ModelStore* modelStore = nullptr;
    std::function<void(ModelPackage::Kind)> releaseModel;
    // At quit, after the work queued on the models.
    std::function<void()> freeModels;
    // The embedding model's vectors for texts; blocks while it runs, so
    // never on the main thread.
    Embedder::EmbedFunction embedTexts;
    std::shared_ptr<ScreenEyes> screenEyes; // the AI tools' screen routes
    AIAccess* aiAccess = nullptr;
    EventBus* eventBus = nullptr;
    ResourceGovernor* resourceGovernor = nullptr;
    int localAPIPreferredPort = LocalAPIServer::kPreferredPort;
    bool launchedAsLoginItem = false; // the launch came from the autostart entry
    bool createStatusItem = true; // needs a QApplication
    // Whether the desktop shows a tray; unset: asked of the desktop once the
    // status item is made (no status item, no tray).
    std::function<bool()> trayAvailable;

    // `chosen` with every backend it leaves unset filled by the real one:
    // the system clock, the Secret Service, the X11 display, window manager
    // and clipboard (its reader, and Qt's for Tavrik's own copies), the desktop's
    // opener of addresses, the app launcher, the screen-capture probe, the key grabs of the global shortcuts, the AT-SPI bus, Tesseract, the desktop's file manager
    // and colour scheme over D-Bus, Evolution Data Server's calendars and the process-wide services. Opening the display and the
    // buses waits for first use.
    static AppEnvironment system(AppEnvironment chosen);
    static AppEnvironment system();
};

} // namespace tavrik
