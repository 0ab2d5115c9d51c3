// Agent files: the parser's accepted and refused texts with their sentences,
// the rendered lines, and the round trip the editor relies on.
#include "AgentTestSupport.h"

#include "agents/AgentMarkdown.h"
#include "agents/AgentTemplates.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace agentmarkdown;

// Carries a value in every field a file clears or keeps, so a case shows both.
WorkflowRecord baseAgent()
{
    WorkflowRecord agent;
    agent.id = 7;
    agent.name = u"Base"_s;
    agent.prompt = u"Base prompt"_s;
    agent.schedule = WorkflowRecord::Schedule::weekly;
    agent.hour = 13;
    agent.weekday = 5;
    agent.enabled = false;
    agent.lastRunAt = QDateTime(QDate(2026, 3, 4), QTime(9, 0), QTimeZone::utc());
    agent.createdAt = QDateTime(QDate(2026, 1, 2), QTime(8, 0), QTimeZone::utc());
    agent.triggerValue = u"Acme"_s;
    agent.lookbackHours = 48;
    agent.saveToNotes = true;
    agent.notify = false;
    agent.sendTo = u"slack"_s;
    return agent;
}

// What any parse over baseAgent() starts from: the look-back, word and
// destination cleared.
WorkflowRecord clearedBase(const QString& prompt)
{
    WorkflowRecord agent = baseAgent();
    agent.prompt = prompt;
    agent.triggerValue.reset();
    agent.sendTo.reset();
    agent.lookbackHours = 0;
    return agent;
}

QString file(const QString& frontMatter, const QString& body = u"Do it."_s)
{
    return u"---\n"_s + frontMatter + u"\n---\n"_s + body;
}

const QString kFrontMatter = u"The file must start with front matter between two --- lines."_s;
const QString kSchedule = u"schedule must be hourly, daily 08:00 or weekly mon 09:00."_s;
const QString kWeekly = u"Weekly needs a day: weekly mon 09:00."_s;
const QString kTime = u"The time must look like 08:00."_s;
const QString kLookback = u"lookback must look like 12h or 7d."_s;
const QString kSendTo = u"send_to must be one of slack, notion, linear, github, hubspot, webhook, or plugin:<folder name>."_s;

TEST(AgentMarkdownParse, RefusesTextsWithTheirSentence)
{
    struct Case {
        QString text;
        QString sentence;
    };
    const Case cases[] = {
        {u" ---\nname: A\n---\nDo it."_s, kFrontMatter},
        {u"\n---\nname: A\n---\nDo it."_s, kFrontMatter},
        {u"---\nname: A\nDo it."_s, kFrontMatter},
        // The opening line's line feed never starts the closing line.
        {u"---\n---\nDo it."_s, kFrontMatter},
        {file(u"name A"_s), u"Line \u201Cname A\u201D needs key: value."_s},
        {file(u"trigger: meeting"_s),
         u"Unknown trigger \u201Cmeeting\u201D. Use schedule, meeting_ended, day_started, watched, app_opened."_s},
        {file(u"trigger: Meeting"_s),
         u"Unknown trigger \u201CMeeting\u201D. Use schedule, meeting_ended, day_started, watched, app_opened."_s},
        {file(u"schedule:"_s), kSchedule},
        {file(u"schedule: monthly 08:00"_s), kSchedule},
        {file(u"schedule: daily 24:00"_s), kTime},
        {file(u"schedule: daily -1:00"_s), kTime},
        {file(u"schedule: daily 8h"_s), kTime},
        {file(u"schedule: weekly"_s), kWeekly},
        {file(u"schedule: weekly mo 09:00"_s), kWeekly},
        {file(u"schedule: weekly mon 25"_s), kTime},
        {file(u"lookback: 0h"_s), kLookback},
        {file(u"lookback: 12"_s), kLookback},
        {file(u"lookback: h"_s), kLookback},
        {file(u"lookback:"_s), kLookback},
        {file(u"lookback: 1.5d"_s), kLookback},
        {file(u"lookback: -3h"_s), kLookback},
        {file(u"lookback: 12w"_s), kLookback},
        // Hours that do not fit the stored field.
        {file(u"lookback: 89478486d"_s), kLookback},
        {file(u"lookback: 3000000000h"_s), kLookback},
        {file(u"lookback: 99999999999999999999999d"_s), kLookback},
        {file(u"notify: maybe"_s), u"notify must be true or false."_s},
        {file(u"Save_To_Notes: 1"_s), u"save_to_notes must be true or false."_s},
        {file(u"enabled:"_s), u"enabled must be true or false."_s},
        {file(u"send_to: teams"_s), kSendTo},
        {file(u"send_to: plugin:-x"_s), kSendTo},
        {file(u"send_to: plugin:"_s), kSendTo},
        {file(u"send_to: plugin:a b"_s), kSendTo},
        {file(u"Colour: red"_s), u"Unknown key \u201Ccolour\u201D."_s},
        // The first error ends the parse.
        {file(u"notify: maybe\ncolour: red"_s), u"notify must be true or false."_s},
        {file(u"name: \t "_s), u"The agent needs a name."_s},
        {file(u"name: A"_s, u" \n\t\n"_s), u"Write what the agent should do under the front matter."_s},
        {file(u"name:"_s, u""_s), u"The agent needs a name."_s},
        // The base's word is cleared before the lines are read.
        {file(u"trigger: watched"_s), u"A watched-word agent needs watch: <word>."_s},
        {file(u"trigger: watched\nwatch:"_s), u"A watched-word agent needs watch: <word>."_s},
        {file(u"trigger: app_opened"_s), u"An app agent needs app: <bundle id>."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        try {
            (void)parse(c.text, baseAgent());
            ADD_FAILURE() << "accepted";
        } catch (const ParseError& error) {
            EXPECT_EQ(error.message(), c.sentence);
        }
    }
}

TEST(AgentMarkdownParse, ReadsEachKeyOnTopOfTheBase)
{
    using Schedule = WorkflowRecord::Schedule;
    struct Case {
        QString text;
        std::function<void(WorkflowRecord&)> expect; // applied to clearedBase("Do it.")
    };
    const Case cases[] = {
        {u"---\r\nname: Weekly review\r\n---\r\nDo it.\r\n"_s, [](auto& a) { a.name = u"Weekly review"_s; }},
        {u"---\n\n---\nDo it."_s, [](auto&) {}},
        {u"---\n# a comment\n\n   \n---\n\n  Do it.\n\n"_s, [](auto&) {}},
        {u"---\nname: A\n----\nDo it."_s,
         [](auto& a) {
             a.name = u"A"_s;
             a.prompt = u"-\nDo it."_s;
         }},
        {u"---\nname: A\n--- Do it."_s, [](auto& a) { a.name = u"A"_s; }},
        {file(u"\tName :  Weekly Review \t"_s), [](auto& a) { a.name = u"Weekly Review"_s; }},
        {file(u"name: Standup: team"_s), [](auto& a) { a.name = u"Standup: team"_s; }},
        {file(u"name: A\nname: B"_s), [](auto& a) { a.name = u"B"_s; }},
        {file(u"trigger: Meeting_Ended"_s), [](auto& a) { a.trigger = u"meeting_ended"_s; }},
        {file(u"schedule: weekly Tuesday 7"_s),
         [](auto& a) {
             a.schedule = Schedule::weekly;
             a.weekday = 3;
             a.hour = 7;
         }},
        {file(u"schedule: Weekly MON"_s),
         [](auto& a) {
             a.weekday = 2;
             a.hour = 9;
         }},
        {file(u"schedule: weekly sat 0:15"_s),
         [](auto& a) {
             a.weekday = 7;
             a.hour = 0;
         }},
        {file(u"schedule: daily 8:30"_s),
         [](auto& a) {
             a.schedule = Schedule::daily;
             a.hour = 8;
         }},
        {file(u"schedule: daily"_s),
         [](auto& a) {
             a.schedule = Schedule::daily;
             a.hour = 8;
         }},
        {file(u"schedule:   daily    :17:45:10"_s),
         [](auto& a) {
             a.schedule = Schedule::daily;
             a.hour = 17;
         }},
        {file(u"schedule: hourly at noon"_s), [](auto& a) { a.schedule = Schedule::hourly; }},
        // Read and checked for any trigger, though only schedule agents use it.
        {file(u"trigger: watched\nwatch:  Café \nschedule: daily 6"_s),
         [](auto& a) {
             a.trigger = u"watched"_s;
             a.triggerValue = u"Café"_s;
             a.schedule = Schedule::daily;
             a.hour = 6;
         }},
        {file(u"trigger: app_opened\napp: org.gnome.Nautilus"_s),
         [](auto& a) {
             a.trigger = u"app_opened"_s;
             a.triggerValue = u"org.gnome.Nautilus"_s;
         }},
        {file(u"lookback: 48h"_s), [](auto& a) { a.lookbackHours = 48; }},
        {file(u"lookback: 7D"_s), [](auto& a) { a.lookbackHours = 168; }},
        {file(u"lookback: 89478485d"_s), [](auto& a) { a.lookbackHours = 89478485 * 24; }},
        {file(u"lookback: 1h\nlookback: 2d"_s), [](auto& a) { a.lookbackHours = 48; }},
        {file(u"save_to_notes: No\nnotify: ON\nenabled: yes"_s),
         [](auto& a) {
             a.saveToNotes = false;
             a.notify = true;
             a.enabled = true;
         }},
        {file(u"send_to: Plugin:Daily_Report"_s), [](auto& a) { a.sendTo = u"plugin:daily_report"_s; }},
        {file(u"send_to: GitHub"_s), [](auto& a) { a.sendTo = u"github"_s; }},
        {file(u"send_to: slack\nsend_to: None"_s), [](auto&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        WorkflowRecord expected = clearedBase(u"Do it."_s);
        c.expect(expected);
        try {
            EXPECT_EQ(parse(c.text, baseAgent()), expected);
        } catch (const ParseError& error) {
            ADD_FAILURE() << error.message().toStdString();
        }
    }
}

TEST(AgentMarkdownParse, ReadsTheHourFromTheFirstPieceOfATime)
{
    const std::pair<QString, std::optional<int>> cases[] = {
        {u"8"_s, 8},
        {u"8:30"_s, 8},
        {u"08:45"_s, 8},
        {u"::23:"_s, 23},
        {u"0"_s, 0},
        {u"24"_s, std::nullopt},
        {u"-1:00"_s, std::nullopt},
        {u"+5"_s, std::nullopt},
        {u"8h"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u":"_s, std::nullopt},
        {u"99999999999"_s, std::nullopt},
    };
    for (const auto& [text, hour] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(parseHour(text), hour);
    }
}

TEST(AgentMarkdownRender, WritesTheFileLinesInOrder)
{
    WorkflowRecord agent = baseAgent();
    agent.trigger = u"schedule"_s;
    agent.lookbackHours = 36;
    agent.prompt = u"\n  Sum up the week.\nThen plan.  \n"_s;
    EXPECT_EQ(render(agent),
              u"---\nname: Base\ntrigger: schedule\nschedule: weekly thu 13:00\nwatch: Acme\nlookback: 36h\nsave_to_notes: true\n"
              "notify: false\nsend_to: slack\nenabled: false\n---\n\nSum up the week.\nThen plan.\n"_s);
}

TEST(AgentMarkdownRender, WritesOnlyTheLinesTheAgentNeeds)
{
    using Schedule = WorkflowRecord::Schedule;
    struct Case {
        const char* what;
        std::function<void(WorkflowRecord&)> change; // on baseAgent()
        QStringList present;
        QStringList absent;
    };
    const Case cases[] = {
        {"daily hour padded",
         [](auto& a) {
             a.schedule = Schedule::daily;
             a.hour = 8;
         },
         {u"schedule: daily 08:00"_s},
         {}},
        {"hourly", [](auto& a) { a.schedule = Schedule::hourly; }, {u"schedule: hourly"_s}, {}},
        {"weekday below the week", [](auto& a) { a.weekday = 0; }, {u"schedule: weekly sun 13:00"_s}, {}},
        {"weekday above the week", [](auto& a) { a.weekday = 9; }, {u"schedule: weekly sat 13:00"_s}, {}},
        {"unknown trigger kept and scheduled",
         [](auto& a) { a.trigger = u"cron"_s; },
         {u"trigger: cron"_s, u"schedule: weekly thu 13:00"_s, u"watch: Acme"_s},
         {}},
        {"meeting agent has no schedule", [](auto& a) { a.trigger = u"meeting_ended"_s; }, {u"trigger: meeting_ended"_s}, {u"schedule:"_s}},
        {"app agent", [](auto& a) { a.trigger = u"app_opened"_s; }, {u"app: Acme"_s}, {u"watch:"_s, u"schedule:"_s}},
        {"empty word", [](auto& a) { a.triggerValue = u""_s; }, {}, {u"watch:"_s, u"app:"_s}},
        {"days", [](auto& a) { a.lookbackHours = 48; }, {u"lookback: 2d"_s}, {}},
        {"no look-back, no destination",
         [](auto& a) {
             a.lookbackHours = 0;
             a.sendTo.reset();
         },
         {},
         {u"lookback:"_s, u"send_to:"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkflowRecord agent = baseAgent();
        c.change(agent);
        const QStringList lines = render(agent).split(u'\n');
        for (const QString& line : c.present)
            EXPECT_TRUE(lines.contains(line)) << line.toStdString();
        for (const QString& start : c.absent) {
            for (const QString& line : lines)
                EXPECT_FALSE(line.startsWith(start)) << line.toStdString();
        }
    }
}

TEST(AgentMarkdownRoundTrip, ParsingTheRenderedFileGivesTheAgentBack)
{
    using Schedule = WorkflowRecord::Schedule;
    QList<WorkflowRecord> agents = agentTemplates();
    const QString triggers[] = {u"schedule"_s, u"meeting_ended"_s, u"day_started"_s, u"watched"_s, u"app_opened"_s};
    const std::optional<QString> destinations[] = {std::nullopt, u"webhook"_s, u"plugin:team-log_2"_s};
    int variant = 0;
    for (const QString& trigger : triggers) {
        for (const Schedule schedule : {Schedule::hourly, Schedule::daily, Schedule::weekly}) {
            WorkflowRecord agent = baseAgent();
            agent.name = u"Agent #%1: “quoted” – ünïcode"_s.arg(variant);
            agent.prompt = u"Line one.\n\n---\nname: not a key\n  indented line"_s;
            agent.trigger = trigger;
            agent.schedule = schedule;
            agent.hour = variant % 24;
            agent.weekday = variant % 7 + 1;
            agent.triggerValue = trigger == u"app_opened" ? std::optional(u"org.gnome.Nautilus"_s)
                : trigger == u"watched"                   ? std::optional(u"Café au lait"_s)
                : variant % 2                             ? std::optional(u"leftover"_s)
                                                          : std::nullopt;
            agent.lookbackHours = variant * 7;
            agent.sendTo = destinations[variant % 3];
            agent.enabled = variant % 2;
            agent.notify = variant % 3 != 0;
            agent.saveToNotes = variant % 4 == 0;
            agents << agent;
            ++variant;
        }
    }
    for (const WorkflowRecord& agent : agents) {
        SCOPED_TRACE(agent.name.toStdString());
        try {
            EXPECT_EQ(parse(render(agent), agent), agent);
        } catch (const ParseError& error) {
            ADD_FAILURE() << error.message().toStdString();
        }
    }
}

} // namespace
} // namespace tavrik
