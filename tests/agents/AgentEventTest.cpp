// Which events fire which agents: kinds, words and apps, the hour of
// cool-down and the once-a-day start, in the user's time zone.
#include "AgentTestSupport.h"

#include "agents/AgentEvent.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

// 08:30 in Istanbul (UTC+3): a run at 23:30 UTC the evening before fell on
// this same local day.
const QDateTime kNow(QDate(2026, 3, 5), QTime(5, 30), QTimeZone::utc());
const QTimeZone kIstanbul("Europe/Istanbul");

WorkflowRecord agentOn(const QString& trigger, std::optional<QString> value = std::nullopt)
{
    WorkflowRecord agent;
    agent.name = u"Agent"_s;
    agent.trigger = trigger;
    agent.triggerValue = std::move(value);
    agent.schedule = WorkflowRecord::Schedule::daily;
    agent.hour = 8;
    return agent;
}

WorkflowRecord ranMinutesAgo(WorkflowRecord agent, int minutes)
{
    agent.lastRunAt = kNow.addSecs(-60 * minutes);
    return agent;
}

TEST(AgentMatches, FiresOnlyTheAgentsAnEventIsFor)
{
    ASSERT_TRUE(kIstanbul.isValid());
    const AgentEvent firefox = AgentEvent::appOpened(u"org.mozilla.firefox"_s, u"Firefox"_s);
    WorkflowRecord disabled = agentOn(u"meeting_ended"_s);
    disabled.enabled = false;
    WorkflowRecord ranYesterdayUTC = agentOn(u"day_started"_s);
    ranYesterdayUTC.lastRunAt = QDateTime(QDate(2026, 3, 4), QTime(23, 30), QTimeZone::utc());
    WorkflowRecord ranLocalYesterday = agentOn(u"day_started"_s);
    ranLocalYesterday.lastRunAt = QDateTime(QDate(2026, 3, 4), QTime(20, 59), QTimeZone::utc());

    struct Case {
        const char* what;
        WorkflowRecord agent;
        AgentEvent event;
        bool fires;
    };
    const Case cases[] = {
        {"word with spaces, unaccented", agentOn(u"watched"_s, u" Café\t"_s), AgentEvent::watched(u"cafe"_s), true},
        {"word in capitals", agentOn(u"watched"_s, u" Café "_s), AgentEvent::watched(u"CAFÉ"_s), true},
        {"word decomposed", agentOn(u"watched"_s, u"Café"_s), AgentEvent::watched(u"Cafe\u0301"_s), true},
        {"longer word", agentOn(u"watched"_s, u" Café "_s), AgentEvent::watched(u"cafes"_s), false},
        {"blank word", agentOn(u"watched"_s, u"  "_s), AgentEvent::watched(u""_s), false},
        {"no word", agentOn(u"watched"_s), AgentEvent::watched(u"cafe"_s), false},
        {"word 59 minutes after", ranMinutesAgo(agentOn(u"watched"_s, u"cafe"_s), 59), AgentEvent::watched(u"cafe"_s), false},
        {"word 60 minutes after", ranMinutesAgo(agentOn(u"watched"_s, u"cafe"_s), 60), AgentEvent::watched(u"cafe"_s), true},
        {"app exact", agentOn(u"app_opened"_s, u"org.mozilla.firefox"_s), firefox, true},
        {"app in other case", agentOn(u"app_opened"_s, u"org.mozilla.Firefox"_s), firefox, false},
        {"app by its name", agentOn(u"app_opened"_s, u"Firefox"_s), firefox, false},
        {"no app", agentOn(u"app_opened"_s), firefox, false},
        {"app 59 minutes after", ranMinutesAgo(agentOn(u"app_opened"_s, u"org.mozilla.firefox"_s), 59), firefox, false},
        {"app 60 minutes after", ranMinutesAgo(agentOn(u"app_opened"_s, u"org.mozilla.firefox"_s), 60), firefox, true},
        {"meeting a minute after the last", ranMinutesAgo(agentOn(u"meeting_ended"_s), 1), AgentEvent::meetingEnded(4), true},
        {"disabled meeting agent", disabled, AgentEvent::meetingEnded(4), false},
        {"day start, never ran", agentOn(u"day_started"_s), AgentEvent::dayStarted(), true},
        {"day start, ran earlier today", ranMinutesAgo(agentOn(u"day_started"_s), 30), AgentEvent::dayStarted(), false},
        {"day start, ran today in local time", ranYesterdayUTC, AgentEvent::dayStarted(), false},
        {"day start, ran yesterday in local time", ranLocalYesterday, AgentEvent::dayStarted(), true},
        {"schedule, due", agentOn(u"schedule"_s), AgentEvent::schedule(), true},
        {"schedule, ran today", ranMinutesAgo(agentOn(u"schedule"_s), 5), AgentEvent::schedule(), false},
        {"unknown trigger counts as schedule", agentOn(u"cron"_s), AgentEvent::schedule(), true},
        {"unknown trigger, meeting event", agentOn(u"cron"_s), AgentEvent::meetingEnded(4), false},
        {"raw value in other case", agentOn(u"Meeting_Ended"_s), AgentEvent::meetingEnded(4), false},
        {"word agent, app event", agentOn(u"watched"_s, u"org.mozilla.firefox"_s), firefox, false},
        {"day-start agent, schedule event", agentOn(u"day_started"_s), AgentEvent::schedule(), false},
        {"meeting agent, day start", agentOn(u"meeting_ended"_s), AgentEvent::dayStarted(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(matches(c.agent, c.event, kNow, kIstanbul), c.fires);
    }
}

} // namespace
} // namespace tavrik
