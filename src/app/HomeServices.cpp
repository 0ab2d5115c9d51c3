#include "app/HomeServices.h"

#include "models/AnswerModelStatus.h"

#include "app/AppSettings.h"
#include "app/CustomToolsWiring.h"
#include "app/MeetingsWindowServices.h"
#include "app/RewindServices.h"
#include "app/SearchServices.h"
#include "app/WindowManager.h"
#include "insights/DigestScheduler.h"
#include "meetings/UpcomingMeetings.h"
#include "models/UserRules.h"
#include "phone/PhoneSync.h"
#include "capture/ClipboardWatcher.h"
#include "common/Calendar.h"
#include "connectors/ConnectorClient.h"
#include "insights/ChatActions.h"
#include "models/LocalModel.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/desktop/UrlOpener.h"
#include "skills/SkillBuilder.h"
#include "ui/connect/ScreenForAICardModel.h"
#include "ui/home/BrainPageModel.h"
#include "ui/home/ChatActionSending.h"
#include "ui/home/ChatPageModel.h"
#include "ui/home/HomeModel.h"
#include "ui/home/HomeView.h"
#include "ui/meetings/MeetingsViewModel.h"
#include "ui/pages/LibraryModel.h"
#include "ui/pages/LifeModel.h"
#include "ui/pages/LifePageModel.h"
#include "ui/pages/OpenLoopsModel.h"
#include "ui/meetings/audio/AudioModel.h"
#include "ui/rewind/TimelineViewModel.h"
#include "ui/search/PreviewImages.h"
#include "ui/settings/SettingsPages.h"
#include "ui/skills/SkillsCardModel.h"
#include "app/AgentCards.h"
#include "ui/agents/PluginsCardModel.h"
#include "ui/agents/WorkflowsCardModel.h"
#include "ui/skills/SkillsMarketPageModel.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QQmlEngine>
#include <QSystemTrayIcon>

#include <utility>

namespace tavrik {

namespace {

QVariantMap with(const char* name, QObject* object)
{
    return QVariantMap{{QString::fromLatin1(name), QVariant::fromValue(object)}};
}

} // namespace

ScreenForAICardModel* makeScreenForAICardModel(AppSettings& settings)
{
    auto* model = new ScreenForAICardModel(ScreenForAISettings{[&settings] { return settings.aiScreenAccess(); },
                                                               [&settings](bool on) { settings.setAiScreenAccess(on); },
                                                               [&settings] { return settings.localAPIEnabled(); }});
    QObject::connect(&settings, &AppSettings::changed, model, [model](AppSettings::Key key) {
        if (key == AppSettings::Key::aiScreenAccess || key == AppSettings::Key::localAPIEnabled)
            model->refresh();
    });
    return model;
}

QList<CardStack::Card> connectionCards(const SettingsPages& pages)
{
    QList<CardStack::Card> cards;
    for (const SettingsCardView& card : pages.make(SettingsTab::connect)) {
        if (card.type != u"SharedLinksCard") {
            cards.append({card.module, card.type, card.properties});
            continue;
        }
        // A stack dropped unbuilt takes the models made for its cards along.
        const CardStack dropped({{card.module, card.type, card.properties}});
    }
    return cards;
}

SkillsCardModel* makeSkillsCardModel(const AppEnvironment& environment, std::function<std::shared_ptr<Database>()> database)
{
    SkillsCardModel::Services services;
    services.database = std::move(database);
    services.build = [builder = skillBuilderServices(environment)](Database& database, const QDateTime& start, const QDateTime& end) {
        return SkillBuilder::build(database, start, end, builder);
    };
    services.clock = environment.clock;
    services.calendar = &Calendar::current;
    services.copyText = [clipboard = environment.clipboardWriter](const QString& text) {
        if (clipboard)
            clipboard->write(ClipboardWatcher::ownText(text));
    };
    auto* model = new SkillsCardModel(std::move(services));
    QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
    return model;
}

HomeServices::HomeServices(Parts parts, QObject* parent)
    : QObject(parent)
    , m_windows(parts.windows)
    , m_windowsAlive(&parts.windows)
    , m_timeline(parts.rewind.model())
{
    AppEnvironment& environment = parts.environment;
    AppSettings& settings = parts.settings;

    HomeModel::Services services;
    services.database = parts.database;
    services.clock = environment.clock;
    services.calendar = &Calendar::current;
    services.ask = parts.search.baseServices().ask;
    services.propose = [model = environment.localModel](const QString& question, const QString& answer,
                                                        const std::set<ConnectorKind>& connected) {
        return model ? ChatActions::propose(*model, question, answer, connected) : QList<ChatAction>();
    };
    services.perform = chatActionPerformer({parts.search.baseServices().send, environment.urlOpener, environment.clipboardWriter, {}});
    services.wantsActions = &ChatActions::wantsActions;
    services.modelAvailable = [model = environment.localModel] { return model && model->isAvailable(); };
    if (AnswerModelStatus* status = environment.answerModel)
        services.modelNotReady = [status = QPointer<AnswerModelStatus>(status)] {
            return status && !status->canAnswer() ? status->summary() : QString();
        };
    services.learnsAboutUser = [&settings] { return settings.learnsAboutUser(); };
    services.connectedKinds = [] { return ConnectorClient::connectedCache(); };
    services.indexedFolders = [&settings] { return settings.indexedFolders(); };
    m_model = std::make_unique<HomeModel>(std::move(services));
    m_windows.setHomeModel(m_model.get());

    m_view = std::make_unique<HomeView>(*m_model, *environment.clock);
    TimelineViewModel& timeline = m_timeline;
    MeetingsWindowServices& meetings = parts.meetings;
    HomeView::Hooks hooks;
    hooks.recordingState = parts.recordingState;
    hooks.changeRecording = parts.changeRecording;
    hooks.searchShortcut = [&settings] { return settings.shortcutText(AppSettings::Key::search); };
    hooks.openSearch = [&windows = m_windows] { windows.open(WindowManager::Kind::search); };
    // The settings window registers itself after these services.
    hooks.openSettings = [&windows = m_windows] { windows.open(WindowManager::Kind::settings); };
    hooks.settingsAvailable = [&windows = m_windows] { return windows.canOpen(WindowManager::Kind::settings); };
    hooks.help = QUrl(QStringLiteral(TAVRIK_DOCS_URL));
    hooks.quit = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };
    hooks.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    const auto load = [&timeline, &meetings](HomeSection section) {
        if (section == HomeSection::meetings)
            meetings.reload();
        else if (section == HomeSection::rewind)
            timeline.load();
    };
    // The Library and Life pages load their models when built; the window
    // coming back on screen with one of them shown loads it again, and the
    // Life page does all it does when shown.
    const auto reloadShown = [this, load](HomeSection section) {
        load(section);
        if (!std::exchange(m_wasHidden, false))
            return;
        if (section == HomeSection::library)
            m_library->load();
        else if (section == HomeSection::life && m_lifePage)
            m_lifePage->setWindowShown(true);
        else if (section == HomeSection::life)
            m_life->load();
    };
    hooks.sectionChanged = [&timeline, load](HomeSection from, HomeSection to) {
        // Leaving Rewind stops its playback and audio and forgets a jump.
        if (from == HomeSection::rewind)
            timeline.closed();
        load(to);
    };
    hooks.appeared = reloadShown;
    hooks.immersive = [&timeline] { return timeline.immersive(); };
    m_view->setHooks(std::move(hooks));

    connect(&timeline, &TimelineViewModel::immersiveChanged, m_view.get(), &HomeView::immersiveDidChange);
    connect(&settings, &AppSettings::changed, m_view.get(), [view = m_view.get()](AppSettings::Key key) {
        if (key == AppSettings::Key::search)
            view->searchShortcutDidChange();
    });
    // Every opening refreshes the sidebar and reloads the section shown.
    connect(&m_windows, &WindowManager::opened, this, [this](WindowManager::Kind kind) {
        if (kind == WindowManager::Kind::home)
            m_view->appeared();
    });
    // Closing the window ends Rewind's playback and its full screen.
    connect(&m_windows, &WindowManager::hidden, this, [this, &timeline](WindowManager::Kind kind) {
        if (kind != WindowManager::Kind::home)
            return;
        m_wasHidden = true;
        // The pages stay built: what they show stops counting as seen.
        if (m_lifePage)
            m_lifePage->setWindowShown(false);
        if (m_model->section() == HomeSection::rewind)
            timeline.closed();
        timeline.setImmersive(false);
    });

    ChatPageModel::Services chat;
    chat.answerModel = environment.answerModel;
    chat.openModelSettings = parts.search.baseServices().openModelSettings;
    chat.modelIsLocal = [model = environment.localModel] { return !model || isLocal(model->choice().backend); };
    chat.modelDisplayName = [model = environment.localModel] { return model ? model->displayName() : QString(); };
    chat.openUrl = [urls = environment.urlOpener](const QUrl& url) {
        if (urls)
            urls->open(url);
    };
    chat.showMeetings = [&windows = m_windows] { windows.showHome(HomeSection::meetings); };
    chat.showRewindAt = [self = QPointer<HomeServices>(this)](const SearchHit& hit) {
        if (!self)
            return;
        self->m_windows.showHome(HomeSection::rewind);
        self->m_timeline.open(hit);
    };
    chat.copy = [clipboard = environment.clipboardWriter](const QString& text) {
        if (clipboard)
            clipboard->write(ClipboardWatcher::ownText(text));
    };
    m_chat = std::make_unique<ChatPageModel>(m_model.get(), std::move(chat));
    makePageModels(parts);

    registerPages(parts);
    m_windows.setRootView(WindowManager::Kind::home,
                          {QStringLiteral("Tavrik.Home"), QStringLiteral("HomeView"),
                           [self = QPointer<HomeServices>(this), readers = parts.search.frameReaderSource()] {
                               if (!self)
                                   return QVariantMap();
                               // The app icons and pictures the pages show.
                               PreviewImages::install(self->m_windows.engine(), readers);
                               return with("view", self->m_view.get());
                           }});
}

HomeServices::~HomeServices()
{
    // The window holds the view and the models; it goes first.
    if (m_windowsAlive) {
        m_windows.discard(WindowManager::Kind::home);
        m_windows.setHomeModel(nullptr);
    }
}

void HomeServices::showErrors()
{
    BrainPageModel::setShowErrorsNext(true);
    m_windows.showHome(HomeSection::brain);
}

void HomeServices::showRewindAt(const QDateTime& at)
{
    m_windows.showHome(HomeSection::rewind);
    m_timeline.open(at);
}

void HomeServices::recordingDidChange()
{
    m_view->recordingDidChange();
    if (m_lifePage)
        m_lifePage->recordingDidChange();
}

void HomeServices::makePageModels(Parts& parts)
{
    AppEnvironment& environment = parts.environment;
    QPointer<HomeServices> self(this);
    // A write-up holds the scheduler until it is done, even past a stop.
    const auto scheduler = parts.digestScheduler;

    LibraryModel::Services library;
    library.database = parts.database;
    if (scheduler)
        library.writeBlock = [scheduler](const QDateTime& start) -> std::optional<ActivityBlockRecord> {
            const std::shared_ptr<DigestScheduler> held = scheduler();
            return held ? held->library().writeBlock(start) : std::nullopt;
        };
    library.answerModel = environment.answerModel;
    library.modelAvailable = [model = environment.localModel] { return model && model->isAvailable(); };
    library.modelDisplayName = [model = environment.localModel] { return model ? model->displayName() : QString(); };
    const auto showRewindAt = [self](const QDateTime& at) {
        if (self)
            self->showRewindAt(at);
    };
    library.showRewindAt = showRewindAt;
    library.askAbout = [self](const QDateTime& from, const QDateTime& to) {
        if (!self)
            return;
        self->m_windows.showHome(HomeSection::chat);
        self->m_model->setRange(HomeModel::Range{from, to});
    };
    library.clock = environment.clock;
    m_library = std::make_unique<LibraryModel>(std::move(library));

    LifeModel::Services life;
    life.database = parts.database;
    if (scheduler)
        life.generateDigest = [scheduler](const QDateTime& day) -> std::optional<DigestRecord> {
            const std::shared_ptr<DigestScheduler> held = scheduler();
            return held ? held->generateDigest(day) : std::nullopt;
        };
    life.saveRules = [database = parts.database, clock = environment.clock](const QString& text) {
        const std::shared_ptr<Database> open = database ? database() : nullptr;
        return saveUserRules(text, open.get(), *clock);
    };
    life.clock = environment.clock;
    m_life = std::make_unique<LifeModel>(std::move(life));
    // Life's figure for today and the window's status line beside it count
    // the same recording: one read, so they never give the day two times.
    connect(m_model.get(), &HomeModel::capturedTodayChanged, m_life.get(),
            [model = m_model.get(), life = m_life.get()] { life->setCapturedToday(model->capturedToday()); });

    // The page's own model and its open-loops tab are made for each showing.
    LifePageModel::Services page;
    page.database = parts.database;
    page.clock = environment.clock;
    page.recordingActive = parts.recordingActive;
    page.turnRecordingOn = parts.turnRecordingOn;
    page.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    page.firstHourDismissed = [&settings = parts.settings] { return settings.firstHourDismissed(); };
    page.dismissFirstHour = [&settings = parts.settings] { settings.setFirstHourDismissed(true); };
    page.showRewindAt = showRewindAt;
    page.askInChat = [self](const QString& question) {
        if (!self)
            return;
        self->m_windows.showHome(HomeSection::chat);
        self->m_model->ask(question);
    };
    page.openMeeting = parts.openMeeting;
    page.showLibrary = [self] {
        if (self)
            self->m_windows.showHome(HomeSection::library);
    };
    OpenLoopsModel::Services loops;
    loops.database = parts.database;
    loops.clock = environment.clock;
    loops.linearConnected = [] { return ConnectorClient::connectedCache().contains(ConnectorKind::linear); };
    if (const auto send = parts.search.baseServices().send)
        loops.send = [send](const QString& title, const QString& text) { return send(ConnectorKind::linear, title, text); };
    page.makeOpenLoops = [loops = std::move(loops), phone = QPointer<PhoneSync>(parts.phoneSync)]() -> QObject* {
        auto* model = new OpenLoopsModel(loops);
        if (phone)
            connect(phone, &PhoneSync::commitmentsChanged, model, &OpenLoopsModel::reloadIfShown);
        return model;
    };
    page.life = m_life.get();
    m_makeLifePage = [page = std::move(page), upcoming = parts.upcomingMeetings]() mutable -> LifePageModel* {
        page.upcoming = upcoming ? upcoming() : nullptr;
        return new LifePageModel(page);
    };
}

void HomeServices::registerPages(Parts& parts)
{
    TimelineViewModel* timeline = &parts.rewind.model();
    MeetingsViewModel* meetings = &parts.meetings.model();
    AudioModel* audio = &parts.meetings.audioModel();
    ChatPageModel* chat = m_chat.get();
    m_view->setPage(HomeSection::chat, {QStringLiteral("Tavrik.Home"), QStringLiteral("ChatPage"), [chat] { return with("chat", chat); }});
    m_view->setPage(HomeSection::rewind,
                    {QStringLiteral("Tavrik.Rewind"), QStringLiteral("RewindView"), [timeline] { return with("model", timeline); }});
    m_view->setPage(HomeSection::meetings,
                    {QStringLiteral("Tavrik.Meetings"), QStringLiteral("MeetingsView"), [meetings] { return with("model", meetings); }});
    m_view->setPage(HomeSection::audio,
                    {QStringLiteral("Tavrik.Meetings.Audio"), QStringLiteral("AudioPage"), [audio] { return with("model", audio); }});
    // The brain page's tabs, search and sheets are its own: a new model for
    // every page.
    m_view->setPage(HomeSection::brain,
                    {QStringLiteral("Tavrik.Home"), QStringLiteral("BrainPage"),
                     [self = QPointer<HomeServices>(this), database = parts.database, clipboard = parts.environment.clipboardWriter,
                      clock = parts.environment.clock, &settings = parts.settings]() -> QVariantMap {
                         if (!self)
                             return {};
                         BrainPageModel::Services services;
                         services.database = database;
                         services.learnsAboutUser = [&settings] { return settings.learnsAboutUser(); };
                         services.clock = clock;
                         services.clipboard = clipboard;
                         services.showRewindAt = [self](const QDateTime& at) {
                             if (self)
                                 self->showRewindAt(at);
                         };
                         services.askInChat = [self](const QString& question) {
                             if (!self)
                                 return;
                             self->m_model->setSection(HomeSection::chat);
                             self->m_model->ask(question);
                         };
                         auto* model = new BrainPageModel(std::move(services));
                         QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
                         return with("model", model);
                     }});
    m_view->setPage(
        HomeSection::agents,
        {QStringLiteral("Tavrik.Home"), QStringLiteral("AgentsPage"),
         [&environment = parts.environment, database = parts.database, agents = parts.agents, agentsChanged = parts.agentsChanged] {
             QVariantMap models = with("skills", makeSkillsCardModel(environment, database));
             if (agents) {
                 const AgentCardParts cards{environment, *agents, database, agentsChanged};
                 QObject* workflows = makeWorkflowsCard(cards);
                 QObject* plugins = makePluginsCard(cards);
                 for (QObject* model : {workflows, plugins})
                     QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
                 models.insert(QStringLiteral("workflows"), QVariant::fromValue(workflows));
                 models.insert(QStringLiteral("plugins"), QVariant::fromValue(plugins));
             }
             return models;
         }});
    // The market page's tabs, filters and sheets are its own: a new model for
    // every page.
    m_view->setPage(HomeSection::skills,
                    {QStringLiteral("Tavrik.Skills"), QStringLiteral("SkillsMarketPage"),
                     [database = parts.database, opener = parts.environment.urlOpener] {
                         SkillsMarketPageModel::Services services;
                         services.database = database;
                         services.pickFile = &askForSkillFile;
                         services.openURL = [opener](const QUrl& url) {
                             if (opener)
                                 opener->open(url);
                         };
                         auto* model = new SkillsMarketPageModel(std::move(services));
                         QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
                         return with("model", model);
                     }});
    if (parts.recordingsPageModel)
        m_view->setPage(HomeSection::recordings,
                        {QStringLiteral("Tavrik.Recorder"), QStringLiteral("RecordingsPage"), [make = parts.recordingsPageModel] {
                             QObject* model = make();
                             QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
                             return with("model", model);
                         }});
    LibraryModel* library = m_library.get();
    m_view->setPage(HomeSection::library,
                    {QStringLiteral("Tavrik.Pages"), QStringLiteral("LibraryPage"), [library] { return with("model", library); }});
    LifeModel* life = m_life.get();
    m_view->setPage(
        HomeSection::life,
        {QStringLiteral("Tavrik.Pages"), QStringLiteral("LifePage"), [self = QPointer<HomeServices>(this), life]() -> QVariantMap {
             if (!self)
                 return {};
             LifePageModel* page = self->m_makeLifePage();
             self->m_lifePage = page; // the newest: the one the Life section shows
             QQmlEngine::setObjectOwnership(page, QQmlEngine::JavaScriptOwnership);
             QVariantMap properties = with("model", life);
             properties.insert(QStringLiteral("page"), QVariant::fromValue(page));
             return properties;
         }});
    m_view->setPage(HomeSection::connections,
                    {QStringLiteral("Tavrik.Home"), QStringLiteral("ConnectionsPage"), [cards = parts.connectionCards] {
                         auto* stack = new CardStack(cards ? cards() : QList<CardStack::Card>());
                         QQmlEngine::setObjectOwnership(stack, QQmlEngine::JavaScriptOwnership);
                         return with("cards", stack);
                     }});
}

} // namespace tavrik
