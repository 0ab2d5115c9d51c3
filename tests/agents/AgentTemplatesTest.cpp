// The built-in agents: their order and settings, the instruction texts the
// model receives unchanged, and their agent files.
#include "AgentTestSupport.h"

#include "agents/AgentMarkdown.h"
#include "agents/AgentTemplates.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(AgentTemplates, AreTheTwelveAgentsInMenuOrder)
{
    struct Row {
        QString name;
        QString trigger;
        std::optional<QString> value;
        QString schedule; // as the agent file writes it
        int lookbackHours;
        bool saveToNotes;
        std::optional<QString> sendTo;
    };
    const Row rows[] = {
        {u"Meeting notes"_s, u"meeting_ended"_s, {}, u"daily 08:00"_s, 0, true, {}},
        {u"Morning briefing"_s, u"schedule"_s, {}, u"daily 08:00"_s, 0, false, {}},
        {u"Daily standup"_s, u"day_started"_s, {}, u"daily 08:00"_s, 24, true, {}},
        {u"Follow-up email"_s, u"meeting_ended"_s, {}, u"daily 08:00"_s, 0, true, {}},
        {u"Time tracker"_s, u"schedule"_s, {}, u"daily 18:00"_s, 0, true, {}},
        {u"Contact dossier"_s, u"watched"_s, u"Acme"_s, u"daily 08:00"_s, 720, true, {}},
        {u"SOP generator"_s, u"schedule"_s, {}, u"weekly fri 17:00"_s, 168, true, {}},
        {u"Write like me"_s, u"schedule"_s, {}, u"weekly mon 10:00"_s, 168, true, {}},
        {u"Deal spotter"_s, u"meeting_ended"_s, {}, u"daily 08:00"_s, 0, true, u"hubspot"_s},
        {u"Ticket progress"_s, u"schedule"_s, {}, u"daily 17:00"_s, 24, false, u"linear"_s},
        {u"Weekly review"_s, u"schedule"_s, {}, u"weekly mon 09:00"_s, 168, true, {}},
        {u"Weekly update for stakeholders"_s, u"schedule"_s, {}, u"weekly fri 16:00"_s, 168, true, {}},
    };
    const QList<WorkflowRecord>& templates = agentTemplates();
    ASSERT_EQ(templates.size(), std::size(rows));
    EXPECT_EQ(&agentTemplates(), &templates);
    for (qsizetype i = 0; i < templates.size(); ++i) {
        const WorkflowRecord& agent = templates[i];
        const Row& row = rows[i];
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_EQ(agent.name, row.name);
        EXPECT_EQ(agent.trigger, row.trigger);
        EXPECT_EQ(agent.triggerValue, row.value);
        WorkflowRecord asSchedule = agent;
        asSchedule.trigger = u"schedule"_s;
        EXPECT_TRUE(agentmarkdown::render(asSchedule).contains(u"\nschedule: "_s + row.schedule + u'\n'));
        if (agent.schedule != WorkflowRecord::Schedule::weekly) {
            EXPECT_EQ(agent.weekday, 2);
        }
        EXPECT_EQ(agent.lookbackHours, row.lookbackHours);
        EXPECT_EQ(agent.saveToNotes, row.saveToNotes);
        EXPECT_EQ(agent.sendTo, row.sendTo);
        EXPECT_TRUE(agent.enabled);
        EXPECT_TRUE(agent.notify);
        EXPECT_FALSE(agent.id);
        EXPECT_FALSE(agent.lastRunAt);
        EXPECT_TRUE(agent.createdAt.isValid());
        EXPECT_EQ(agent.createdAt, templates.front().createdAt);
        EXPECT_FALSE(agent.prompt.trimmed().isEmpty());
        // Each survives its own file, so the editor opens every template.
        EXPECT_EQ(agentmarkdown::parse(agentmarkdown::render(agent), agent), agent);
    }
}

TEST(AgentTemplates, InstructionsKeepTheirExactCharacters)
{
    const QList<WorkflowRecord>& templates = agentTemplates();
    EXPECT_EQ(templates[0].prompt,
              u"When a meeting ends, write:\n- a 3-bullet summary\n- action items per person, with the owner's name if it was said\n"
              "- decisions and next steps"_s);
    EXPECT_EQ(
        templates[9].prompt,
        u"For every issue identifier (like ENG-412) I worked on, write one line \"ENG-412: what changed and its status\". Only issues "
        "that really appear in the log."_s);
}

TEST(AgentTemplates, RenderAsAgentFiles)
{
    const QList<WorkflowRecord>& templates = agentTemplates();
    const QStringList dossier = agentmarkdown::render(templates[5]).split(u'\n');
    for (const QString& line : {u"trigger: watched"_s, u"watch: Acme"_s, u"lookback: 30d"_s})
        EXPECT_TRUE(dossier.contains(line)) << line.toStdString();
    EXPECT_TRUE(std::none_of(dossier.begin(), dossier.end(), [](const QString& line) { return line.startsWith(u"schedule:"); }));

    EXPECT_TRUE(agentmarkdown::render(templates[8]).split(u'\n').contains(u"send_to: hubspot"_s));
    EXPECT_TRUE(agentmarkdown::render(templates[9]).split(u'\n').contains(u"send_to: linear"_s));
}

} // namespace
} // namespace tavrik
