// The open-loops tab without a display: its rules as tables, its model over a
// real keyed store with a hand-driven clock, and sending a request group to
// a local server standing in for Linear behind the real connector client.
#include "ui/pages/OpenLoopsModel.h"

#include "common/Json.h"
#include "connectors/ConnectorClient.h"
#include "database/DatabaseFixture.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "support/HttpsTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using Bucket = OpenLoops::Bucket;
using Kind = CommitmentRecord::Kind;
using Group = OpenLoops::RequestGroup;

const QTimeZone kIstanbul("Europe/Istanbul"); // +03:00 all year
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// 2025-03-10 12:00 UTC (a Monday) plus `minutes`.
QDateTime at(int minutes)
{
    return QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC).addSecs(qint64(minutes) * 60);
}

CommitmentRecord record(Kind kind, const QString& text, const QString& meetingTitle = u"Acme sync"_s, QDateTime madeAt = at(0))
{
    CommitmentRecord r;
    r.kind = kind;
    r.text = text;
    r.meetingTitle = meetingTitle;
    r.madeAt = std::move(madeAt);
    return r;
}

// Lets queued main-thread work run until `done`, for at most five seconds.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// ---- The rules ---------------------------------------------------------------

TEST(OpenLoopsRulesTest, PromisesFallIntoBucketsByTheInstantNotTheCalendar)
{
    const QDateTime now = at(0);
    const struct {
        const char* name;
        std::optional<qint64> dueIn; // seconds from now
        bool done;
        Bucket bucket;
    } cases[] = {
        {"a second ago", -1, false, Bucket::overdue},
        {"exactly now", 0, false, Bucket::week},
        {"a second short of seven days", 604'799, false, Bucket::week},
        {"seven days", 604'800, false, Bucket::later},
        {"no date", std::nullopt, false, Bucket::undated},
        {"ticked, past due", -86'400, true, Bucket::done},
        {"ticked, no date", std::nullopt, true, Bucket::done},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommitmentRecord promise = record(Kind::promise, u"Send the deck"_s);
        if (c.dueIn)
            promise.dueAt = now.addSecs(*c.dueIn);
        promise.isDone = c.done;
        EXPECT_EQ(OpenLoops::bucket(promise, now), c.bucket);
    }
    EXPECT_EQ(OpenLoops::bucket(record(Kind::promise, u"x"_s), now), Bucket::undated);
    EXPECT_EQ(OpenLoops::title(Bucket::overdue), u"Past due"_s);
    EXPECT_EQ(OpenLoops::title(Bucket::undated), u"No date"_s);
}

TEST(OpenLoopsRulesTest, RequestsWordedAlikeFormOneGroupCountingMeetingsNotRequests)
{
    // Newest first, as loaded. 22:30 UTC is already the 11th in Istanbul.
    const std::vector<CommitmentRecord> requests{
        record(Kind::request, u"Please add SSO"_s, u"Acme sync"_s, at(630)),
        record(Kind::request, u"Could you?"_s, u"Acme sync"_s, at(600)),
        record(Kind::request, u"We need to add SSO!"_s, u"Acme sync"_s, at(120)), // same title, same day
        record(Kind::request, u"add sso"_s, u"Acme sync"_s, at(60)),
        record(Kind::request, u"Add SSO, please"_s, u""_s, at(-1440)),
    };
    const QList<Group> groups = OpenLoops::requestGroups(requests, kEnglish, kIstanbul);
    ASSERT_EQ(groups.size(), 1) << "'Could you?' has no words left and is in no group";
    EXPECT_EQ(groups[0].id, u"add sso"_s);
    EXPECT_EQ(groups[0].text, u"Please add SSO"_s) << "the newest wording";
    EXPECT_EQ(groups[0].meetings, (QStringList{u"Acme sync (Mar 11, 2025)"_s, u"Acme sync (Mar 10, 2025)"_s, u"Meeting (Mar 9, 2025)"_s}));
    EXPECT_EQ(groups[0].latest, at(630));
}

TEST(OpenLoopsRulesTest, GroupsWithMoreMeetingsComeFirstThenTheLatest)
{
    const auto day = [](int n) { return at(n * 1440); };
    const std::vector<CommitmentRecord> requests{
        record(Kind::request, u"Dark mode"_s, u"A"_s, day(9)),    record(Kind::request, u"Export to CSV"_s, u"B"_s, day(8)),
        record(Kind::request, u"Audit log"_s, u"C"_s, day(7)),    record(Kind::request, u"Export to CSV"_s, u"C"_s, day(6)),
        record(Kind::request, u"Audit log"_s, u"D"_s, day(5)),    record(Kind::request, u"Offline mode"_s, u"E"_s, day(4)),
        record(Kind::request, u"Offline mode"_s, u"F"_s, day(3)), record(Kind::request, u"Offline mode"_s, u"G"_s, day(1)),
        record(Kind::request, u"Audit log"_s, u"H"_s, day(0)),    record(Kind::request, u"Single sign-on"_s, u"I"_s, day(-1)),
        record(Kind::request, u"Webhooks"_s, u"I"_s, day(-1)),
    };
    QStringList order;
    for (const Group& group : OpenLoops::requestGroups(requests, kEnglish, kIstanbul))
        order << group.text + u' ' + QString::number(group.meetings.size());
    EXPECT_EQ(order,
              (QStringList{u"Audit log 3"_s, u"Offline mode 3"_s, u"Export to CSV 2"_s, u"Dark mode 1"_s, u"Single sign-on 1"_s,
                           u"Webhooks 1"_s}))
        << "three before two whatever the dates; the later latest first; ties in the order first seen";
}

TEST(OpenLoopsRulesTest, TextsForTheRowsAndForLinear)
{
    EXPECT_EQ(OpenLoops::meetingCountText(1), u"1 meeting"_s);
    EXPECT_EQ(OpenLoops::meetingCountText(4), u"4 meetings"_s);
    EXPECT_EQ(OpenLoops::sourceLine(record(Kind::decision, u"x"_s, u""_s), kEnglish, kIstanbul), u"Meeting · Mar 10, 2025"_s);
    EXPECT_EQ(OpenLoops::dueText(at(0), kEnglish, kIstanbul), u"Mon, Mar 10"_s);
    EXPECT_EQ(OpenLoops::dueText(at(0), QLocale(QLocale::German, QLocale::Germany), kIstanbul), u"Mo., 10. März"_s);

    const Group one{u"add sso"_s, u"Add SSO"_s, {u"Acme sync (Mar 3, 2025)"_s}, at(0)};
    EXPECT_EQ(OpenLoops::linearIssueText(one), u"Customers asked for this in 1 meeting:\n- Acme sync (Mar 3, 2025)"_s);
    EXPECT_EQ(OpenLoops::linearConfirmMessage(one),
              u"A new Linear issue with this request and the name of the meeting it came from. Nothing else leaves this computer."_s);
    const Group two{u"add sso"_s, u"Add SSO"_s, {u"Acme sync (Mar 3, 2025)"_s, u"Beta call (Mar 5, 2025)"_s}, at(0)};
    EXPECT_EQ(OpenLoops::linearIssueText(two),
              u"Customers asked for this in 2 meetings:\n- Acme sync (Mar 3, 2025)\n- Beta call (Mar 5, 2025)"_s);
    EXPECT_EQ(OpenLoops::linearConfirmMessage(two),
              u"A new Linear issue with this request and the names of the 2 meetings it came from. Nothing else leaves this computer."_s);
}

// ---- The model over a real store ----------------------------------------------

class OpenLoopsModelTest : public test::DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        m_meeting = insertMeeting(u"Acme sync"_s, at(-60));
    }

    std::int64_t add(CommitmentRecord r)
    {
        r.meetingID = m_meeting;
        db().write([&](Connection& writer) { insertRecord(writer, r); });
        return *r.id;
    }

    std::int64_t promise(const QString& text, const QDateTime& madeAt, std::optional<QDateTime> due = std::nullopt,
                         std::optional<QString> owner = std::nullopt, bool done = false)
    {
        CommitmentRecord r = record(Kind::promise, text, u"Acme sync"_s, madeAt);
        r.dueAt = std::move(due);
        r.owner = std::move(owner);
        r.isDone = done;
        return add(std::move(r));
    }

    OpenLoopsModel::Services services()
    {
        OpenLoopsModel::Services s;
        s.database = [this] { return m_open ? std::shared_ptr<Database>(&db(), [](Database*) {}) : nullptr; };
        s.clock = &m_clock;
        s.locale = kEnglish;
        s.timeZone = kIstanbul;
        s.background = [this](std::function<void()> work) {
            if (m_hold)
                m_held.push_back(std::move(work));
            else
                work();
        };
        return s;
    }

    // Loads and waits for the lists to land.
    static void loaded(OpenLoopsModel& model, const std::function<void()>& trigger)
    {
        int landed = 0;
        const auto connection = QObject::connect(&model, &OpenLoopsModel::loaded, [&] { ++landed; });
        trigger();
        EXPECT_TRUE(waitFor([&] { return landed > 0; }));
        QObject::disconnect(connection);
    }

    static QStringList texts(const std::vector<CommitmentRecord>& records)
    {
        QStringList list;
        for (const CommitmentRecord& r : records)
            list << r.text;
        return list;
    }

    static QStringList bucketTitles(const OpenLoopsModel& model)
    {
        QStringList titles;
        for (const QVariant& bucket : model.bucketList())
            titles << bucket.toMap().value(u"title"_s).toString();
        return titles;
    }

    ManualClock m_clock{at(0)};
    std::int64_t m_meeting = 0;
    bool m_open = true;
    bool m_hold = false;
    std::vector<std::function<void()>> m_held;
};

TEST_F(OpenLoopsModelTest, LoadsTheThreeListsIntoBucketsGroupsAndRows)
{
    promise(u"Send the deck"_s, at(-30), at(-1), u"Ayşe"_s);
    promise(u"Book the venue"_s, at(-20), at(3 * 1440));
    promise(u"Write the notes"_s, at(-10));
    promise(u"Old promise"_s, at(-40), at(-2880), std::nullopt, true);
    add(record(Kind::decision, u"Ship on Friday"_s, u""_s, at(-5)));
    add(record(Kind::request, u"Please add SSO"_s, u"Acme sync"_s, at(-3)));
    add(record(Kind::request, u"Could you?"_s, u"Acme sync"_s, at(-2)));

    OpenLoopsModel model(services());
    EXPECT_TRUE(model.empty());
    loaded(model, [&] { model.load(); });
    EXPECT_FALSE(model.empty());
    EXPECT_EQ(texts(model.promises()), (QStringList{u"Write the notes"_s, u"Book the venue"_s, u"Send the deck"_s})) << "open only";
    EXPECT_EQ(bucketTitles(model), (QStringList{u"Past due · 1"_s, u"This week · 1"_s, u"No date · 1"_s}));

    const QVariantMap overdue = model.bucketList().at(0).toMap().value(u"rows"_s).toList().at(0).toMap();
    EXPECT_EQ(overdue.value(u"text"_s), u"Send the deck"_s);
    EXPECT_EQ(overdue.value(u"source"_s), u"Acme sync · Mar 10, 2025"_s);
    EXPECT_EQ(overdue.value(u"owner"_s), u"Ayşe"_s);
    EXPECT_EQ(overdue.value(u"due"_s), u"Mon, Mar 10"_s);
    EXPECT_EQ(overdue.value(u"overdue"_s), true);
    EXPECT_EQ(overdue.value(u"index"_s), 2);

    EXPECT_EQ(model.decisionRowList(),
              (QVariantList{QVariantMap{{u"text"_s, u"Ship on Friday"_s}, {u"source"_s, u"Meeting · Mar 10, 2025"_s}}}));
    ASSERT_TRUE(model.hasRequestGroups());
    EXPECT_EQ(model.requestRowList().size(), 1);
    EXPECT_FALSE(model.linearConnected()) << "no send hook, no button";

    // The switch brings the ticked promise in, in its own bucket, with no due badge.
    loaded(model, [&] { model.setShowDone(true); });
    EXPECT_EQ(bucketTitles(model), (QStringList{u"Past due · 1"_s, u"This week · 1"_s, u"No date · 1"_s, u"Done · 1"_s}));
    const QVariantMap done = model.bucketList().at(3).toMap().value(u"rows"_s).toList().at(0).toMap();
    EXPECT_EQ(done.value(u"due"_s), QString());
    EXPECT_EQ(done.value(u"done"_s), true);

    // The hand-driven clock moves a promise from "This week" to "Past due" at the next draw.
    m_clock.advance(std::chrono::hours(24 * 3 + 1));
    EXPECT_EQ(bucketTitles(model), (QStringList{u"Past due · 2"_s, u"No date · 1"_s, u"Done · 1"_s}));
    int changes = 0;
    QObject::connect(&model, &OpenLoopsModel::promisesChanged, [&] { ++changes; });
    loaded(model, [&] { model.load(); });
    EXPECT_EQ(changes, 1) << "the same rows, but one moved to another bucket: the view must redraw";
}

TEST_F(OpenLoopsModelTest, TheSearchFiltersAllThreeListsAndOneLetterWordsNothing)
{
    promise(u"Set up SSO for Acme"_s, at(-3));
    promise(u"Renew the contract"_s, at(-2));
    add(record(Kind::decision, u"SSO goes first"_s, u"Planning"_s, at(-1)));
    add(record(Kind::request, u"Add SSO"_s, u"Beta call"_s, at(-1)));
    add(record(Kind::request, u"Dark mode"_s, u"Beta call"_s, at(-1)));

    OpenLoopsModel model(services());
    int queryChanges = 0;
    QObject::connect(&model, &OpenLoopsModel::queryChanged, [&] { ++queryChanges; });
    loaded(model, [&] { model.setQuery(u"sso"_s); });
    EXPECT_EQ(texts(model.promises()), QStringList{u"Set up SSO for Acme"_s});
    EXPECT_EQ(texts(model.decisions()), QStringList{u"SSO goes first"_s});
    EXPECT_EQ(texts(model.requests()), QStringList{u"Add SSO"_s});

    loaded(model, [&] { model.setQuery(u"s"_s); });
    EXPECT_EQ(model.promises().size(), 2u);
    EXPECT_EQ(model.requests().size(), 2u);
    model.setQuery(u"s"_s);
    EXPECT_EQ(queryChanges, 2) << "the same text is no change";

    loaded(model, [&] { model.setQuery(u"nothing matches"_s); });
    EXPECT_TRUE(model.empty());
    EXPECT_FALSE(model.hasRequestGroups());
}

TEST_F(OpenLoopsModelTest, ATickWritesAndReloadsAndAnUntickReturnsToItsBucket)
{
    const std::int64_t id = promise(u"Send the deck"_s, at(-30), at(600));
    promise(u"Write the notes"_s, at(-10));
    OpenLoopsModel model(services());
    loaded(model, [&] { model.load(); });
    ASSERT_EQ(model.promises().size(), 2u);

    loaded(model, [&] { model.setDone(1, true); });
    EXPECT_EQ(scalar<int>("SELECT isDone FROM commitment WHERE id = ?", id), 1);
    EXPECT_EQ(scalar<QString>("SELECT doneAt FROM commitment WHERE id = ?", id), u"2025-03-10 12:00:00.000"_s) << "the clock's now";
    EXPECT_EQ(texts(model.promises()), QStringList{u"Write the notes"_s}) << "gone while done ones are hidden";

    loaded(model, [&] { model.setShowDone(true); });
    EXPECT_EQ(bucketTitles(model), (QStringList{u"No date · 1"_s, u"Done · 1"_s}));
    loaded(model, [&] { model.setDone(1, false); });
    EXPECT_EQ(scalar<int>("SELECT isDone FROM commitment WHERE id = ?", id), 0);
    EXPECT_EQ(scalar<int>("SELECT doneAt IS NULL FROM commitment WHERE id = ?", id), 1);
    EXPECT_EQ(bucketTitles(model), (QStringList{u"This week · 1"_s, u"No date · 1"_s}));

    // A record without an id writes nothing and still reloads.
    CommitmentRecord unsaved = record(Kind::promise, u"Unsaved"_s);
    loaded(model, [&] { model.setDone(unsaved, true); });
    EXPECT_EQ(scalar<int>("SELECT COUNT(*) FROM commitment WHERE isDone = 1"), 0);
}

TEST_F(OpenLoopsModelTest, OnlyTheNewestLoadAppliesAndUnchangedListsStayQuiet)
{
    promise(u"Set up SSO"_s, at(-3));
    promise(u"Renew the contract"_s, at(-2));
    OpenLoopsModel model(services());
    m_hold = true;
    model.load(); // everything
    model.setQuery(u"sso"_s);
    ASSERT_EQ(m_held.size(), 2u);
    int landed = 0;
    QObject::connect(&model, &OpenLoopsModel::loaded, [&] { ++landed; });
    m_held[1]();
    m_held[0](); // the older read ends last
    ASSERT_TRUE(waitFor([&] { return landed > 0; }));
    QCoreApplication::processEvents(); // the older result reaches the main thread too
    EXPECT_EQ(landed, 1);
    EXPECT_EQ(texts(model.promises()), QStringList{u"Set up SSO"_s});

    m_hold = false;
    int changes = 0;
    QObject::connect(&model, &OpenLoopsModel::promisesChanged, [&] { ++changes; });
    QObject::connect(&model, &OpenLoopsModel::emptyChanged, [&] { ++changes; });
    QObject::connect(&model, &OpenLoopsModel::requestsChanged, [&] { ++changes; });
    loaded(model, [&] { model.load(); });
    EXPECT_EQ(changes, 0);

    // Storage closed: nothing changes.
    m_open = false;
    model.setQuery(QString());
    EXPECT_EQ(texts(model.promises()), QStringList{u"Set up SSO"_s});
}

TEST_F(OpenLoopsModelTest, EachShowingStartsAfreshAndOnlyAShownTabFollowsThePhone)
{
    promise(u"Set up SSO"_s, at(-3));
    promise(u"Renew the contract"_s, at(-2), std::nullopt, std::nullopt, true);
    OpenLoopsModel model(services());
    EXPECT_FALSE(model.ready());
    loaded(model, [&] { model.appear(); });
    EXPECT_TRUE(model.ready());
    loaded(model, [&] { model.setShowDone(true); });
    loaded(model, [&] { model.setQuery(u"sso"_s); });
    EXPECT_EQ(model.promises().size(), 1u);

    model.disappear();
    promise(u"Ticked on the phone"_s, at(-1));
    int landed = 0;
    QObject::connect(&model, &OpenLoopsModel::loaded, [&] { ++landed; });
    model.reloadIfShown();
    QCoreApplication::processEvents();
    EXPECT_EQ(landed, 0) << "off screen nothing listens";

    loaded(model, [&] { model.appear(); });
    EXPECT_EQ(model.query(), QString());
    EXPECT_FALSE(model.showDone());
    EXPECT_EQ(texts(model.promises()), (QStringList{u"Ticked on the phone"_s, u"Set up SSO"_s}));
    loaded(model, [&] { model.reloadIfShown(); });

    // Storage closed: nothing to wait for, the empty state shows at once.
    m_open = false;
    OpenLoopsModel closed(services());
    closed.appear();
    EXPECT_TRUE(closed.ready());
    EXPECT_TRUE(closed.empty());
}

TEST_F(OpenLoopsModelTest, RequestRowsStopAtThirtyAndTellTheirMeetingCount)
{
    for (int i = 0; i < 31; ++i)
        add(record(Kind::request, u"Feature %1"_s.arg(i), u"Call"_s, at(-i)));
    for (int day = 0; day < 5; ++day)
        add(record(Kind::request, u"Add SSO"_s, u"Meeting %1"_s.arg(day), at(-1440 * (day + 1))));
    add(record(Kind::request, u"Dark mode"_s, u"Standup"_s, at(-2000)));
    add(record(Kind::request, u"dark mode"_s, u"Retro"_s, at(-2100)));

    OpenLoopsModel model(services());
    loaded(model, [&] { model.load(); });
    EXPECT_EQ(model.requestGroups().size(), 33);
    const QVariantList rows = model.requestRowList();
    ASSERT_EQ(rows.size(), 30);
    const QVariantMap five = rows.at(0).toMap();
    EXPECT_EQ(five.value(u"text"_s), u"Add SSO"_s);
    EXPECT_EQ(five.value(u"meetings"_s), u"Meeting 0 (Mar 9, 2025) · Meeting 1 (Mar 8, 2025) · Meeting 2 (Mar 7, 2025)"_s);
    EXPECT_EQ(five.value(u"countText"_s), u"5 meetings"_s);
    EXPECT_EQ(five.value(u"accent"_s), true);
    const QVariantMap two = rows.at(1).toMap();
    EXPECT_EQ(two.value(u"countText"_s), u"2 meetings"_s);
    EXPECT_EQ(two.value(u"accent"_s), false);
    EXPECT_EQ(rows.at(2).toMap().value(u"countText"_s), u"1 meeting"_s);
}

// ---- Sending to Linear ---------------------------------------------------------

class OpenLoopsLinearTest : public OpenLoopsModelTest {
protected:
    using Server = test::HttpsTestServer;

    void SetUp() override
    {
        OpenLoopsModelTest::SetUp();
        Server::Options options;
        options.hostNames = {u"api.linear.app"_s};
        m_server = Server::start(
            [this](const Server::Request& request) {
                if (request.body.contains("teams"))
                    return json(R"({"data":{"teams":{"nodes":[{"id":"team-1"}]}}})");
                std::lock_guard lock(m_mutex);
                return json(m_refuse ? R"({"errors":[{"message":"Team not found"}]})"
                                     : R"({"data":{"issueCreate":{"issue":{"identifier":"ENG-7"}}}})");
            },
            options);
        if (!m_server)
            GTEST_SKIP() << Server::skipReason().toStdString();
        ConnectorClient::Transport transport;
        transport.caFile = QFile::encodeName(m_server->caFile());
        transport.connectTo = {"api.linear.app:443:127.0.0.1:" + QByteArray::number(m_server->port())};
        m_client = std::make_unique<ConnectorClient>(ConnectorClient::Services{&m_secrets, &m_clock, u"1.0"_s, transport});
        m_client->save({{u"key"_s, u"lin_api_1"_s}, {u"team"_s, u"ENG"_s}}, ConnectorKind::linear);
    }

    static Server::Response json(const char* body) { return {200, {{"Content-Type", "application/json"}}, body, {}}; }

    OpenLoopsModel::Services linearServices()
    {
        OpenLoopsModel::Services s = services();
        s.linearConnected = [] { return ConnectorClient::connectedCache().contains(ConnectorKind::linear); };
        s.send = [this](const QString& title, const QString& text) { return m_client->send(ConnectorKind::linear, title, text); };
        return s;
    }

    // The issue the server was asked to create last: its title and description.
    std::pair<QString, QString> lastIssue() const
    {
        const QByteArray body = m_server->requests().back().body;
        const nlohmann::json input = Json::parse(std::string_view(body.constData(), std::size_t(body.size())))
                                         .value_or(nlohmann::json())
                                         .at("variables")
                                         .at("input");
        return {QString::fromStdString(input.at("title").get<std::string>()),
                QString::fromStdString(input.at("description").get<std::string>())};
    }

    static void sendRow(OpenLoopsModel& model, int row)
    {
        int sent = 0;
        const auto connection = QObject::connect(&model, &OpenLoopsModel::sent, [&] { ++sent; });
        model.askToSend(row);
        ASSERT_TRUE(model.sending());
        // The sheet reports going away before its Send.
        model.dismissSend();
        model.confirmSend();
        EXPECT_FALSE(model.sending());
        ASSERT_TRUE(waitFor([&] { return sent > 0; }));
        QObject::disconnect(connection);
    }

    SecretStoreMemory m_secrets;
    std::unique_ptr<Server> m_server;
    std::unique_ptr<ConnectorClient> m_client;
    std::mutex m_mutex;
    bool m_refuse = false;
};

TEST_F(OpenLoopsLinearTest, OneAndFiveMeetingsReachLinearWordForWord)
{
    add(record(Kind::request, u"Export to CSV"_s, u"Beta call"_s, at(-1440 * 9)));
    const QString titles[] = {u"Acme sync"_s, u"Beta call"_s, u""_s, u"Acme sync"_s, u"Gamma demo"_s};
    for (int day = 0; day < 5; ++day)
        add(record(Kind::request, day == 0 ? u"Please add SSO"_s : u"We need to add SSO!"_s, titles[day], at(-1440 * day)));

    OpenLoopsModel model(linearServices());
    loaded(model, [&] { model.load(); });
    ASSERT_TRUE(model.linearConnected());
    ASSERT_EQ(model.requestRowList().size(), 2);

    model.askToSend(0);
    EXPECT_EQ(model.sendingMessage(),
              u"A new Linear issue with this request and the names of the 5 meetings it came from. Nothing else leaves this computer."_s);
    model.dismissSend();
    sendRow(model, 0);
    EXPECT_EQ(model.sendResult(), u"Created ENG-7 in Linear"_s);
    EXPECT_EQ(model.sendError(), QString());
    EXPECT_EQ(lastIssue(),
              std::make_pair(u"Please add SSO"_s,
                             u"Customers asked for this in 5 meetings:\n"
                             "- Acme sync (Mar 10, 2025)\n"
                             "- Beta call (Mar 9, 2025)\n"
                             "- Meeting (Mar 8, 2025)\n"
                             "- Acme sync (Mar 7, 2025)\n"
                             "- Gamma demo (Mar 6, 2025)"_s));

    sendRow(model, 1);
    EXPECT_EQ(lastIssue(), std::make_pair(u"Export to CSV"_s, u"Customers asked for this in 1 meeting:\n- Beta call (Mar 1, 2025)"_s));
    EXPECT_EQ(texts(model.requests()).size(), 6) << "sending reloads nothing";
}

TEST_F(OpenLoopsLinearTest, ARefusalShowsNotSentWithTheConnectorsSentence)
{
    add(record(Kind::request, u"Add SSO"_s));
    OpenLoopsModel model(linearServices());
    loaded(model, [&] { model.load(); });

    sendRow(model, 0);
    ASSERT_EQ(model.sendResult(), u"Created ENG-7 in Linear"_s);
    {
        std::lock_guard lock(m_mutex);
        m_refuse = true;
    }
    sendRow(model, 0);
    EXPECT_EQ(model.sendResult(), QString());
    EXPECT_EQ(model.sendError(), u"Linear: Team not found"_s);
    {
        std::lock_guard lock(m_mutex);
        m_refuse = false;
    }
    sendRow(model, 0);
    EXPECT_EQ(model.sendError(), QString()) << "a new send clears the failure";
    EXPECT_EQ(model.sendResult(), u"Created ENG-7 in Linear"_s);

    // Cancelling sends nothing.
    const qsizetype asked = m_server->requests().size();
    model.askToSend(0);
    model.dismissSend();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_server->requests().size(), asked);

    // Linear removed: the rows offer no button at their next draw.
    m_client->remove(ConnectorKind::linear);
    EXPECT_FALSE(model.linearConnected());
}

} // namespace
} // namespace tavrik
