#include "agents/AgentTemplates.h"

#include "common/Clock.h"

namespace tavrik {

namespace {

using Schedule = WorkflowRecord::Schedule;

struct TemplateRow {
    const char* name;
    const char* trigger;
    const char* triggerValue; // nullptr: none
    Schedule schedule;
    int hour;
    int weekday;
    int lookbackHours;
    bool saveToNotes;
    const char* sendTo; // nullptr: none
    const char* prompt;
};

constexpr int kMonday = 2;
constexpr int kFriday = 6;
constexpr int kWeek = 168;

// The instructions reach the model unchanged: edit them as behaviour, not copy.
const TemplateRow kRows[] = {
    {"Meeting notes", "meeting_ended", nullptr, Schedule::daily, 8, kMonday, 0, true, nullptr,
     "When a meeting ends, write:\n"
     "- a 3-bullet summary\n"
     "- action items per person, with the owner's name if it was said\n"
     "- decisions and next steps"},
    {"Morning briefing", "schedule", nullptr, Schedule::daily, 8, kMonday, 0, false, nullptr,
     "Summarize what I worked on and what was left open, so I can pick up where I stopped. Group by project or app. Finish with "
     "three suggested next steps."},
    {"Daily standup", "day_started", nullptr, Schedule::daily, 8, kMonday, 24, true, nullptr,
     "Write my standup: what I did yesterday, what I will do today, and anything that blocked me. Short bullets, no filler."},
    {"Follow-up email", "meeting_ended", nullptr, Schedule::daily, 8, kMonday, 0, true, nullptr,
     "Draft a short, friendly follow-up email to the people in this meeting: thank them, restate the decisions, list who does what "
     "by when. Plain text, ready to paste."},
    {"Time tracker", "schedule", nullptr, Schedule::daily, 18, kMonday, 0, true, nullptr,
     "Turn the time on screen into a timesheet: one line per project or client with hours and minutes, then a total. Use the app "
     "minutes and window titles; do not invent projects."},
    {"Contact dossier", "watched", "Acme", Schedule::daily, 8, kMonday, 720, true, nullptr,
     "Build a dossier on this person or company from everything I saw: who they are, when and where they came up, what was "
     "discussed, open questions and the next step."},
    {"SOP generator", "schedule", nullptr, Schedule::weekly, 17, kFriday, kWeek, true, nullptr,
     "Find a task I did more than once in this period and write it as a step-by-step how-to someone else could follow: the goal, "
     "the steps, the tools, the pitfalls."},
    {"Write like me", "schedule", nullptr, Schedule::weekly, 10, kMonday, kWeek, true, nullptr,
     "Describe how I write, from the messages, e-mails and documents I typed: tone, length, greetings and sign-offs, words I use "
     "and avoid. Finish with a short style guide an assistant could follow to write as me."},
    {"Deal spotter", "meeting_ended", nullptr, Schedule::daily, 8, kMonday, 0, true, "hubspot",
     "From this meeting, pull out anything that looks like a deal: the company, the people and their roles, their needs, budget "
     "and timing if mentioned, the stage, and the next step. If it was not a sales conversation, say so in one line."},
    {"Ticket progress", "schedule", nullptr, Schedule::daily, 17, kMonday, 24, false, "linear",
     "For every issue identifier (like ENG-412) I worked on, write one line \"ENG-412: what changed and its status\". Only issues "
     "that really appear in the log."},
    {"Weekly review", "schedule", nullptr, Schedule::weekly, 9, kMonday, kWeek, true, nullptr,
     "Write a weekly review: main themes, what got done, what kept coming back, and one thing to change next week."},
    {"Weekly update for stakeholders", "schedule", nullptr, Schedule::weekly, 16, kFriday, kWeek, true, nullptr,
     "Write this week's update for stakeholders, in short plain bullets under these headings: Progress (per project, with the "
     "hours from the facts), Decisions (from the meetings), Promises (who, what, done or open), Risks and blockers, Next week. "
     "Use only the facts and moments given; never invent numbers, names or dates; leave a heading out when there is nothing for "
     "it."},
};

QList<WorkflowRecord> buildTemplates()
{
    const QDateTime builtAt = Clock::system().now();
    QList<WorkflowRecord> templates;
    for (const TemplateRow& row : kRows) {
        WorkflowRecord agent;
        agent.name = QString::fromUtf8(row.name);
        agent.prompt = QString::fromUtf8(row.prompt);
        agent.schedule = row.schedule;
        agent.hour = row.hour;
        agent.weekday = row.weekday;
        agent.enabled = true;
        agent.notify = true;
        agent.createdAt = builtAt;
        agent.trigger = QString::fromUtf8(row.trigger);
        if (row.triggerValue)
            agent.triggerValue = QString::fromUtf8(row.triggerValue);
        agent.lookbackHours = row.lookbackHours;
        agent.saveToNotes = row.saveToNotes;
        if (row.sendTo)
            agent.sendTo = QString::fromUtf8(row.sendTo);
        templates << agent;
    }
    return templates;
}

} // namespace

const QList<WorkflowRecord>& agentTemplates()
{
    static const QList<WorkflowRecord> templates = buildTemplates();
    return templates;
}

} // namespace tavrik
