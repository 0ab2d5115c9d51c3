// The Connect page's cards over a real application state with its local
// API, in a temporary home folder: connecting a tool writes its file and
// turns the server on, the token in api.json opens the API, removing the
// last tool turns it off again, and the local API card follows the server;
// the notes folder card writes with the store open when it writes.
#include "api/LocalAPIConfig.h"
#include "app/HomeServices.h"
#include "app/SettingsServices.h"
#include "database/Database.h"
#include "database/HistoryStore.h"
#include "ui/connect/AIToolsCardModel.h"
#include "ui/connect/AdvancedConnectCardModel.h"
#include "ui/connect/NotesFolderCardModel.h"
#include "AppStateFixture.h"

#include "support/CurlJSON.h"
#include "support/XvfbSession.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kCursor = 2;

// The status of /v1/health asked with `token`, as a client asks it.
int healthStatus(int port, const QByteArray& token)
{
    return test::curlJSON(QStandardPaths::findExecutable(u"curl"_s), u"GET"_s, u"http://127.0.0.1:%1/v1/health"_s.arg(port),
                          QString::fromLatin1(token))
        .first;
}

class ConnectSettingsCardsTest : public test::AppStateFixture {
protected:
    void SetUp() override
    {
        AppStateFixture::SetUp();
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home()));
        QDir().mkpath(home());
        m_state = makeState(quietEnvironment());
        ASSERT_TRUE(m_state->prepareStorage());
        m_state->startServices();
    }

    void TearDown() override
    {
        m_cards.clear();
        if (m_state)
            m_state->shutdown();
        m_state.reset();
        qputenv("HOME", m_oldHome);
    }

    QString home() const { return m_folder.filePath(u"home"_s); }

    // The page's models, as the settings window makes them for a showing.
    template <typename Model>
    Model* card()
    {
        if (m_cards.empty()) {
            for (const SettingsCardView& view : m_state->settingsWindow().pages().make(SettingsTab::connect))
                m_cards.emplace_back(view.properties.value(u"model"_s).value<QObject*>());
        }
        for (const auto& object : m_cards) {
            if (auto* model = qobject_cast<Model*>(object.get()))
                return model;
        }
        ADD_FAILURE() << "no such card";
        return nullptr;
    }

    void toggle(AIToolsCardModel& tools, int row)
    {
        tools.toggle(row);
        ASSERT_TRUE(tools.busy());
        ASSERT_TRUE(test::waitUntil([&] { return !tools.busy(); }));
    }

    QByteArray m_oldHome;
    std::unique_ptr<AppState> m_state;
    std::vector<std::unique_ptr<QObject>> m_cards;
};

TEST_F(ConnectSettingsCardsTest, ConnectingCursorKeepsItsFileAndOpensTheAPIWithTheTokenOfApiJson)
{
    QDir().mkpath(home() + u"/.cursor"_s);
    QFile config(home() + u"/.cursor/mcp.json"_s);
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"theme": "dark", "mcpServers": {"other": {"command": "/bin/other"}}})");
    config.close();

    AIToolsCardModel* tools = card<AIToolsCardModel>();
    AdvancedConnectCardModel* advanced = card<AdvancedConnectCardModel>();
    ASSERT_TRUE(tools && advanced);
    EXPECT_EQ(advanced->address(), u"http://127.0.0.1:17370/v1"_s);
    EXPECT_FALSE(advanced->actionsEnabled());

    toggle(*tools, kCursor);
    EXPECT_EQ(tools->message(), u"Cursor is connected. Restart it once."_s);
    EXPECT_TRUE(m_settings->localAPIEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return tools->listening(); })) << "the card hears the server start";
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const nlohmann::json written = nlohmann::json::parse(config.readAll().toStdString());
    config.close();
    EXPECT_EQ(written.at("theme"), "dark");
    EXPECT_EQ(written.at("mcpServers").at("other").at("command"), "/bin/other");
    EXPECT_TRUE(written.at("mcpServers").at("tavrik").at("command").get<std::string>().ends_with("tavrik-mcp"));
    ASSERT_TRUE(test::waitUntil([&] { return tools->rows()->index(kCursor).data(AIToolRows::ConnectedRole).toBool(); }));

    const int port = m_state->localAPIPort();
    EXPECT_EQ(tools->address(), u"127.0.0.1:"_s + QString::number(port));
    EXPECT_EQ(advanced->address(), u"http://127.0.0.1:%1/v1"_s.arg(port));
    EXPECT_TRUE(advanced->actionsEnabled());
    const std::optional<LocalAPIConfig> api = LocalAPIConfig::readTrusted(dataRoot());
    ASSERT_TRUE(api);
    const QByteArray token(reinterpret_cast<const char*>(api->token.data()), qsizetype(api->token.size()));
    EXPECT_EQ(healthStatus(port, token), 200);

    // New token: the old one stops working, api.json holds the new one.
    advanced->renewToken();
    ASSERT_TRUE(test::waitUntil([&] {
        const std::optional<LocalAPIConfig> renewed = LocalAPIConfig::readTrusted(dataRoot());
        return m_state->localAPIPort() != 0 && renewed && renewed->token != api->token;
    }));
    EXPECT_EQ(healthStatus(m_state->localAPIPort(), token), 401);

    // Removing the only tool turns the API off and api.json goes with it.
    toggle(*tools, kCursor);
    EXPECT_EQ(tools->message(), u"Removed from Cursor."_s);
    EXPECT_FALSE(m_settings->localAPIEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return m_state->localAPIPort() == 0 && !QFile::exists(LocalAPIConfig::path(dataRoot())); }));
    EXPECT_EQ(tools->statusText(), u"Off until a tool is connected"_s);
    EXPECT_EQ(advanced->address(), u"http://127.0.0.1:17370/v1"_s);
    EXPECT_FALSE(advanced->actionsEnabled());
}

TEST_F(ConnectSettingsCardsTest, TheHomeConnectionsPageStacksTheConnectCardsInPageOrder)
{
    const QList<CardStack::Card> home = connectionCards(m_state->settingsWindow().pages());
    QStringList types;
    for (const CardStack::Card& card : home)
        types << card.type;
    QStringList expected;
    for (const SettingsCardView& view : m_state->settingsWindow().pages().make(SettingsTab::connect)) {
        delete view.properties.value(u"model"_s).value<QObject*>();
        if (view.type != u"SharedLinksCard")
            expected << view.type;
    }
    EXPECT_EQ(types, expected);
    EXPECT_EQ(types.mid(0, 3), (QStringList{u"PhoneCard"_s, u"AIToolsCard"_s, u"ScreenForAICard"_s}));
    EXPECT_EQ(types.last(), u"AdvancedConnectCard"_s);
    EXPECT_TRUE(types.contains(u"CommandLineCard"_s));
    const CardStack dropped(home); // never built: the models go with it
}

// The page made while storage is still closed (the keyring not yet answered).
class NotesFolderCardWiringTest : public test::AppStateFixture {
protected:
    void SetUp() override
    {
        AppStateFixture::SetUp();
        m_state = makeState(quietEnvironment());
    }

    void TearDown() override
    {
        m_cards.clear();
        if (m_state)
            m_state->shutdown();
        m_state.reset();
    }

    std::unique_ptr<AppState> m_state;
    std::vector<std::unique_ptr<QObject>> m_cards;
};

TEST_F(NotesFolderCardWiringTest, ACardMadeBeforeTheStoreOpensWritesWithTheStoreOpenNow)
{
    NotesFolderCardModel* notes = nullptr;
    for (const SettingsCardView& view : m_state->settingsWindow().pages().make(SettingsTab::connect)) {
        m_cards.emplace_back(view.properties.value(u"model"_s).value<QObject*>());
        notes = notes ? notes : qobject_cast<NotesFolderCardModel*>(m_cards.back().get());
    }
    ASSERT_TRUE(notes);
    const QString vault = m_folder.filePath(u"Vault"_s);
    m_settings->setNotesFolderPath(vault);
    notes->writeNow();
    EXPECT_FALSE(notes->syncing()) << "nothing to write with while the store is closed";

    ASSERT_TRUE(m_state->prepareStorage());
    DigestRecord digest;
    digest.day = QDate(2025, 3, 6).startOfDay();
    digest.headline = u"Thursday"_s;
    digest.summary = u"A quiet day."_s;
    digest.generatedAt = digest.day.addSecs(23 * 3600);
    m_state->database()->history().saveDigest(digest);

    notes->writeNow();
    ASSERT_TRUE(notes->syncing());
    ASSERT_TRUE(test::waitUntil([&] { return !notes->syncing(); }));
    EXPECT_EQ(notes->message(), u"Wrote 1 note."_s);
    EXPECT_TRUE(QFile::exists(vault + u"/Tavrik/Daily/2025-03-06.md"_s));
}

} // namespace
} // namespace tavrik
