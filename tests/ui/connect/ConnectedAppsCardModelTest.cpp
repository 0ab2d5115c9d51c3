// The connected apps card and its sheet over a fake connector client: what
// each state of the sheet shows, what reaches the test and the save, and that
// a closed sheet saves nothing. The hooks' work is held until the test runs
// it, and the pause after success runs on a manual clock.
#include "ui/connect/ConnectedAppsCardModel.h"

#include "FakeConnectors.h"
#include "storage/KeychainKey.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using State = ConnectorSheetModel::State;
using Values = ConnectorClient::Values;

int rowOf(ConnectorKind kind)
{
    return int(std::find(allConnectorKinds().begin(), allConnectorKinds().end(), kind) - allConnectorKinds().begin());
}

class ConnectedAppsCardModelTest : public ::testing::Test {
protected:
    void make()
    {
        m_card = std::make_unique<ConnectedAppsCardModel>(m_client.services(m_work, m_clock));
        m_work.run();
    }

    ConnectorSheetModel& sheet() { return *m_card->sheet(); }

    // Opens the kind's sheet and lets its stored settings arrive.
    void open(ConnectorKind kind)
    {
        m_card->open(rowOf(kind));
        m_work.run();
    }

    void checkAndSave()
    {
        sheet().checkAndSave();
        m_work.run();
    }

    bool rowConnected(ConnectorKind kind) const { return m_card->rows()->index(rowOf(kind)).data(ConnectorRows::ConnectedRole).toBool(); }

    QString shownValue(int field) const { return m_card->sheet()->fields()->index(field).data(ConnectorFieldList::ValueRole).toString(); }

    test::HeldWork m_work;
    ManualClock m_clock;
    test::FakeConnectors m_client;
    std::unique_ptr<ConnectedAppsCardModel> m_card;
};

TEST_F(ConnectedAppsCardModelTest, ConnectOnAKindWithoutSettingsOpensEmptyAndEnablesOnceEveryRequiredFieldHoldsText)
{
    m_client.stored[ConnectorKind::slack] = {{u"webhook"_s, u"https://hooks.example/services/T"_s}};
    make();
    EXPECT_EQ(m_card->connected(), std::set<ConnectorKind>{ConnectorKind::slack});

    m_card->open(rowOf(ConnectorKind::linear));
    EXPECT_EQ(m_card->editing(), ConnectorKind::linear);
    EXPECT_TRUE(sheet().shown());
    EXPECT_FALSE(sheet().canCheck()) << "the stored settings are still being read";
    m_work.run();
    EXPECT_EQ(sheet().title(), u"Connect Linear"_s);
    EXPECT_EQ(sheet().state(), State::Entering);
    ASSERT_EQ(sheet().fields()->rowCount(), 2);
    EXPECT_TRUE(sheet().values().isEmpty());
    EXPECT_FALSE(sheet().canCheck());

    struct Case {
        const char* name;
        QString key;
        QString team;
        bool complete;
    };
    const Case cases[] = {
        {"only the key", u"lin_api_1"_s, u""_s, false},
        {"a team of spaces and tabs", u"lin_api_1"_s, u" \t "_s, false},
        {"a no-break space is a space", u"lin_api_1"_s, u"\u00a0"_s, false},
        {"both hold text", u"lin_api_1"_s, u" eng "_s, true},
        {"a line break is not trimmed for this rule", u"\n"_s, u"ENG"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sheet().setValue(u"key"_s, c.key);
        sheet().setValue(u"team"_s, c.team);
        EXPECT_EQ(sheet().canCheck(), c.complete);
    }
}

TEST_F(ConnectedAppsCardModelTest, OnlyTypedFieldsAreSavedAndEveryValueIsTrimmedFirst)
{
    // The webhook's signing secret is optional: never typed, it has no
    // member; typed and erased, it is saved empty.
    struct Case {
        const char* name;
        bool typeSecret;
        Values saved;
    };
    const Case cases[] = {
        {"secret never typed", false, {{u"url"_s, u"https://hooks.example/catch/1"_s}}},
        {"secret typed, then erased", true, {{u"url"_s, u"https://hooks.example/catch/1"_s}, {u"secret"_s, u""_s}}},
    };
    make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_client.stored.clear();
        m_client.saves.clear();
        m_client.tests.clear();
        open(ConnectorKind::webhook);
        sheet().setValue(u"url"_s, u" \thttps://hooks.example/catch/1\n "_s);
        if (c.typeSecret) {
            sheet().setValue(u"secret"_s, u"s3"_s);
            sheet().setValue(u"secret"_s, u""_s);
        }
        ASSERT_TRUE(sheet().canCheck());
        checkAndSave();
        ASSERT_EQ(m_client.tests.size(), 1u);
        EXPECT_EQ(m_client.tests[0].values, c.saved) << "the test sees what will be saved";
        ASSERT_EQ(m_client.saves.size(), 1u);
        EXPECT_EQ(m_client.saves[0], std::make_pair(ConnectorKind::webhook, c.saved));
        sheet().close();
        m_work.run();
    }
}

TEST_F(ConnectedAppsCardModelTest, EditShowsTheStoredValuesAndSavesEveryKeyTrimmed)
{
    // "legacy" is named by no field any more; it goes back trimmed with the rest.
    m_client.stored[ConnectorKind::github] = {{u"token"_s, u"github_pat_1 "_s}, {u"repo"_s, u"me/notes\n"_s}, {u"legacy"_s, u" x "_s}};
    m_client.hosts[ConnectorKind::github] = {u"api.github.com"_s};
    make();
    ASSERT_TRUE(rowConnected(ConnectorKind::github));

    open(ConnectorKind::github);
    EXPECT_EQ(sheet().values(), m_client.stored[ConnectorKind::github]);
    EXPECT_EQ(shownValue(0), u"github_pat_1 "_s);
    EXPECT_EQ(shownValue(1), u"me/notes\n"_s);
    EXPECT_EQ(sheet().noticeTitle(), u"This token lets Tavrik post to GitHub."_s);
    EXPECT_EQ(sheet().noticeMessage(), u"It is kept in your keyring. Checking and sending talk to api.github.com only."_s);

    checkAndSave();
    const Values trimmed{{u"token"_s, u"github_pat_1"_s}, {u"repo"_s, u"me/notes"_s}, {u"legacy"_s, u"x"_s}};
    ASSERT_EQ(m_client.saves.size(), 1u);
    EXPECT_EQ(m_client.saves[0].second, trimmed);
}

TEST_F(ConnectedAppsCardModelTest, TheNoticeNamesTheKindsHostsSorted)
{
    struct Case {
        const char* name;
        std::set<QString> hosts;
        QString message;
    };
    const Case cases[] = {
        {"a webhook never saved talks to nobody yet", {}, u"It is kept in your keyring. Checking and sending talk to  only."_s},
        {"one host", {u"hooks.example"_s}, u"It is kept in your keyring. Checking and sending talk to hooks.example only."_s},
        {"sorted, comma-joined",
         {u"b.example"_s, u"a.example"_s},
         u"It is kept in your keyring. Checking and sending talk to a.example, b.example only."_s},
    };
    make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_client.hosts[ConnectorKind::webhook] = c.hosts;
        open(ConnectorKind::webhook);
        EXPECT_EQ(sheet().noticeTitle(), u"This token lets Tavrik post to Webhook."_s);
        EXPECT_EQ(sheet().noticeMessage(), c.message);
        sheet().close();
        m_work.run();
    }
}

TEST_F(ConnectedAppsCardModelTest, ARefusedCheckShowsWhyKeepsTheValuesAndMayBeTriedAgain)
{
    struct Case {
        const char* name;
        std::function<QString(const test::FakeConnectors::Test&)> answer;
        std::function<void()> saveFailure;
        QString message;
        std::size_t saves;
    };
    const Case cases[] = {
        {"the service refused", [](const auto&) -> QString { throw ConnectorError(u"HubSpot answered 401."_s); }, nullptr,
         u"HubSpot answered 401."_s, 0},
        {"no network", [](const auto&) -> QString { throw std::runtime_error("Could not resolve host: api.hubapi.com"); }, nullptr,
         u"Could not resolve host: api.hubapi.com"_s, 0},
        {"the keyring refused the save", nullptr, [] { throw KeychainKey::Failure::keychain(SecretStatus::unavailable(1)); },
         KeychainKey::Failure::keychain(SecretStatus::unavailable(1)).sentence(), 0},
    };
    make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_client.answer = c.answer;
        m_client.saveFailure = c.saveFailure;
        open(ConnectorKind::hubspot);
        sheet().setValue(u"token"_s, u"pat-na1-1"_s);

        sheet().checkAndSave();
        EXPECT_EQ(sheet().state(), State::Checking);
        EXPECT_EQ(sheet().checkLabel(), u"Checking…"_s);
        EXPECT_FALSE(sheet().canCheck());
        m_work.run();
        EXPECT_EQ(sheet().state(), State::Refused);
        EXPECT_EQ(sheet().resultTitle(), u"Tavrik could not connect."_s);
        EXPECT_EQ(sheet().message(), c.message);
        EXPECT_EQ(sheet().values().value(u"token"_s), u"pat-na1-1"_s);
        EXPECT_TRUE(sheet().canCheck());
        EXPECT_EQ(m_client.saves.size(), c.saves);
        EXPECT_FALSE(m_client.stored.contains(ConnectorKind::hubspot));

        // Trying again hides the old result while the new check runs.
        sheet().checkAndSave();
        EXPECT_FALSE(sheet().hasMessage());
        EXPECT_EQ(sheet().state(), State::Checking);
        m_work.run();
        sheet().close();
        m_work.run();
        m_client.stored.clear();
        m_client.saves.clear();
    }
}

TEST_F(ConnectedAppsCardModelTest, APassedCheckShowsConnectedThenClosesAfterThePause)
{
    make();
    ASSERT_FALSE(rowConnected(ConnectorKind::hubspot));
    QSignalSpy rowChanges(m_card->rows(), &QAbstractItemModel::dataChanged);
    open(ConnectorKind::hubspot);
    sheet().setValue(u"token"_s, u"pat-na1-1"_s);
    checkAndSave();
    EXPECT_EQ(sheet().state(), State::Connected);
    EXPECT_EQ(sheet().resultTitle(), u"Connected."_s);
    EXPECT_EQ(sheet().message(), u"The token works."_s);
    EXPECT_EQ(m_client.saves.size(), 1u);

    m_clock.advance(ConnectorSheetModel::kCloseDelay - Clock::Duration(1));
    EXPECT_TRUE(sheet().shown());
    m_clock.advance(Clock::Duration(1));
    EXPECT_FALSE(sheet().shown());
    EXPECT_FALSE(m_card->editing());
    m_work.run(); // the card reads the connected kinds again
    EXPECT_TRUE(rowConnected(ConnectorKind::hubspot));
    ASSERT_EQ(rowChanges.size(), 1) << "only the row that changed";
    EXPECT_EQ(rowChanges[0][0].toModelIndex().row(), rowOf(ConnectorKind::hubspot));
}

TEST_F(ConnectedAppsCardModelTest, DisconnectTakesEffectAtOnce)
{
    m_client.stored[ConnectorKind::slack] = {{u"webhook"_s, u"https://hooks.example/services/T"_s}};
    m_client.stored[ConnectorKind::github] = {{u"token"_s, u"t"_s}, {u"repo"_s, u"o/n"_s}};
    make();
    m_card->disconnect(rowOf(ConnectorKind::github));
    EXPECT_FALSE(rowConnected(ConnectorKind::github)) << "before the keyring answered";
    EXPECT_TRUE(rowConnected(ConnectorKind::slack));
    m_work.run();
    EXPECT_EQ(m_client.removals, std::vector<ConnectorKind>{ConnectorKind::github});
    EXPECT_EQ(m_card->connected(), std::set<ConnectorKind>{ConnectorKind::slack});
}

TEST_F(ConnectedAppsCardModelTest, CancelDuringACheckAbortsItAndSavesNothing)
{
    make();
    // The user presses Cancel while the service has not answered yet; the
    // service then passes the settings anyway.
    bool cancelledInFlight = false;
    m_client.answer = [&](const test::FakeConnectors::Test& request) {
        sheet().close();
        cancelledInFlight = request.cancel.isCancelled();
        return u"The token works."_s;
    };
    open(ConnectorKind::hubspot);
    sheet().setValue(u"token"_s, u"pat-na1-1"_s);
    sheet().checkAndSave();
    m_work.run();
    EXPECT_TRUE(cancelledInFlight) << "the request is aborted";
    EXPECT_TRUE(m_client.saves.empty());
    EXPECT_FALSE(sheet().shown());
    EXPECT_EQ(m_clock.pendingTimerCount(), 0u);
}

TEST_F(ConnectedAppsCardModelTest, WorkThatLandsLateNeverOverridesANewerState)
{
    // Pool threads finish in any order: here the newest work lands first.
    std::vector<std::function<void()>> jobs;
    const auto runNewestFirst = [&] {
        while (!jobs.empty()) {
            auto job = std::move(jobs.back());
            jobs.pop_back();
            job();
            QCoreApplication::processEvents();
        }
    };
    ConnectorCardServices services = m_client.services(m_work, m_clock);
    services.background = [&](std::function<void()> job) { jobs.push_back(std::move(job)); };
    m_client.stored[ConnectorKind::linear] = {{u"key"_s, u"lin"_s}, {u"team"_s, u"ENG"_s}};
    m_client.answer = [](const auto&) -> QString { throw ConnectorError(u"HubSpot answered 401."_s); };
    // The card's first read saw Slack before Disconnect removed it, but ends
    // after Disconnect's own read.
    std::deque<std::set<ConnectorKind>> reads{{ConnectorKind::linear}, {ConnectorKind::slack, ConnectorKind::linear}};
    services.connectedKinds = [&] {
        std::set<ConnectorKind> read = reads.front();
        if (reads.size() > 1)
            reads.pop_front();
        return read;
    };
    ConnectedAppsCardModel card(std::move(services));
    ConnectorSheetModel& sheet = *card.sheet();
    card.disconnect(rowOf(ConnectorKind::slack));
    runNewestFirst();
    EXPECT_EQ(card.connected(), std::set<ConnectorKind>{ConnectorKind::linear});

    // A sheet's read and check end after it was closed and opened again.
    card.open(rowOf(ConnectorKind::hubspot));
    runNewestFirst();
    sheet.setValue(u"token"_s, u"pat-na1-1"_s);
    sheet.checkAndSave();
    sheet.close();
    card.open(rowOf(ConnectorKind::linear));
    sheet.close();
    card.open(rowOf(ConnectorKind::notion));
    runNewestFirst();
    EXPECT_EQ(sheet.kind(), ConnectorKind::notion);
    EXPECT_TRUE(sheet.values().isEmpty()) << "not Linear's settings";
    EXPECT_EQ(sheet.state(), State::Entering) << "not HubSpot's refusal";
    EXPECT_FALSE(sheet.loading());
}

TEST_F(ConnectedAppsCardModelTest, AnUnsetHookHidesItsControl)
{
    ConnectorCardServices services = m_client.services(m_work, m_clock);
    services.save = nullptr;
    services.remove = nullptr;
    ConnectedAppsCardModel card(std::move(services));
    EXPECT_FALSE(card.canConnect());
    EXPECT_FALSE(card.canDisconnect());
    card.open(rowOf(ConnectorKind::slack));
    EXPECT_FALSE(card.sheet()->shown());
}

} // namespace
} // namespace tavrik
