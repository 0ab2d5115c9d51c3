// The agent editor's model without a display: the form's fields over the
// copy of the agent, the pickers' options, the destinations with real plugin
// folders and approvals, the Form/Markdown switch and Save's read-back.
#include "ui/agents/AgentEditorModel.h"

#include "agents/PluginFixture.h"
#include "agents/Plugins.h"
#include "common/Clock.h"
#include "connectors/ConnectorClient.h"
#include "platform/secrets/SecretStoreMemory.h"

#include <QDir>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

WorkflowRecord weeklyAgent()
{
    WorkflowRecord agent;
    agent.name = u"Weekly review"_s;
    agent.prompt = u"Summarise my week."_s;
    agent.schedule = WorkflowRecord::Schedule::weekly;
    agent.hour = 9;
    agent.weekday = 2;
    agent.createdAt = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    return agent;
}

QStringList titles(const QVariantList& options)
{
    QStringList shown;
    for (const QVariant& option : options)
        shown << option.toMap().value(u"title"_s).toString();
    return shown;
}

class AgentEditorModelTest : public PluginFixture {
protected:
    AgentEditorModel::Services services()
    {
        AgentEditorModel::Services services;
        services.appNames = [](const QString& id) -> std::optional<QString> {
            if (id == u"org.gnome.Calculator"_s)
                return u"Calculator"_s;
            return std::nullopt;
        };
        services.approvals = &m_approvals;
        services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        return services;
    }

    std::unique_ptr<AgentEditorModel> open(const WorkflowRecord& agent)
    {
        auto model = std::make_unique<AgentEditorModel>(services(), [this](std::optional<WorkflowRecord> outcome) {
            ++m_doneCalls;
            m_outcome = std::move(outcome);
        });
        model->edit(agent);
        return model;
    }

    int m_doneCalls = 0;
    std::optional<WorkflowRecord> m_outcome;
};

TEST_F(AgentEditorModelTest, EveryOpeningStartsInTheFormAndIsTitledByTheStoredId)
{
    WorkflowRecord stored = weeklyAgent();
    stored.id = 7;
    const auto model = open(weeklyAgent());
    EXPECT_EQ(model->title(), u"New agent"_s);

    model->setMarkdownMode(true);
    model->setMarkdown(u"no front matter"_s);
    model->setMarkdownMode(false);
    ASSERT_FALSE(model->error().isEmpty());

    model->edit(stored);
    EXPECT_EQ(model->title(), u"Edit agent"_s);
    EXPECT_FALSE(model->markdownMode());
    EXPECT_TRUE(model->markdown().isEmpty());
    EXPECT_TRUE(model->error().isEmpty());
}

TEST_F(AgentEditorModelTest, TriggerIsReadFromItsTextAndChoosingAKindChangesNothingElse)
{
    WorkflowRecord agent = weeklyAgent();
    agent.trigger = u"sometimes"_s;
    const auto model = open(agent);
    EXPECT_EQ(model->trigger(), AgentEditorModel::Trigger::Scheduled) << "unknown text reads as a schedule";
    model->setHour(17);
    EXPECT_EQ(model->agent()->trigger, u"sometimes"_s) << "kept until a kind is chosen";

    const struct {
        AgentEditorModel::Trigger kind;
        const char* stored;
    } table[] = {
        {AgentEditorModel::Trigger::AppOpened, "app_opened"},   {AgentEditorModel::Trigger::MeetingEnded, "meeting_ended"},
        {AgentEditorModel::Trigger::DayStarted, "day_started"}, {AgentEditorModel::Trigger::Watched, "watched"},
        {AgentEditorModel::Trigger::Scheduled, "schedule"},
    };
    model->setTriggerValue(u"org.gnome.Calculator"_s);
    for (const auto& row : table) {
        SCOPED_TRACE(row.stored);
        model->setTrigger(row.kind);
        EXPECT_EQ(model->trigger(), row.kind);
        EXPECT_EQ(model->agent()->trigger, QString::fromUtf8(row.stored));
        EXPECT_EQ(model->agent()->triggerValue, u"org.gnome.Calculator"_s) << "the app's id becomes the word and back";
        EXPECT_EQ(model->agent()->hour, 17);
    }
}

TEST_F(AgentEditorModelTest, TheWordIsStoredAsTypedAndTheAppButtonNamesTheApp)
{
    WorkflowRecord agent = weeklyAgent();
    agent.trigger = u"app_opened"_s;
    const auto model = open(agent);
    EXPECT_FALSE(model->hasTriggerValue());
    EXPECT_EQ(model->appButtonTitle(), u"Choose app…"_s);
    EXPECT_FALSE(model->canChooseApp()) << "no picker hook, no button";

    const struct {
        const char* typed;
        const char* title;
    } table[] = {
        {"", ""},
        {"org.gnome.Calculator", "Calculator"},
        {"com.example.gone", "com.example.gone"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.typed);
        model->setTriggerValue(QString::fromUtf8(row.typed));
        ASSERT_TRUE(model->agent()->triggerValue) << "an emptied field is an empty text, not none";
        EXPECT_EQ(*model->agent()->triggerValue, QString::fromUtf8(row.typed));
        EXPECT_EQ(model->appButtonTitle(), QString::fromUtf8(row.title));
    }

    model->chooseApp({});
    EXPECT_EQ(model->triggerValue(), u"com.example.gone"_s) << "a cancelled choice changes nothing";
}

TEST_F(AgentEditorModelTest, OptionsCarryTheirLabels)
{
    WorkflowRecord agent = weeklyAgent();
    const auto model = open(agent);
    EXPECT_EQ(titles(model->triggerOptions()),
              (QStringList{u"On a schedule"_s, u"When a meeting ends"_s, u"When my day starts"_s, u"When a word appears"_s,
                           u"When I open an app"_s}));
    EXPECT_EQ(titles(model->scheduleOptions()), (QStringList{u"Every hour"_s, u"Every day"_s, u"Every week"_s}));
    const QStringList hours = titles(model->hourOptions());
    EXPECT_EQ(hours.size(), 24);
    EXPECT_EQ(hours.front(), u"00:00"_s);
    EXPECT_EQ(hours.value(9), u"09:00"_s);
    EXPECT_EQ(hours.back(), u"23:00"_s);
    // Weekday 1 is Sunday, in the user's language.
    EXPECT_EQ(titles(model->weekdayOptions()),
              (QStringList{u"Sunday"_s, u"Monday"_s, u"Tuesday"_s, u"Wednesday"_s, u"Thursday"_s, u"Friday"_s, u"Saturday"_s}));
    EXPECT_EQ(model->weekdayOptions().value(1).toMap().value(u"value"_s).toInt(), 2);

    const struct {
        const char* trigger;
        const char* zero;
    } table[] = {{"meeting_ended", "The meeting"}, {"schedule", "Default"}, {"day_started", "Default"}, {"Meeting_Ended", "Default"}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.trigger);
        agent.trigger = QString::fromUtf8(row.trigger);
        model->edit(agent);
        EXPECT_EQ(titles(model->lookbackOptions()),
                  (QStringList{QString::fromUtf8(row.zero), u"Last hour"_s, u"Last 24 hours"_s, u"Last 7 days"_s, u"Last 30 days"_s}));
    }
}

TEST_F(AgentEditorModelTest, DestinationsNameWhatIsConnectedAndApproved)
{
    makeApproved(u"daily-report"_s, "#!/bin/sh\ncat\n", "name: Daily report\n");
    makePlugin(u"archive"_s, "#!/bin/sh\ncat\n", "name: Archive\n");
    makeApproved(u"changed"_s, "#!/bin/sh\ncat\n", "name: Changed\n");
    writeFile(pluginsFolder() + u"/changed/main.sh"_s, "#!/bin/sh\necho changed\n", true);
    ASSERT_TRUE(QDir().mkpath(pluginsFolder() + u"/broken"_s)); // no manifest: not offered

    SecretStoreMemory secrets;
    ManualClock clock;
    ConnectorClient({&secrets, &clock, {}, {}}).save({{u"webhookURL"_s, u"https://hooks.slack.com/services/T/B/x"_s}}, ConnectorKind::slack);

    const auto model = open(weeklyAgent());
    EXPECT_EQ(titles(model->destinationOptions()),
              (QStringList{u"Nowhere (stays on this computer)"_s, u"Slack"_s, u"Notion (not connected)"_s, u"Linear (not connected)"_s,
                           u"GitHub (not connected)"_s, u"HubSpot (not connected)"_s, u"Webhook (not connected)"_s,
                           u"Plugin: Archive (not approved)"_s, u"Plugin: Changed (not approved)"_s, u"Plugin: Daily report"_s}));
    EXPECT_EQ(model->destinationOptions().value(9).toMap().value(u"value"_s), u"plugin:daily-report"_s);

    const struct {
        const char* chosen;
        std::optional<QString> stored;
        bool note;
        const char* notice;
    } table[] = {
        {"plugin:daily-report", u"plugin:daily-report"_s, true, ""},
        {"plugin:gone", u"plugin:gone"_s, true, ""}, // removed since: still a plugin destination
        {"plugin:-x", u"plugin:-x"_s, false, ""},
        {"slack", u"slack"_s, false, "Posts to a channel through an incoming webhook."},
        {"webhook", u"webhook"_s, false, "Posts JSON to your Zapier, n8n or Make webhook, or any address you choose."},
        {"", std::nullopt, false, ""},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.chosen);
        model->setSendTo(QString::fromUtf8(row.chosen));
        EXPECT_EQ(model->agent()->sendTo, row.stored);
        EXPECT_EQ(!model->pluginNote().isEmpty(), row.note);
        EXPECT_EQ(model->outsideAppNotice(), QString::fromUtf8(row.notice));
    }
}

TEST_F(AgentEditorModelTest, MarkdownRendersAgainFromTheAgentAndFormTakesOnlyTextThatParses)
{
    const WorkflowRecord agent = weeklyAgent();
    const auto model = open(agent);

    // Form while already in form mode parses the empty text: refused.
    model->setMarkdownMode(false);
    EXPECT_EQ(model->error(), u"The file must start with front matter between two --- lines."_s);
    EXPECT_FALSE(model->markdownMode());
    EXPECT_EQ(*model->agent(), agent);

    model->setMarkdownMode(true);
    EXPECT_TRUE(model->markdownMode());
    EXPECT_TRUE(model->error().isEmpty()) << "each switch clears the message first";
    const QString rendered = model->markdown();
    EXPECT_TRUE(rendered.contains(u"schedule: weekly mon 09:00"_s));
    model->setMarkdown(u"edited"_s);
    model->setMarkdownMode(true);
    EXPECT_EQ(model->markdown(), rendered) << "Markdown again replaces the edits";

    QString unknownKey = rendered;
    unknownKey.replace(u"notify:"_s, u"colour: red\nnotify:"_s);
    model->setMarkdown(unknownKey);
    model->setMarkdownMode(false);
    EXPECT_EQ(model->error(), u"Unknown key “colour”."_s);
    EXPECT_TRUE(model->markdownMode());
    EXPECT_EQ(model->markdown(), unknownKey);
    EXPECT_EQ(*model->agent(), agent);

    QString daily = rendered;
    daily.replace(u"schedule: weekly mon 09:00"_s, u"schedule: daily 7:30"_s);
    model->setMarkdown(daily);
    model->setMarkdownMode(false);
    EXPECT_TRUE(model->error().isEmpty());
    EXPECT_FALSE(model->markdownMode());
    EXPECT_EQ(model->schedule(), AgentEditorModel::Schedule::Daily);
    EXPECT_EQ(model->hour(), 7);

    // Form edits made since the text was rendered are undone by parsing it again.
    model->setName(u"Renamed"_s);
    model->setMarkdownMode(false);
    EXPECT_EQ(model->name(), u"Weekly review"_s);
    EXPECT_EQ(m_doneCalls, 0);
}

TEST_F(AgentEditorModelTest, SaveHandsOverTheRecordReadBackFromItsOwnFile)
{
    WorkflowRecord agent = weeklyAgent();
    agent.id = 4;
    agent.name = u"  Weekly review\t"_s;
    agent.prompt = u"\n  Summarise my week.  \n"_s;
    agent.trigger = u"watched"_s;
    agent.triggerValue = u"invoice"_s;
    agent.lastRunAt = QDateTime(QDate(2026, 3, 9), QTime(9, 0), Qt::UTC);
    const auto model = open(agent);
    model->setLookbackHours(48);
    model->save();
    ASSERT_EQ(m_doneCalls, 1);
    ASSERT_TRUE(m_outcome);
    EXPECT_EQ(m_outcome->name, u"Weekly review"_s);
    EXPECT_EQ(m_outcome->prompt, u"Summarise my week."_s);
    EXPECT_EQ(m_outcome->lookbackHours, 48);
    EXPECT_EQ(m_outcome->id, 4) << "what the file does not carry comes from the agent";
    EXPECT_EQ(m_outcome->lastRunAt, agent.lastRunAt);
    EXPECT_FALSE(model->isOpen());
}

TEST_F(AgentEditorModelTest, SaveThatDoesNotReadBackShowsTheMessageAndKeepsTheSheet)
{
    WorkflowRecord agent = weeklyAgent();
    const struct {
        const char* trigger;
        std::optional<QString> word;
        bool markdown;
        const char* error;
    } table[] = {
        {"sometimes", std::nullopt, false, "Unknown trigger “sometimes”. Use schedule, meeting_ended, day_started, watched, app_opened."},
        {"watched", u""_s, false, "A watched-word agent needs watch: <word>."},
        {"app_opened", std::nullopt, true, "An app agent needs app: <bundle id>."},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.trigger);
        agent.trigger = QString::fromUtf8(row.trigger);
        agent.triggerValue = row.word;
        const auto model = open(agent);
        if (row.markdown) {
            model->setTrigger(AgentEditorModel::Trigger::Scheduled);
            model->setMarkdownMode(true);
            model->setMarkdown(model->markdown().replace(u"trigger: schedule"_s, u"trigger: app_opened"_s));
        }
        model->save();
        EXPECT_EQ(model->error(), QString::fromUtf8(row.error));
        EXPECT_TRUE(model->isOpen());
        EXPECT_EQ(m_doneCalls, 0);
    }

    const auto model = open(weeklyAgent());
    model->setMarkdownMode(true);
    model->setMarkdown(model->markdown().replace(u"Summarise my week."_s, u"Summarise my month."_s));
    model->setName(u"Changed in the form"_s);
    model->save();
    ASSERT_EQ(m_doneCalls, 1);
    EXPECT_EQ(m_outcome->prompt, u"Summarise my month."_s);
    EXPECT_EQ(m_outcome->name, u"Weekly review"_s) << "in Markdown mode the text is what is saved";
}

TEST_F(AgentEditorModelTest, CancelHandsOverNothing)
{
    const auto model = open(weeklyAgent());
    model->setName(u"Unsaved"_s);
    model->cancel();
    EXPECT_EQ(m_doneCalls, 1);
    EXPECT_FALSE(m_outcome);
    EXPECT_FALSE(model->isOpen());
    model->cancel();
    EXPECT_EQ(m_doneCalls, 1) << "a closed sheet reports once";
}

} // namespace
} // namespace tavrik
