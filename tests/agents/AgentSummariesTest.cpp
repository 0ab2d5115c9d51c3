// The one-line texts of an agent: schedule, trigger and destinations.
#include "AgentTestSupport.h"

#include "agents/AgentSummaries.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace agentsummary;
using Schedule = WorkflowRecord::Schedule;

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

WorkflowRecord scheduled(Schedule schedule, int hour, int weekday = 2)
{
    WorkflowRecord agent;
    agent.schedule = schedule;
    agent.hour = hour;
    agent.weekday = weekday;
    return agent;
}

TEST(AgentSummary, ScheduleTextClampsTheWeekdayButNotTheHour)
{
    struct Case {
        WorkflowRecord agent;
        QLocale locale;
        QString text;
    };
    const Case cases[] = {
        {scheduled(Schedule::hourly, 8), kEnglish, u"Every hour"_s},
        {scheduled(Schedule::daily, 8), kEnglish, u"Every day at 08:00"_s},
        {scheduled(Schedule::daily, 0), kEnglish, u"Every day at 00:00"_s},
        {scheduled(Schedule::daily, 24), kEnglish, u"Every day at 24:00"_s},
        {scheduled(Schedule::daily, -1), kEnglish, u"Every day at -1:00"_s},
        {scheduled(Schedule::weekly, 9, 2), kEnglish, u"Mondays at 09:00"_s},
        {scheduled(Schedule::weekly, 17, 1), kEnglish, u"Sundays at 17:00"_s},
        {scheduled(Schedule::weekly, 17, 7), kEnglish, u"Saturdays at 17:00"_s},
        {scheduled(Schedule::weekly, 17, 0), kEnglish, u"Sundays at 17:00"_s},
        {scheduled(Schedule::weekly, 17, -4), kEnglish, u"Sundays at 17:00"_s},
        {scheduled(Schedule::weekly, 17, 8), kEnglish, u"Saturdays at 17:00"_s},
        {scheduled(Schedule::weekly, 9, 6), QLocale(QLocale::German, QLocale::Germany), u"Freitags at 09:00"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(scheduleSummary(c.agent, c.locale), c.text);
    }
}

TEST(AgentSummary, TriggerTextNamesTheEventOrFallsBackOnTheSchedule)
{
    const AppNames installed = [](const QString& appID) -> std::optional<QString> {
        if (appID == u"org.gnome.Nautilus")
            return u"Files"_s;
        return std::nullopt;
    };
    auto agent = [](const QString& trigger, std::optional<QString> value = std::nullopt) {
        WorkflowRecord record = scheduled(Schedule::daily, 7);
        record.trigger = trigger;
        record.triggerValue = std::move(value);
        return record;
    };
    struct Case {
        WorkflowRecord agent;
        AppNames appNames;
        QString text;
    };
    const Case cases[] = {
        {agent(u"meeting_ended"_s), installed, u"When a meeting ends"_s},
        {agent(u"day_started"_s), installed, u"When my day starts"_s},
        {agent(u"watched"_s, u"Acme"_s), installed, u"When \u201CAcme\u201D appears"_s},
        {agent(u"watched"_s), installed, u"When \u201C\u201D appears"_s},
        {agent(u"app_opened"_s, u"org.gnome.Nautilus"_s), installed, u"When I open Files"_s},
        {agent(u"app_opened"_s, u"org.example.Gone"_s), installed, u"When I open org.example.Gone"_s},
        {agent(u"app_opened"_s, u""_s), installed, u"When I open "_s},
        {agent(u"app_opened"_s), installed, u"When I open "_s},
        {agent(u"app_opened"_s, u"org.gnome.Nautilus"_s), {}, u"When I open org.gnome.Nautilus"_s},
        {agent(u"schedule"_s), installed, u"Every day at 07:00"_s},
        {agent(u"Meeting_Ended"_s), installed, u"Every day at 07:00"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(triggerSummary(c.agent, c.appNames, kEnglish), c.text);
    }
}

TEST(AgentSummary, DeliveryTextListsTheDestinations)
{
    const PluginNames installed = [](const QString& slug) -> std::optional<QString> {
        if (slug == u"team-log")
            return u"Team log"_s;
        return std::nullopt;
    };
    struct Case {
        bool saveToNotes;
        std::optional<QString> sendTo;
        bool notify;
        PluginNames pluginName;
        QString text;
    };
    const Case cases[] = {
        {false, {}, false, installed, u""_s},
        {false, {}, true, installed, u" \u2192 notification"_s},
        {true, u"slack"_s, true, installed, u" \u2192 notes, Slack, notification"_s},
        {false, u"hubspot"_s, false, installed, u" \u2192 HubSpot"_s},
        {true, u"plugin:team-log"_s, false, installed, u" \u2192 notes, Team log"_s},
        {false, u"plugin:removed"_s, true, installed, u" \u2192 removed, notification"_s},
        {false, u"plugin:team-log"_s, false, {}, u" \u2192 team-log"_s},
        {false, u"plugin:-x"_s, true, installed, u" \u2192 notification"_s},
        {false, u"plugin:"_s, false, installed, u""_s},
        {true, u"Slack"_s, false, installed, u" \u2192 notes"_s},
        {true, u"teams"_s, false, installed, u" \u2192 notes"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        WorkflowRecord agent;
        agent.saveToNotes = c.saveToNotes;
        agent.sendTo = c.sendTo;
        agent.notify = c.notify;
        EXPECT_EQ(deliverySummary(agent, c.pluginName), c.text);
    }
}

} // namespace
} // namespace tavrik
