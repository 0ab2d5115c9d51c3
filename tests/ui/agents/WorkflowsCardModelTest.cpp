// The agents card's model over a real encrypted store: loading, the editor's
// records, templates, import and export of agent files, the switch, the
// open runs, Run now with a runner held mid-run, and the run views' rules.
#include "ui/agents/WorkflowsCardModel.h"

#include "agents/AgentMarkdown.h"
#include "agents/AgentTemplates.h"
#include "agents/WorkflowRunner.h"
#include "common/Clock.h"
#include "database/DatabaseFixture.h"
#include "database/WorkflowStore.h"
#include "support/HeldWork.h"
#include "ui/agents/AgentListModel.h"
#include "ui/agents/RunListModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;

class WorkflowsCardModelTest : public test::DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        ASSERT_TRUE(m_files.isValid());
        m_shared = std::shared_ptr<Database>(&db(), [](Database*) {});
        WorkflowRunner::Services runner; // no model: the extractive text
        runner.clock = &m_clock;
        runner.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        runner.timeZone = QTimeZone::utc();
        m_runner = std::make_shared<WorkflowRunner>(m_shared, std::move(runner));
    }

    std::unique_ptr<WorkflowsCardModel> makeCard()
    {
        WorkflowsCardModel::Services services;
        services.database = [this] { return m_open ? m_shared : nullptr; };
        services.runner = [this] { return m_runnerGone ? nullptr : m_runner; };
        services.background = m_held.runner();
        services.agentsChanged = [this] { ++m_agentsChanged; };
        services.pickAgentFile = [this] { return m_picked; };
        services.pickSaveFile = [this](const QString& suggested) {
            m_suggested = suggested;
            return std::optional<QString>(m_files.filePath(u"out.md"_s));
        };
        services.copyText = [this](const QString& text) { m_copied.append(text); };
        services.appNames = [](const QString& id) -> std::optional<QString> {
            return id == u"org.gnome.Calculator"_s ? std::optional<QString>(u"Calculator"_s) : std::nullopt;
        };
        services.pluginNames = [](const QString& slug) -> std::optional<QString> {
            return slug == u"notes-sync"_s ? std::optional<QString>(u"Notes Sync"_s) : std::nullopt;
        };
        services.clock = &m_clock;
        services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        services.timeZone = QTimeZone::utc();
        return std::make_unique<WorkflowsCardModel>(std::move(services));
    }

    std::unique_ptr<WorkflowsCardModel> loadedCard()
    {
        auto card = makeCard();
        card->load();
        m_held.run();
        return card;
    }

    WorkflowRecord store(const QString& name, const QString& trigger = u"schedule"_s)
    {
        WorkflowRecord agent = WorkflowsCardModel::newAgentRecord(at(0));
        agent.name = name;
        agent.trigger = trigger;
        return db().workflows().saveWorkflow(agent);
    }

    void storeRun(std::int64_t agentID, int minutes, const QString& steps = u"[]"_s, const QString& status = u"done"_s,
                  const QString& output = u"Output"_s)
    {
        WorkflowRun run;
        run.workflowID = agentID;
        run.ranAt = at(minutes);
        run.periodStart = run.ranAt.addSecs(-3600);
        run.periodEnd = run.ranAt;
        run.steps = steps;
        run.status = status;
        run.output = output;
        db().workflows().recordWorkflowRun(run);
    }

    QString pickFile(const QByteArray& bytes)
    {
        const QString path = m_files.filePath(u"in.md"_s);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        m_picked = path;
        return path;
    }

    static QVariant role(const QAbstractItemModel& model, int row, int role) { return model.data(model.index(row, 0), role); }

    QTemporaryDir m_files;
    std::shared_ptr<Database> m_shared;
    bool m_open = true;
    test::HeldWork m_held;
    ManualClock m_clock{QDateTime(QDate(2025, 3, 12), QTime(9, 30), Qt::UTC)};
    std::shared_ptr<WorkflowRunner> m_runner;
    bool m_runnerGone = false;
    int m_agentsChanged = 0;
    std::optional<QString> m_picked;
    QString m_suggested;
    QStringList m_copied;
};

TEST_F(WorkflowsCardModelTest, LoadsAgentsInStoredOrderWithTheirDescriptionAndLastRun)
{
    auto card = loadedCard();
    EXPECT_FALSE(card->hasAgents()) << "an empty store gives an empty card";

    const WorkflowRecord daily = store(u"Daily review"_s);
    WorkflowRecord quiet = store(u"Quiet"_s, u"watched"_s);
    quiet.triggerValue = u"invoice"_s;
    quiet.saveToNotes = false;
    quiet.notify = false;
    db().workflows().saveWorkflow(quiet);
    WorkflowRecord synced = store(u"Synced"_s, u"day_started"_s);
    synced.sendTo = u"plugin:notes-sync"_s;
    db().workflows().saveWorkflow(synced);
    WorkflowRecord removed = store(u"Removed plugin"_s, u"app_opened"_s);
    removed.triggerValue = u"org.gnome.Calculator"_s;
    removed.sendTo = u"plugin:gone"_s;
    removed.notify = false;
    db().workflows().saveWorkflow(removed);
    storeRun(*daily.id, 1);
    storeRun(*daily.id, 2, u"[]"_s, u"failed"_s);
    card->load();
    m_held.run();

    const AgentListModel& agents = *card->agents();
    ASSERT_EQ(agents.rowCount(), 4);
    EXPECT_TRUE(card->hasAgents());
    EXPECT_EQ(role(agents, 0, AgentListModel::NameRole).toString(), u"Daily review"_s);
    EXPECT_EQ(role(agents, 0, AgentListModel::SubtitleRole).toString(), u"Every day at 08:00 → notes, notification"_s);
    EXPECT_EQ(role(agents, 1, AgentListModel::SubtitleRole).toString(), u"When “invoice” appears"_s) << "no deliveries, no arrow";
    EXPECT_EQ(role(agents, 2, AgentListModel::SubtitleRole).toString(), u"When my day starts → notes, Notes Sync, notification"_s);
    EXPECT_EQ(role(agents, 3, AgentListModel::SubtitleRole).toString(), u"When I open Calculator → notes, gone"_s)
        << "a plugin no longer installed is named by its folder";
    EXPECT_EQ(role(agents, 0, AgentListModel::SymbolRole).toString(), u"clock"_s);
    EXPECT_EQ(role(agents, 1, AgentListModel::SymbolRole).toString(), u"eye"_s);
    EXPECT_EQ(role(agents, 2, AgentListModel::SymbolRole).toString(), u"sunrise"_s);
    EXPECT_EQ(role(agents, 3, AgentListModel::SymbolRole).toString(), u"app.badge"_s);
    EXPECT_TRUE(role(agents, 0, AgentListModel::LastRunFailedRole).toBool()) << "the newest run decides";
    EXPECT_EQ(role(agents, 0, AgentListModel::LastRunTextRole).toString(), u"Last run Mar 10, 2025, 12:02 PM · On schedule"_s);
    EXPECT_FALSE(role(agents, 1, AgentListModel::HasRunsRole).toBool());
    EXPECT_TRUE(role(agents, 1, AgentListModel::LastRunTextRole).toString().isEmpty());
}

TEST_F(WorkflowsCardModelTest, WithoutAStoreNothingIsReadOrWritten)
{
    store(u"Kept"_s);
    auto card = loadedCard();
    m_open = false;
    card->addTemplate(0);
    card->remove(0);
    card->load();
    m_held.run();
    EXPECT_EQ(card->agents()->rowCount(), 1) << "the list keeps what it holds";
    EXPECT_EQ(db().workflows().workflows().size(), 1);
    EXPECT_EQ(m_agentsChanged, 0);
}

TEST_F(WorkflowsCardModelTest, NewAgentAndImportStartFromTheirOwnRecords)
{
    auto card = loadedCard();
    card->newAgent();
    ASSERT_TRUE(card->editor()->agent());
    const WorkflowRecord fresh = *card->editor()->agent();
    EXPECT_FALSE(fresh.id);
    EXPECT_EQ(fresh.createdAt, m_clock.now());
    EXPECT_EQ(fresh.trigger, u"schedule"_s);
    EXPECT_EQ(fresh.schedule, WorkflowRecord::Schedule::daily);
    EXPECT_EQ(fresh.hour, 8);
    EXPECT_EQ(fresh.weekday, 2);
    EXPECT_TRUE(fresh.enabled && fresh.saveToNotes && fresh.notify);
    EXPECT_TRUE(db().workflows().workflows().isEmpty()) << "nothing is stored until the editor saves";

    WorkflowRecord written = fresh;
    written.name = u"Morning"_s;
    written.prompt = u"Plan my day."_s;
    card->editor()->edit(written);
    card->editor()->save();
    m_held.run();
    EXPECT_EQ(card->agents()->rowCount(), 1) << "the editor's Done stores through the card";
    EXPECT_EQ(m_agentsChanged, 1);

    pickFile("---\nname: Imported\n---\nWhat happened today?\n");
    card->importAgent();
    m_held.run();
    ASSERT_EQ(card->agents()->rowCount(), 2);
    const WorkflowRecord imported = card->agents()->at(1)->agent;
    EXPECT_EQ(imported.name, u"Imported"_s);
    EXPECT_FALSE(imported.saveToNotes) << "an imported file without save_to_notes does not save to notes";
    EXPECT_TRUE(imported.enabled && imported.notify);
    EXPECT_EQ(imported.hour, 8);
    EXPECT_EQ(imported.createdAt, m_clock.now());
}

TEST_F(WorkflowsCardModelTest, AFileThatIsNoAgentRaisesTheAlertAndStoresNothing)
{
    auto card = loadedCard();
    pickFile("name: Loose\n");
    card->importAgent();
    EXPECT_EQ(card->alertTitle(), u"This file is not an agent"_s);
    EXPECT_EQ(card->alertText(), u"The file must start with front matter between two --- lines."_s);
    card->dismissAlert();
    EXPECT_TRUE(card->alertText().isEmpty());

    pickFile("---\nname: Broken\n---\n\xff\xfe bytes that are no UTF-8\n");
    card->importAgent();
    m_picked.reset(); // the picker cancelled
    card->importAgent();
    m_held.run();
    EXPECT_TRUE(card->alertText().isEmpty()) << "an unreadable file and a cancel show nothing";
    EXPECT_TRUE(db().workflows().workflows().isEmpty());
}

TEST_F(WorkflowsCardModelTest, ExportSuggestsASafeNameAndWritesThePrivateAgentFile)
{
    const struct {
        QString name;
        QString suggested;
    } cases[] = {
        {u"Weekly: review / notes"_s, u"Weekly review notes.md"_s},
        {QString(), u"agent.md"_s},
        {u"/:/"_s, u"agent.md"_s},
    };
    for (const auto& c : cases)
        store(c.name);
    auto card = loadedCard();
    const mode_t umask = ::umask(022); // a file as open as the process allows, but for its own mode
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(cases[row].name.toStdString());
        card->exportAgent(row);
        EXPECT_EQ(m_suggested, cases[row].suggested);
    }
    ::umask(umask);

    QFile written(m_files.filePath(u"out.md"_s));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), agentmarkdown::render(card->agents()->at(2)->agent));
    EXPECT_EQ(written.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

TEST_F(WorkflowsCardModelTest, TemplatesAreAddedAtTheEndAsNewAgentsEachTime)
{
    store(u"First"_s);
    auto card = loadedCard();
    ASSERT_FALSE(agentTemplates().isEmpty());
    const WorkflowRecord& chosen = agentTemplates().front();
    EXPECT_EQ(card->templateTitles().size(), agentTemplates().size());
    EXPECT_EQ(card->templateTitles().front(),
              chosen.name + u" · "_s + agentsummary::triggerSummary(chosen, {}, QLocale(QLocale::English, QLocale::UnitedStates)));

    card->addTemplate(0);
    card->addTemplate(0);
    m_held.run();
    ASSERT_EQ(card->agents()->rowCount(), 3);
    EXPECT_FALSE(card->editor()->isOpen()) << "a template is stored without the editor";
    for (int row : {1, 2}) {
        const WorkflowRecord& added = card->agents()->at(row)->agent;
        EXPECT_EQ(added.name, chosen.name);
        EXPECT_EQ(added.createdAt, m_clock.now());
        EXPECT_FALSE(added.lastRunAt);
    }
    EXPECT_NE(card->agents()->at(1)->agent.id, card->agents()->at(2)->agent.id);
    EXPECT_EQ(m_agentsChanged, 2);
}

TEST_F(WorkflowsCardModelTest, TheSwitchAndDeleteStoreAtOnce)
{
    store(u"One"_s);
    store(u"Two"_s);
    auto card = loadedCard();
    card->setEnabled(0, false);
    m_held.run();
    EXPECT_FALSE(db().workflows().workflows().front().enabled);
    EXPECT_FALSE(role(*card->agents(), 0, AgentListModel::EnabledRole).toBool()) << "the switch follows the stored value";

    card->remove(1);
    m_held.run();
    ASSERT_EQ(db().workflows().workflows().size(), 1);
    EXPECT_EQ(card->agents()->rowCount(), 1);
    EXPECT_EQ(m_agentsChanged, 2);
}

TEST_F(WorkflowsCardModelTest, OneAgentsRunsAreOpenAtATime)
{
    const WorkflowRecord first = store(u"First"_s);
    const WorkflowRecord second = store(u"Second"_s);
    for (int minute = 0; minute < 7; ++minute)
        storeRun(*first.id, minute);
    storeRun(*second.id, 10);
    auto card = loadedCard();

    card->toggleExpanded(0);
    EXPECT_EQ(card->agents()->expanded(), first.id);
    ASSERT_EQ(card->runs()->rowCount(), 5) << "at most the 5 newest";
    EXPECT_EQ(card->runs()->at(0)->ranAt, at(6));
    card->toggleOpen(1);
    card->load();
    m_held.run();
    EXPECT_TRUE(role(*card->runs(), 1, RunListModel::OpenRole).toBool()) << "a reload keeps an opened run open";

    card->toggleExpanded(1);
    EXPECT_EQ(card->agents()->expanded(), second.id);
    EXPECT_FALSE(role(*card->agents(), 0, AgentListModel::ExpandedRole).toBool());
    EXPECT_EQ(card->runs()->rowCount(), 1);
    card->toggleExpanded(1);
    EXPECT_FALSE(card->agents()->expanded());
    EXPECT_EQ(card->runs()->rowCount(), 0);

    card->toggleExpanded(0);
    EXPECT_FALSE(role(*card->runs(), 1, RunListModel::OpenRole).toBool()) << "opened again, every run starts folded";
}

TEST_F(WorkflowsCardModelTest, RunNowHoldsEveryButtonUntilTheRunEndsThenShowsTheNewRun)
{
    const WorkflowRecord first = store(u"First"_s);
    store(u"Second"_s);
    storeRun(*first.id, 0);
    auto card = loadedCard();
    const AgentListModel& agents = *card->agents();

    card->runNow(0);
    ASSERT_EQ(m_held.size(), 1u) << "the run waits off the main thread";
    EXPECT_EQ(agents.runningID(), first.id);
    EXPECT_EQ(role(agents, 0, AgentListModel::RunButtonTextRole).toString(), u"Running…"_s);
    EXPECT_EQ(role(agents, 1, AgentListModel::RunButtonTextRole).toString(), u"Run now"_s);
    EXPECT_FALSE(role(agents, 0, AgentListModel::RunEnabledRole).toBool());
    EXPECT_FALSE(role(agents, 1, AgentListModel::RunEnabledRole).toBool());
    card->runNow(1);
    EXPECT_EQ(m_held.size(), 1u) << "no second manual run meanwhile";

    m_held.run();
    EXPECT_FALSE(agents.runningID());
    EXPECT_TRUE(role(agents, 1, AgentListModel::RunEnabledRole).toBool());
    EXPECT_EQ(agents.expanded(), first.id);
    ASSERT_EQ(card->runs()->rowCount(), 2);
    EXPECT_EQ(card->runs()->at(0)->ranAt, m_clock.now()) << "the new run comes first";
    EXPECT_EQ(card->runs()->at(0)->trigger, u"On schedule"_s);

    m_runnerGone = true;
    card->runNow(1);
    EXPECT_TRUE(m_held.empty()) << "without a runner Run now does nothing";
    EXPECT_FALSE(agents.runningID());
}

TEST_F(WorkflowsCardModelTest, AManualRunBuildsTheEventOfTheAgentsTrigger)
{
    const agentsummary::AppNames appNames = [](const QString& id) -> std::optional<QString> {
        return id == u"org.gnome.Calculator"_s ? std::optional<QString>(u"Calculator"_s) : std::nullopt;
    };
    auto event = [&](const QString& trigger, std::optional<QString> value = std::nullopt) {
        WorkflowRecord agent = WorkflowsCardModel::newAgentRecord(at(0));
        agent.trigger = trigger;
        agent.triggerValue = std::move(value);
        return WorkflowsCardModel::runNowEvent(agent, &db(), appNames);
    };
    EXPECT_EQ(event(u"meeting_ended"_s), AgentEvent::schedule()) << "no meeting yet";
    insertMeeting(u"Later started"_s, at(60));
    const std::int64_t newest = insertMeeting(u"Newest"_s, at(120));
    insertMeeting(u"Stored last"_s, at(30));
    EXPECT_EQ(event(u"meeting_ended"_s), AgentEvent::meetingEnded(newest));
    EXPECT_EQ(WorkflowsCardModel::runNowEvent(WorkflowsCardModel::newAgentRecord(at(0)), nullptr, appNames), AgentEvent::schedule());

    EXPECT_EQ(event(u"day_started"_s), AgentEvent::dayStarted());
    EXPECT_EQ(event(u"Meeting_Ended"_s), AgentEvent::schedule()) << "text that is no kind";
    EXPECT_EQ(event(u"watched"_s), AgentEvent::watched(QString()));
    EXPECT_EQ(event(u"watched"_s, u"invoice"_s), AgentEvent::watched(u"invoice"_s));
    EXPECT_EQ(event(u"app_opened"_s, u"org.gnome.Calculator"_s), AgentEvent::appOpened(u"org.gnome.Calculator"_s, u"Calculator"_s));
    EXPECT_EQ(event(u"app_opened"_s, u"com.example.Gone"_s), AgentEvent::appOpened(u"com.example.Gone"_s, u"com.example.Gone"_s))
        << "an app nobody answers to is named by its id";
}

TEST_F(WorkflowsCardModelTest, ManualRunOfAMeetingAgentUsesTheNewestMeeting)
{
    const WorkflowRecord agent = store(u"Notes"_s, u"meeting_ended"_s);
    const std::int64_t meeting = insertMeeting(u"Standup"_s, at(5));
    auto card = loadedCard();
    card->runNow(0);
    m_held.run();
    ASSERT_EQ(card->runs()->rowCount(), 1);
    EXPECT_EQ(card->runs()->at(0)->workflowID, *agent.id);
    EXPECT_EQ(card->runs()->at(0)->trigger, AgentEvent::meetingEnded(meeting).label());
}

TEST_F(WorkflowsCardModelTest, RunViewsShowTheirStepsStatusAndFolding)
{
    const WorkflowRecord agent = store(u"Runs"_s);
    const auto steps = [](std::initializer_list<std::pair<const char*, const char*>> list) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& [name, state] : list)
            array.push_back({{"name", name}, {"state", state}, {"detail", std::string(name) + " detail"}});
        return QString::fromStdString(array.dump());
    };
    storeRun(*agent.id, 1, u"[]"_s, u"FAILED"_s, u"Copied text"_s);
    storeRun(*agent.id, 2, steps({{"Triggered", "done"}, {"Read memories", "skipped"}, {"Notified", "done"}}), u"done"_s,
             u"1\n2\n3\n4\n5\n6\n7"_s);
    storeRun(*agent.id, 3, steps({{"Triggered", "done"}, {"Sent to Slack", "failed"}}), u"failed"_s);
    auto card = loadedCard();
    card->toggleExpanded(0);
    const RunListModel& runs = *card->runs();
    ASSERT_EQ(runs.rowCount(), 3);

    const QVariantList failedSteps = role(runs, 0, RunListModel::StepsRole).toList();
    EXPECT_TRUE(role(runs, 0, RunListModel::FailedRole).toBool());
    ASSERT_EQ(failedSteps.size(), 2);
    EXPECT_EQ(failedSteps[1].toMap()[u"state"_s].toInt(), RunListModel::Failed);
    EXPECT_EQ(failedSteps[1].toMap()[u"symbol"_s].toString(), u"xmark"_s);
    EXPECT_EQ(failedSteps[1].toMap()[u"detail"_s].toString(), u"Sent to Slack detail"_s);

    const QVariantList threeSteps = role(runs, 1, RunListModel::StepsRole).toList();
    ASSERT_EQ(threeSteps.size(), 3);
    EXPECT_EQ(threeSteps[1].toMap()[u"state"_s].toInt(), RunListModel::Skipped);
    EXPECT_EQ(threeSteps[1].toMap()[u"symbol"_s].toString(), u"minus"_s);
    EXPECT_TRUE(role(runs, 1, RunListModel::LongRole).toBool()) << "seven lines";

    const QVariantList placeholder = role(runs, 2, RunListModel::StepsRole).toList();
    ASSERT_EQ(placeholder.size(), 1) << "\"[]\" shows the one Ran step";
    EXPECT_EQ(placeholder[0].toMap()[u"name"_s].toString(), u"Ran"_s);
    EXPECT_EQ(placeholder[0].toMap()[u"symbol"_s].toString(), u"checkmark"_s);
    EXPECT_FALSE(role(runs, 2, RunListModel::FailedRole).toBool()) << "the status is compared exactly";

    EXPECT_EQ(role(runs, 1, RunListModel::ToggleTextRole).toString(), u"Show all"_s);
    card->toggleOpen(1);
    EXPECT_EQ(role(runs, 1, RunListModel::ToggleTextRole).toString(), u"Show less"_s);
    card->toggleOpen(1);
    EXPECT_FALSE(role(runs, 1, RunListModel::OpenRole).toBool());

    m_copied.clear();
    card->copyOutput(2);
    EXPECT_EQ(m_copied, QStringList{u"Copied text"_s}) << "only the output, no steps or header";
}

TEST(RunListModelRules, AnOutputIsLongPastSixLinesOrFiveHundredCharacters)
{
    const struct {
        const char* name;
        QString output;
        bool isLong;
    } cases[] = {
        {"six short lines", u"a\nb\nc\nd\ne\nf"_s, false},
        {"seven lines", u"a\nb\nc\nd\ne\nf\ng"_s, true},
        {"four lines among blank ones", u"a\n\n\nb\n\nc\n\n\n\nd\n"_s, false},
        {"500 characters", QString(500, u'x'), false},
        {"501 characters on one line", QString(501, u'x'), true},
        {"300 letters with accents, 600 code units", QString(u"e\u0301"_s).repeated(300), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunListModel::isLong(c.output), c.isLong);
    }
}

} // namespace
} // namespace tavrik
