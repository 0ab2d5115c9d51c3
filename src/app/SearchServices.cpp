#include "app/SearchServices.h"

#include "app/AppSettings.h"
#include "app/EmbeddingServices.h"
#include "app/NoteServices.h"
#include "connectors/ConnectorClient.h"
#include "app/WindowManager.h"
#include "capture/ClipboardWatcher.h"
#include "common/Calendar.h"
#include "common/MainThread.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/desktop/AppLauncher.h"
#include "platform/desktop/WindowList.h"
#include "speech/WhisperEngine.h"
#include "speech/dictation/DictationTranscriber.h"
#include "speech/dictation/VoiceInput.h"
#include "ui/search/AppIconCache.h"
#include "ui/search/PreviewImages.h"
#include "ui/search/SearchPanelKeys.h"
#include "ui/search/SearchViewModel.h"

#include <QMimeData>
#include <QPointer>

namespace tavrik {

SearchServices::SearchServices(Parts parts, QObject* parent)
    : QObject(parent)
    , m_windows(parts.windows)
    , m_windowsAlive(&parts.windows)
    , m_recognizer(parts.environment.languageRecognizer)
{
    AppEnvironment& environment = parts.environment;
    SearchViewModel::Services services;
    services.database = parts.database;
    services.clock = environment.clock;
    services.calendar = &Calendar::current;
    services.model = environment.localModel;
    services.answerModel = environment.answerModel;
    services.ask = [model = environment.localModel, recognizer = m_recognizer, embedder = &parts.embeddings.embedder(),
                    store = environment.modelStore,
                    clock = environment.clock](const QString& question, const std::optional<AskEngine::Window>& window,
                                               const QList<SearchHit>& seeds, Database& database, const QStringList& notes) {
        const AskEngine::Services engine{
            *model, *recognizer,         embedder, [store] { return store->installed(ModelPackage::Kind::embedding); },
            *clock, Calendar::current(), QLocale()};
        return AskEngine::ask(question, window, seeds, database, notes, engine);
    };
    services.meaning = [query = parts.embeddings.semanticQuery()](const QString& text) -> std::optional<SearchViewModel::Meaning> {
        std::optional<APIRouter::SemanticQuery> found = query(text);
        if (!found)
            return std::nullopt;
        return SearchViewModel::Meaning{std::move(found->vector), found->model, found->minimumScore};
    };
    services.learnsAboutUser = [&settings = parts.settings] { return settings.learnsAboutUser(); };
    services.modelBackend = [&settings = parts.settings] { return settings.modelBackend(); };
    services.setModelBackend = [&settings = parts.settings](ModelBackend backend) { settings.setModelBackend(backend); };
    services.openModelSettings = [self = QPointer<SearchServices>(this)] {
        if (!self)
            return;
        if (self->m_openModelSettings)
            self->m_openModelSettings();
        else
            self->m_windows.open(WindowManager::Kind::settings);
    };
    services.send = parts.send;
    services.isConnected = [](ConnectorKind kind) { return ConnectorClient::connectedCache().count(kind) > 0; };
    services.urls = environment.urlOpener;
    services.clipboard = environment.clipboardWriter;
    services.files = environment.fileManager;
    services.apps = environment.appLauncher;
    services.pasteTypes = !environment.appLauncher || environment.appLauncher->typesIntoApps();
    services.voice.audio = environment.audioCapture;
    services.voice.clock = environment.clock;
    services.voice.speechModelInstalled = [store = environment.modelStore] {
        return store && store->installed(ModelPackage::Kind::speech).has_value();
    };
    services.voice.transcribe = dictationTranscriber([]() -> SpeechEngine& { return WhisperEngine::shared(); });
    m_base = services;

    // Read before the panel took the keys, when it was shown.
    services.frontApp = [&windows = m_windows]() -> std::optional<AppEntry> {
        const std::optional<QString>& id = windows.frontAppBeforePanel();
        if (!id || id->isEmpty() || *id == QLatin1String(TAVRIK_BUNDLE_ID))
            return std::nullopt;
        return AppEntry{*id, AppIconCache::shared().name(*id)};
    };
    services.openMeeting = [self = QPointer<SearchServices>(this)](std::int64_t meetingID) {
        if (!self)
            return;
        self->m_windows.close(WindowManager::Kind::search);
        if (self->m_openMeeting)
            self->m_openMeeting(meetingID);
        else
            self->m_windows.open(WindowManager::Kind::meetings);
    };
    services.openRewind = [self = QPointer<SearchServices>(this)](const SearchHit& hit) {
        if (!self)
            return;
        self->m_windows.close(WindowManager::Kind::search);
        if (self->m_openRewind)
            self->m_openRewind(hit);
        else
            self->m_windows.open(WindowManager::Kind::timeline);
    };
    services.openNote = [windows =
                             QPointer<WindowManager>(&parts.windows)](const SearchHit& hit, const QString& headline, bool isNew,
                                                                      std::function<void(std::int64_t, std::optional<QString>)> saved) {
        if (windows)
            NoteServices::show(*windows, hit.id, hit.appName, headline, isNew, std::move(saved));
    };
    services.pasteBack = [self = QPointer<SearchServices>(this), apps = environment.appLauncher, clipboard = environment.clipboardWriter,
                          windows = environment.windowList, clock = environment.clock](const QString& answer, const AppEntry& front) {
        if (!self)
            return;
        if (clipboard) {
            clipboard->write(ClipboardWatcher::ownText(answer));
        }
        self->m_windows.close(WindowManager::Kind::search);
        // Where the desktop lets no app raise or type into another, the
        // button said the answer is only copied.
        if (!apps || !apps->typesIntoApps() || !apps->activate(front.bundleID))
            return; // the answer stays on the clipboard
        // Typed only into the app we brought back, once it has the focus.
        self->m_pasteTimer = VoiceInput::paste(*clock, apps, [windows, id = front.bundleID]() -> std::uint32_t {
            const std::optional<DesktopWindow> active = windows ? windows->activeWindow() : std::nullopt;
            return active && active->appID == id ? active->id : 0;
        });
    };
    m_model = std::make_unique<SearchViewModel>(std::move(services));

    // The engine is made, and the picture providers added to it, only when
    // the panel is first built.
    m_windows.setRootView(WindowManager::Kind::search,
                          {QStringLiteral("Tavrik.Search"), QStringLiteral("SearchView"), [self = QPointer<SearchServices>(this)] {
                               if (!self)
                                   return QVariantMap();
                               PreviewImages::install(self->m_windows.engine(), self->frameReaderSource());
                               return QVariantMap{{QStringLiteral("model"), QVariant::fromValue<QObject*>(self->m_model.get())}};
                           }});
    m_windows.setSearchKeyHandler([self = QPointer<SearchServices>(this)](const QKeyEvent& event, bool repeat) {
        if (!self)
            return false;
        const std::optional<SearchPanelKeys::Action> action = SearchPanelKeys::action(event.key(), event.modifiers());
        if (!action)
            return false;
        // A repeat of an action that does not repeat is swallowed, not typed.
        if (repeat && !SearchPanelKeys::repeats(*action))
            return true;
        return SearchPanelKeys::handle(*action, *self->m_model, [self] {
            if (self)
                self->m_windows.close(WindowManager::Kind::search);
        });
    });
    connect(&m_windows, &WindowManager::opened, this, [this](WindowManager::Kind kind) {
        if (kind == WindowManager::Kind::search)
            m_model->willShow();
    });
    connect(&m_windows, &WindowManager::hidden, this, [this](WindowManager::Kind kind) {
        if (kind == WindowManager::Kind::search)
            m_model->didHide();
    });
}

SearchServices::~SearchServices()
{
    // The panel's view reads the model; it goes first, unless the window
    // manager (and its windows) went already at quit.
    if (m_windowsAlive) {
        m_windows.discard(WindowManager::Kind::search);
        m_windows.setSearchKeyHandler({});
    }
}

std::function<std::shared_ptr<FrameReader>()> SearchServices::frameReaderSource() const
{
    return [readers = m_readers]() -> std::shared_ptr<FrameReader> {
        std::lock_guard lock(readers->mutex);
        return readers->reader;
    };
}

void SearchServices::setFrameReader(std::shared_ptr<FrameReader> reader)
{
    std::lock_guard lock(m_readers->mutex);
    m_readers->reader = std::move(reader);
}

} // namespace tavrik
