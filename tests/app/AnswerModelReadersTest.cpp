// Every screen that names the answer model reads one status: a provider
// chosen without its key, or the built-in model before its file is there,
// reads as such in the search panel's menu and footer, Chat's model line,
// the Models card and the meetings card, Rewind's ask panel, the agents card
// and the welcome's meetings step, and all of them turn ready together once
// the key is saved or the file installed.
#include "models/AnswerModelStatus.h"

#include "models/LocalModel.h"
#include "ui/agents/WorkflowsCardModel.h"
#include "ui/connect/ModelCardModel.h"
#include "ui/home/ChatPageModel.h"
#include "ui/home/HomeModel.h"
#include "ui/onboarding/MeetingsStepModel.h"
#include "ui/rewind/TimelineViewModel.h"
#include "ui/search/SearchModelMenu.h"
#include "ui/search/SearchPanelKeys.h"
#include "ui/search/SearchViewModel.h"
#include "ui/settings/SettingSwitchesModel.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <set>

using namespace Qt::StringLiterals;

namespace tavrik {
namespace {

class AnswerModelReadersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocalModel::Backends backends;
        backends.cloudConfigured = [this](ModelBackend backend) { return m_keys.count(backend) > 0; };
        backends.installed = [this](ModelPackage::Kind) -> std::optional<InstalledModel> {
            if (!m_chatInstalled)
                return std::nullopt;
            return InstalledModel{};
        };
        backends.background = [](std::function<void()>) {};
        m_local.setBackends(backends);
        m_status = std::make_unique<AnswerModelStatus>(AnswerModelStatus::Services{[this] { return m_backend; }, &m_local});

        SearchViewModel::Services search;
        search.model = &m_local;
        search.answerModel = m_status.get();
        search.modelBackend = [this] { return m_backend; };
        search.setModelBackend = [this](ModelBackend backend) { m_backend = backend; };
        search.openModelSettings = [this] { ++m_settingsOpened; };
        search.background = [](std::function<void()>) {};
        // Rewind's ask panel is its own search over the same services.
        TimelineViewModel::Services rewind;
        rewind.database = [] { return std::shared_ptr<Database>(); };
        rewind.reader = [] { return std::shared_ptr<FrameReader>(); };
        rewind.background = [](std::function<void()>) {};
        rewind.utility = [](std::function<void()>) {};
        rewind.search = search;
        m_rewind = std::make_unique<TimelineViewModel>(std::move(rewind));
        m_search = std::make_unique<SearchViewModel>(std::move(search));

        HomeModel::Services home;
        home.modelAvailable = [this] { return m_local.isAvailable(); };
        home.background = [](std::function<void()>) {};
        m_home = std::make_unique<HomeModel>(std::move(home));
        ChatPageModel::Services chat;
        chat.answerModel = m_status.get();
        chat.openModelSettings = [this] { ++m_settingsOpened; };
        chat.modelIsLocal = [this] { return isLocal(m_backend); };
        chat.modelDisplayName = [this] { return m_local.displayName(); };
        m_chat = std::make_unique<ChatPageModel>(m_home.get(), std::move(chat));

        ModelCardModel::Services card;
        card.answerModel = m_status.get();
        card.backend = [this] { return m_backend; };
        card.catalogue = {};
        m_card = std::make_unique<ModelCardModel>(std::move(card));

        SettingSwitchesModel::Services switches;
        switches.read = [](const QString&) { return true; };
        switches.write = [](const QString&, bool) {};
        m_meetings = std::make_unique<MeetingsSettingsModel>(std::move(switches), MeetingsSettingsModel::Permissions{}, 2);
        m_meetings->setAnswerModel(m_status.get());

        WorkflowsCardModel::Services agents;
        agents.answerModel = m_status.get();
        agents.background = [](std::function<void()>) {};
        m_agents = std::make_unique<WorkflowsCardModel>(std::move(agents));

        MeetingsStepModel::Services step;
        step.answerModel = m_status.get();
        m_meetingsStep = std::make_unique<MeetingsStepModel>(std::move(step));
        m_status->setSettingsOpener([this] { ++m_settingsOpened; });
    }

    // The settings chose `backend`; the prompt entry takes it later.
    void choose(ModelBackend backend)
    {
        m_backend = backend;
        m_status->refresh();
    }

    struct Readings {
        QString menuTitle;
        bool menuAvailable;
        QString footer;
        bool canAsk;
        QString chatLine;
        bool chatOffersSettings;
        QString cardLine;
        QString summaries;
        QString rewindLine;
        bool rewindAvailable;
        QString agentsIntro;
        QString agentsLine;
        QString welcomeSummaries;
    };
    Readings read() const
    {
        SearchModelMenu* rewind = m_rewind->search()->modelMenu();
        return {m_search->modelMenu()->title(),   m_search->modelMenu()->available(), m_search->modelMenu()->unavailableText(),
                m_search->canAsk(),               m_chat->modelLineText(),            m_chat->offersModelSettings(),
                m_card->notReadyText(),           m_meetings->summariesDetail(),      rewind->notReadyLine(),
                rewind->available(),              m_agents->intro(),                  m_agents->modelNotReadyLine(),
                m_meetingsStep->summariesDetail()};
    }

    LocalModel m_local;
    std::set<ModelBackend> m_keys;
    bool m_chatInstalled = false;
    ModelBackend m_backend = ModelBackend::builtIn;
    int m_settingsOpened = 0;
    std::unique_ptr<AnswerModelStatus> m_status;
    std::unique_ptr<SearchViewModel> m_search;
    std::unique_ptr<HomeModel> m_home;
    std::unique_ptr<ChatPageModel> m_chat;
    std::unique_ptr<ModelCardModel> m_card;
    std::unique_ptr<MeetingsSettingsModel> m_meetings;
    std::unique_ptr<TimelineViewModel> m_rewind;
    std::unique_ptr<WorkflowsCardModel> m_agents;
    std::unique_ptr<MeetingsStepModel> m_meetingsStep;
};

TEST_F(AnswerModelReadersTest, AProviderWithoutItsKeyReadsAsSuchEverywhereUntilTheKeyIsSaved)
{
    // What "Set up" on the welcome does: Claude chosen, no key yet.
    choose(ModelBackend::anthropic);
    Readings r = read();
    EXPECT_EQ(r.menuTitle, u"Claude, no key yet");
    EXPECT_FALSE(r.menuAvailable);
    EXPECT_EQ(r.footer, u"No model writes answers yet");
    EXPECT_FALSE(r.canAsk);
    EXPECT_EQ(r.chatLine, u"Claude, no key yet \u00B7 Settings \u2192 Models");
    EXPECT_TRUE(r.chatOffersSettings);
    EXPECT_TRUE(r.cardLine.startsWith(u"Claude, no key yet."));
    EXPECT_TRUE(r.summaries.contains(u"Claude, no key yet")) << r.summaries.toStdString();
    EXPECT_FALSE(r.summaries.contains(u"are written on this computer")) << "no model writes them here";
    // Rewind's ask says what Chat says, not a model of its own.
    EXPECT_EQ(r.rewindLine, r.chatLine);
    EXPECT_FALSE(r.rewindAvailable);
    EXPECT_EQ(r.agentsLine, r.chatLine);
    EXPECT_TRUE(r.agentsIntro.contains(u"writes with the answer model once one is ready")) << r.agentsIntro.toStdString();
    EXPECT_FALSE(r.agentsIntro.contains(u"local model"));
    EXPECT_TRUE(r.welcomeSummaries.contains(u"Claude, no key yet")) << r.welcomeSummaries.toStdString();
    EXPECT_FALSE(r.welcomeSummaries.contains(u"written on this computer"));
    const ModelBackendsModel& rows = *m_search->modelMenu()->backends();
    EXPECT_EQ(rows.index(2).data(ModelBackendsModel::TitleRole).toString(), u"Claude, no key yet") << "the ticked row";
    EXPECT_EQ(rows.index(3).data(ModelBackendsModel::TitleRole).toString(), u"OpenAI");

    // The prompt entry took the choice over: nothing may turn ready by itself.
    LocalModel::Choice choice;
    choice.backend = ModelBackend::anthropic;
    m_local.setChoice(choice);
    EXPECT_FALSE(m_search->canAsk());

    QSignalSpy chatChanged(m_chat.get(), &ChatPageModel::modelLineChanged);
    QSignalSpy canAskChanged(m_search.get(), &SearchViewModel::canAskChanged);
    m_keys.insert(ModelBackend::anthropic);
    m_status->refresh(); // as saving the key does
    r = read();
    EXPECT_EQ(r.menuTitle, u"Claude");
    EXPECT_TRUE(r.menuAvailable);
    EXPECT_TRUE(r.footer.isEmpty());
    EXPECT_TRUE(r.canAsk);
    EXPECT_EQ(r.chatLine, u"Claude \u00B7 claude-sonnet-5"_s + ChatPageModel::kCloudSuffix);
    EXPECT_FALSE(r.chatOffersSettings);
    EXPECT_TRUE(r.cardLine.isEmpty());
    EXPECT_TRUE(r.summaries.contains(u"written by Claude with your key, off this computer")) << r.summaries.toStdString();
    EXPECT_TRUE(r.rewindLine.isEmpty());
    EXPECT_TRUE(r.rewindAvailable);
    EXPECT_TRUE(r.agentsLine.isEmpty());
    EXPECT_TRUE(r.agentsIntro.contains(u"writes with Claude using your key, off this computer")) << r.agentsIntro.toStdString();
    EXPECT_TRUE(r.welcomeSummaries.contains(u"written by Claude with your key, off this computer"));
    EXPECT_EQ(chatChanged.count(), 1) << "the readers follow without being asked again";
    EXPECT_GE(canAskChanged.count(), 1);
    EXPECT_EQ(rows.index(2).data(ModelBackendsModel::TitleRole).toString(), u"Claude");

    // Removing the key turns them all back.
    m_keys.clear();
    m_status->refresh();
    EXPECT_EQ(read().menuTitle, u"Claude, no key yet");
    EXPECT_FALSE(read().canAsk);
}

TEST_F(AnswerModelReadersTest, EachBackEndSaysWhyItCannotAnswer)
{
    struct Case {
        ModelBackend backend;
        const char16_t* summary;
    };
    const Case cases[] = {
        {ModelBackend::builtIn, u"Tavrik model, not downloaded yet"},
        {ModelBackend::anthropic, u"Claude, no key yet"},
        {ModelBackend::openai, u"OpenAI, no key yet"},
        {ModelBackend::ollama, u"Ollama, not answering"},
        {ModelBackend::apple, u"System model, not on this computer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.backend).toStdString());
        choose(c.backend);
        EXPECT_FALSE(m_status->canAnswer());
        EXPECT_EQ(m_status->summary(), QString::fromUtf16(c.summary));
        EXPECT_EQ(m_search->modelMenu()->title(), QString::fromUtf16(c.summary));
    }

    // The built-in model's file arrives: a local model writes the summaries here.
    choose(ModelBackend::builtIn);
    QSignalSpy changed(m_status.get(), &AnswerModelStatus::changed);
    m_chatInstalled = true;
    m_status->refresh();
    m_status->refresh();
    EXPECT_EQ(changed.count(), 1) << "only a real change is announced";
    EXPECT_EQ(m_status->summary(), u"Tavrik model");
    EXPECT_TRUE(m_meetings->summariesDetail().startsWith(u"Title, summary, decisions and action items are written on this computer"));
    EXPECT_EQ(m_meetingsStep->summariesDetail(), u"Title, summary, decisions and action items, written on this computer as soon as you stop.");
    EXPECT_TRUE(m_agents->intro().contains(u"writes with the Tavrik model on this computer")) << m_agents->intro().toStdString();
}

TEST_F(AnswerModelReadersTest, TheAskKeyIsNotTakenAndTheWayToTheModelsPageIsOfferedWithoutAModel)
{
    choose(ModelBackend::openai);
    m_search->setQuery(u"budget review"_s);
    EXPECT_FALSE(SearchPanelKeys::handle(SearchPanelKeys::Action::ask, *m_search, [] {}))
        << "Alt+Return reaches the field rather than doing nothing";
    EXPECT_TRUE(m_search->modelMenu()->canOpenSettings());
    m_search->modelMenu()->openSettings();
    m_chat->openModelSettings();
    EXPECT_TRUE(m_agents->canOpenModelSettings());
    m_agents->openModelSettings();
    EXPECT_EQ(m_settingsOpened, 3);

    // The prompt entry's reachability of the local server, from its own
    // thread, reaches the status through the listener.
    choose(ModelBackend::ollama);
    LocalModel::Choice choice;
    choice.backend = ModelBackend::ollama;
    m_local.setChoice(choice);
    EXPECT_FALSE(m_status->canAnswer());
    m_local.setReadinessListener(m_status->refresher());
    m_local.setOllamaReachable(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_status->canAnswer());
    EXPECT_TRUE(m_search->canAsk());
    m_local.setReadinessListener({});
}

} // namespace
} // namespace tavrik
