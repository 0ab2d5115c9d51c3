// The workflow runner over a real store: the steps a run records and their
// order, the deliveries (notes folder, a webhook through a real connector
// client, plugins, notifications), what is stored, and one run per agent at
// a time.
#include "agents/AgentRunFixture.h"
#include "agents/PluginFixture.h"

#include "agents/Plugins.h"
#include "connectors/ConnectorClient.h"
#include "connectors/ConnectorKind.h"
#include "database/HistoryStore.h"
#include "database/WorkflowStore.h"
#include "insights/InsightsGenerator.h"
#include "platform/secrets/SecretStoreMemory.h"
#include "storage/KeychainKey.h"
#include "support/HttpsTestServer.h"
#include "support/ScriptedOllama.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::HttpsTestServer;
using test::PostedNotification;
using test::stepNamed;
using test::stepNames;
using State = AgentStep::State;

class WorkflowRunnerTest : public test::AgentRunFixture {
protected:
    void SetUp() override
    {
        AgentRunFixture::SetUp();
        if (HasFatalFailure())
            return;
        // A morning of browsing inside every daily window that ends at at(0).
        for (int minute = -120; minute < -60; minute += 5)
            insert(captureAt(at(minute), u"Release notes for version %1"_s.arg(minute)));
    }

    // The webhook receiver answers `status`; the client trusts its certificate.
    void connectWebhook(int status)
    {
        m_receiver = HttpsTestServer::start([status](const HttpsTestServer::Request&) {
            return HttpsTestServer::Response{status, {}, "{}", {}};
        });
        if (!m_receiver)
            GTEST_SKIP() << HttpsTestServer::skipReason().toStdString();
        const QByteArray settings = R"({"url":")" + m_receiver->url(u"/hook"_s).toEncoded() + R"("})";
        m_secrets.replace(KeychainKey::connectorAccount(rawValue(ConnectorKind::webhook)), u"test"_s,
                          SecureBytes(reinterpret_cast<const std::uint8_t*>(settings.constData()), std::size_t(settings.size())));
        ConnectorClient::Transport transport;
        transport.caFile = QFile::encodeName(m_receiver->caFile());
        m_connectors = std::make_unique<ConnectorClient>(ConnectorClient::Services{&m_secrets, &m_clock, u"1.0"_s, transport});
        m_services.connectors = m_connectors.get();
    }

    WorkflowRecord everyOption(const QString& sendTo)
    {
        WorkflowRecord agent;
        agent.saveToNotes = true;
        agent.notify = true;
        agent.sendTo = sendTo;
        return saveAgent(agent);
    }

    SecretStoreMemory m_secrets;
    std::unique_ptr<HttpsTestServer> m_receiver;
    std::unique_ptr<ConnectorClient> m_connectors;
};

TEST_F(WorkflowRunnerTest, EveryOptionOnRecordsEveryStepInOrderAndStoresTheRun)
{
    connectWebhook(200);
    if (IsSkipped())
        return;
    const auto ollama = test::startScriptedOllama("You read the release notes.\nThen more.");
    ASSERT_TRUE(ollama) << HttpsTestServer::skipReason().toStdString();
    LocalModel model(test::scriptedOllamaBackends(ollama->port()));
    LocalModel::Choice choice;
    choice.backend = ModelBackend::ollama;
    choice.ollamaModel = u"scripted"_s;
    model.setChoice(choice);
    m_services.model = &model;
    db().history().addProfileNote({u"Works on Tavrik"_s}, u"digest"_s, m_clock);

    const WorkflowRecord agent = everyOption(u"webhook"_s);
    const std::optional<WorkflowRun> run = runner().run(agent, AgentEvent::schedule(), at(0));
    ASSERT_TRUE(run);

    EXPECT_EQ(run->decodedSteps(),
              (std::vector<AgentStep>{
                  {u"Triggered"_s, State::done, u"On schedule"_s},
                  {u"Read memories"_s, State::done, u"12 moments"_s},
                  {u"Wrote"_s, State::done, u"Ollama · scripted"_s},
                  {u"Saved to notes"_s, State::done, u"2025-03-10 1200 Daily brief.md"_s},
                  {u"Sent to Webhook"_s, State::done, u"Sent to the webhook"_s},
                  {u"Notified"_s, State::done, QString()},
              }));
    EXPECT_EQ(run->status, u"done"_s);
    EXPECT_EQ(run->output, u"You read the release notes.\nThen more."_s);
    EXPECT_EQ(run->trigger, u"On schedule"_s);
    EXPECT_EQ(run->ranAt, at(0));
    EXPECT_EQ(run->periodStart, at(-24 * 60));
    EXPECT_EQ(run->periodEnd, at(0));
    EXPECT_FALSE(run->id);

    // The prompt carried the task, the facts and the window.
    const QList<HttpsTestServer::Request> chats = ollama->requests();
    ASSERT_FALSE(chats.isEmpty());
    const QByteArray chat = chats.last().body;
    EXPECT_TRUE(chat.contains("Works on Tavrik"));
    EXPECT_TRUE(chat.contains("Task: Summarise my day."));

    EXPECT_TRUE(QFile::exists(QDir(m_notes.path()).filePath(u"Tavrik/Agents/2025-03-10 1200 Daily brief.md"_s)));
    ASSERT_EQ(m_receiver->requests().size(), 1);
    const QString sent = QString::fromUtf8(m_receiver->requests().front().body);
    EXPECT_TRUE(sent.contains(runner().runTitle(agent, at(0))));
    EXPECT_TRUE(sent.contains(u"You read the release notes."_s));
    EXPECT_EQ(runner().runTitle(agent, at(0)), u"Daily brief · Mar 10, 2025, 12:00 PM"_s);
    EXPECT_EQ(posted(),
              (std::vector<PostedNotification>{
                  {u"Daily brief is ready"_s, u"You read the release notes."_s, u"agent-%1-1741608000"_s.arg(*agent.id)}}));

    // Stored with the id the store gave it; the agent's last run moved with it.
    const QList<WorkflowRun> stored = db().workflows().workflowRuns(*agent.id, 10);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored.front().id);
    WorkflowRun withoutID = stored.front();
    withoutID.id.reset();
    EXPECT_EQ(withoutID, *run);
    EXPECT_EQ(db().workflows().workflow(*agent.id)->lastRunAt, at(0));
    EXPECT_FALSE(runner().isRunning(*agent.id));
}

TEST_F(WorkflowRunnerTest, AFailedSendMarksTheRunFailedAndStillNotifies)
{
    connectWebhook(500);
    if (IsSkipped())
        return;
    const std::optional<WorkflowRun> run = runner().run(everyOption(u"webhook"_s), AgentEvent::schedule(), at(0));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, u"failed"_s);
    const std::optional<AgentStep> sent = stepNamed(*run, u"Sent to Webhook"_s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->state, State::failed);
    EXPECT_FALSE(sent->detail.isEmpty());
    EXPECT_EQ(stepNames(*run).back(), u"Notified"_s);
    EXPECT_EQ(posted().size(), 1u);
    EXPECT_EQ(db().workflows().workflowRuns(run->workflowID, 5).front().status, u"failed"_s);
}

TEST_F(WorkflowRunnerTest, DestinationsThatCannotBeReachedAreSkippedOrLeftOut)
{
    QTemporaryDir plugins;
    ASSERT_TRUE(plugins.isValid());
    Plugins::setFolder(plugins.path());
    struct Case {
        const char* sendTo;
        std::optional<AgentStep> expected; // the step after "Saved to notes"; none: no step
    };
    const Case cases[] = {
        {"webhook", AgentStep{u"Sent to Webhook"_s, State::skipped, u"Webhook is not connected"_s}},
        {"slack", AgentStep{u"Sent to Slack"_s, State::skipped, u"Slack is not connected"_s}},
        {"plugin:absent", AgentStep{u"Ran plugin"_s, State::skipped, u"The plugin “absent” is not installed"_s}},
        {"plugin:../absent", std::nullopt},
        {"plugin:a.b", std::nullopt},
        {"plugin:", std::nullopt},
        {"Webhook", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sendTo);
        const std::optional<WorkflowRun> run = runner().run(everyOption(QString::fromUtf8(c.sendTo)), AgentEvent::schedule(), at(0));
        ASSERT_TRUE(run);
        const std::vector<AgentStep> steps = run->decodedSteps();
        ASSERT_EQ(steps.size(), c.expected ? 6u : 5u);
        EXPECT_EQ(steps[3].name, u"Saved to notes"_s);
        if (c.expected) {
            EXPECT_EQ(steps[4], *c.expected);
        }
        EXPECT_EQ(steps.back().name, u"Notified"_s);
        EXPECT_EQ(run->status, u"done"_s);
    }
    Plugins::setFolder(std::nullopt);
}

TEST_F(WorkflowRunnerTest, APluginGetsTheOutputOnceApproved)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString plugins = data.filePath(u"plugins"_s);
    Plugins::setFolder(plugins);
    writeFile(data.filePath(u"api.json"_s), R"({"port":17370,"token":"t"})");
    // Reports where api.json was found, then prints 400 characters.
    const QByteArray script = "#!/bin/sh\ncat > /dev/null\nprintf '%s ' \"$TAVRIK_API_CONFIG\"\nhead -c 400 /dev/zero | tr '\\0' x\n";
    writeFile(plugins + u"/tool/plugin.md"_s, manifest());
    writeFile(plugins + u"/tool/main.sh"_s, script, true);
    const Plugin tool = Plugins::load(plugins + u"/tool"_s);
    PluginApprovals approvals(data.filePath(u"Tavrik.ini"_s));

    struct Case {
        const char* label;
        bool approved;
        const PluginApprovals* approvals;
        AgentStep step;
        const char* status;
    };
    const QString notApproved = u"Tool has not been approved yet (Settings → Automation → Plugins)."_s;
    const QString printed = data.filePath(u"api.json"_s) + u' ' + QString(400, u'x');
    const Case cases[] = {
        {"no approvals", true, nullptr, {u"Ran Tool"_s, State::failed, notApproved}, "failed"},
        {"not approved", false, &approvals, {u"Ran Tool"_s, State::failed, notApproved}, "failed"},
        {"approved", true, &approvals, {u"Ran Tool"_s, State::done, printed.left(300)}, "done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.approved)
            Plugins::approve(tool, approvals);
        else
            Plugins::revoke(tool.slug, approvals);
        m_services.approvals = c.approvals;
        m_runner.reset();
        const std::optional<WorkflowRun> run = runner().run(everyOption(u"plugin:tool"_s), AgentEvent::schedule(), at(0));
        ASSERT_TRUE(run);
        EXPECT_EQ(stepNamed(*run, u"Ran Tool"_s), c.step);
        EXPECT_EQ(run->status, QString::fromUtf8(c.status));
        EXPECT_EQ(stepNames(*run).back(), u"Notified"_s);
    }
    Plugins::setFolder(std::nullopt);
}

TEST_F(WorkflowRunnerTest, ADeletedMeetingRecordsNothingButStillDelivers)
{
    const WorkflowRecord agent = everyOption(u"webhook"_s);
    const std::optional<WorkflowRun> run = runner().run(agent, AgentEvent::meetingEnded(999), at(0));
    ASSERT_TRUE(run);
    EXPECT_EQ(stepNames(*run),
              (std::vector<QString>{u"Triggered"_s, u"Read memories"_s, u"Saved to notes"_s, u"Sent to Webhook"_s, u"Notified"_s}));
    EXPECT_EQ(run->decodedSteps()[1], (AgentStep{u"Read memories"_s, State::skipped, u"Nothing recorded for this"_s}));
    EXPECT_EQ(run->output, u"Nothing was recorded for this run."_s);
    EXPECT_EQ(run->trigger, u"Meeting ended"_s);
    EXPECT_EQ(stepNamed(*run, u"Saved to notes"_s)->state, State::done);
    EXPECT_EQ(posted().at(0).body, u"Nothing was recorded for this run."_s);
    EXPECT_EQ(db().workflows().workflowRuns(*agent.id, 5).size(), 1);
}

TEST_F(WorkflowRunnerTest, AnEmptyWindowRecordsNothingAndAMissingNotesFolderIsSkipped)
{
    m_services.notesFolder = [] { return std::optional<QString>(); };
    WorkflowRecord agent;
    agent.saveToNotes = true;
    agent.notify = false;
    agent.schedule = WorkflowRecord::Schedule::hourly; // the last hour holds no capture
    agent = saveAgent(agent);
    const std::optional<WorkflowRun> run = runner().run(agent, AgentEvent::schedule(), at(0));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->decodedSteps(),
              (std::vector<AgentStep>{
                  {u"Triggered"_s, State::done, u"On schedule"_s},
                  {u"Read memories"_s, State::skipped, u"Nothing recorded for this"_s},
                  {u"Saved to notes"_s, State::skipped, u"No notes folder (Settings → Connect)"_s},
              }));
    EXPECT_TRUE(posted().empty());
}

TEST_F(WorkflowRunnerTest, WithoutAnAnsweringModelTheExtractiveTextIsWritten)
{
    const std::unique_ptr<LocalModel> silent =
        modelAnswering([](const QString&, const QString&) -> QString { throw std::runtime_error("down"); });
    LocalModel unreachable; // the default choice has no back end here
    struct Case {
        const char* label;
        LocalModel* model;
    };
    for (const Case& c : {Case{"no model", nullptr}, Case{"unavailable", &unreachable}, Case{"no answer", silent.get()}}) {
        SCOPED_TRACE(c.label);
        m_services.model = c.model;
        m_runner.reset();
        const WorkflowRecord agent = saveAgent({});
        const AgentRunContext context = runner().runContext(agent, AgentEvent::schedule(), at(0));
        const std::optional<WorkflowRun> run = runner().run(agent, AgentEvent::schedule(), at(0));
        ASSERT_TRUE(run);
        EXPECT_EQ(run->output, InsightsGenerator::taskFallback(context.log));
        EXPECT_TRUE(run->output.contains(u"Release notes"_s));
        const QString writer = c.model == silent.get() ? u"Ollama · scripted"_s : u"Extractive (no model)"_s;
        EXPECT_EQ(stepNamed(*run, u"Wrote"_s), (AgentStep{u"Wrote"_s, State::done, writer}));
    }
}

TEST_F(WorkflowRunnerTest, TheNotificationShowsTheFirstLineWithText)
{
    struct Case {
        QString output;
        QString body;
    };
    const QString long120 = QString(119, u'a') + u"e\u0301"_s; // 120 user-perceived characters, 121 code units
    const Case cases[] = {
        {u"Short answer\nSecond line"_s, u"Short answer"_s},
        {u"\n  \n\tFirst real line  \nNext"_s, u"First real line"_s},
        {long120 + u"bcd\nnext"_s, long120},
        {u"\n\n\n"_s, QString()},
    };
    QString reply;
    const std::unique_ptr<LocalModel> model = modelAnswering([&reply](const QString&, const QString&) { return reply; });
    m_services.model = model.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        reply = c.output;
        m_posted.clear();
        m_runner.reset();
        const std::optional<WorkflowRun> run = runner().run(saveAgent({}), AgentEvent::schedule(), at(0));
        ASSERT_TRUE(run);
        ASSERT_EQ(posted().size(), 1u);
        EXPECT_EQ(posted().front().body, c.body);
    }
}

TEST_F(WorkflowRunnerTest, AnAgentRunsOnceAtATime)
{
    HeldModel held(u"Held answer"_s);
    m_services.model = held.model();
    WorkflowRecord agent;
    agent.hour = 0;
    agent = saveAgent(agent);

    std::optional<WorkflowRun> first;
    std::thread running([&] { first = runner().run(agent, AgentEvent::schedule(), at(0)); });
    held.waitUntilAsked();

    EXPECT_TRUE(runner().isRunning(*agent.id));
    EXPECT_FALSE(runner().run(agent, AgentEvent::schedule(), at(1)));
    runner().handle(AgentEvent::schedule(), at(2)); // due, but busy: skipped
    held.release();
    running.join();

    ASSERT_TRUE(first);
    EXPECT_EQ(first->output, u"Held answer"_s);
    EXPECT_FALSE(runner().isRunning(*agent.id));
    EXPECT_EQ(db().workflows().workflowRuns(*agent.id, 10).size(), 1);
    EXPECT_TRUE(runner().run(agent, AgentEvent::schedule(), at(3)));
}

TEST_F(WorkflowRunnerTest, AnEventRunsTheAgentsItFiresAndOnlyAStoredRunMovesTheLastRun)
{
    WorkflowRecord due;
    due.hour = 0;
    due = saveAgent(due);
    WorkflowRecord disabled = due;
    disabled.id.reset();
    disabled.enabled = false;
    disabled = saveAgent(disabled);
    WorkflowRecord watcher;
    watcher.trigger = u"watched"_s;
    watcher.triggerValue = u"release"_s;
    watcher = saveAgent(watcher);
    WorkflowRecord nameless; // never stored: a run needs an id
    WorkflowRecord deleted = saveAgent({});
    db().workflows().deleteWorkflow(*deleted.id);

    runner().handle(AgentEvent::schedule(), at(0));
    EXPECT_EQ(db().workflows().workflow(*due.id)->lastRunAt, at(0));
    EXPECT_EQ(db().workflows().workflowRuns(*due.id, 5).size(), 1);
    EXPECT_FALSE(db().workflows().workflow(*disabled.id)->lastRunAt);
    EXPECT_FALSE(db().workflows().workflow(*watcher.id)->lastRunAt);

    runner().handle(AgentEvent::watched(u"Release"_s), at(1));
    const QList<WorkflowRun> watched = db().workflows().workflowRuns(*watcher.id, 5);
    ASSERT_EQ(watched.size(), 1);
    EXPECT_EQ(watched.front().trigger, u"“Release” appeared"_s);

    EXPECT_FALSE(runner().run(nameless, AgentEvent::schedule(), at(2)));
    // The agent went away before its run was stored: the run comes back, nothing is kept.
    const std::optional<WorkflowRun> orphan = runner().run(deleted, AgentEvent::schedule(), at(2));
    ASSERT_TRUE(orphan);
    EXPECT_TRUE(db().workflows().workflowRuns(*deleted.id, 5).isEmpty());
    EXPECT_FALSE(db().workflows().workflow(*deleted.id));
}

} // namespace
} // namespace tavrik
