// What a run reads, over a real store: the window by trigger and look-back,
// a meeting's transcript and its cut, a watched word's captures and lines,
// an opened app's captures, and the schedule log with its facts or its time
// on screen.
#include "agents/AgentRunFixture.h"

#include "common/Text.h"
#include "insights/TimeReport.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

class RunContextTest : public test::AgentRunFixture {
protected:
    AgentRunContext contextOf(const WorkflowRecord& agent, const AgentEvent& event) { return runner().runContext(agent, event, at(0)); }
};

TEST_F(RunContextTest, TheWindowFollowsTheLookBackElseTheTrigger)
{
    using Schedule = WorkflowRecord::Schedule;
    struct Case {
        const char* trigger;
        Schedule schedule;
        int lookbackHours;
        AgentEvent event;
        qint64 hoursBack;
    };
    const Case cases[] = {
        {"schedule", Schedule::hourly, 0, AgentEvent::schedule(), 1},
        {"schedule", Schedule::daily, 0, AgentEvent::schedule(), 24},
        {"schedule", Schedule::weekly, 0, AgentEvent::dayStarted(), 168},
        {"meeting_ended", Schedule::weekly, 0, AgentEvent::meetingEnded(404), 168},
        {"no such trigger", Schedule::hourly, 0, AgentEvent::schedule(), 1},
        {"watched", Schedule::hourly, 0, AgentEvent::watched(u"x"_s), 720},
        {"watched", Schedule::hourly, 6, AgentEvent::schedule(), 6},
        {"day_started", Schedule::weekly, 0, AgentEvent::dayStarted(), 24},
        {"app_opened", Schedule::hourly, 0, AgentEvent::appOpened(u"kitty"_s, u"kitty"_s), 24},
        {"app_opened", Schedule::hourly, 2, AgentEvent::appOpened(u"kitty"_s, u"kitty"_s), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.trigger) + " " + std::to_string(c.lookbackHours));
        WorkflowRecord agent;
        agent.trigger = QString::fromUtf8(c.trigger);
        agent.schedule = c.schedule;
        agent.lookbackHours = c.lookbackHours;
        const AgentRunContext context = contextOf(agent, c.event);
        EXPECT_EQ(context.from, at(0).addSecs(-c.hoursBack * 3600));
        EXPECT_EQ(context.to, at(0));
        if (c.event.kind == AgentEvent::Kind::meetingEnded) {
            // A meeting that is gone leaves nothing to read and no period.
            EXPECT_TRUE(context.log.isEmpty());
            EXPECT_TRUE(context.period.isEmpty());
            EXPECT_TRUE(context.summary.isEmpty());
        } else {
            EXPECT_EQ(context.period, runner().periodText(context.from, context.to));
        }
    }
    EXPECT_EQ(runner().periodText(at(-90), at(0)), u"Mar 10, 2025, 10:30 AM – Mar 10, 2025, 12:00 PM"_s);
}

TEST_F(RunContextTest, AMeetingIsReadOverItsOwnWindowAndItsTranscriptIsCut)
{
    const std::int64_t meeting = insertMeeting(u"Standup"_s, at(-60), at(-30));
    QStringList speakers{u"you"_s, u"others-2"_s};
    for (int i = 0; i < 300; ++i)
        insertLine(meeting, at(-60).addSecs(i * 5), speakers[i % 2],
                   u"line "_s + QString::number(i).rightJustified(3, u'0') + u' ' + QString(50, u'x'));

    WorkflowRecord agent;
    agent.lookbackHours = 6; // the meeting's own window wins
    const AgentRunContext context = contextOf(agent, AgentEvent::meetingEnded(meeting));
    EXPECT_EQ(context.from, at(-60));
    EXPECT_EQ(context.to, at(-30));
    EXPECT_EQ(context.period, u"Mar 10, 2025, 11:00 AM – Mar 10, 2025, 11:30 AM"_s);
    EXPECT_EQ(context.summary, u"300 transcript lines"_s);
    const QString header = u"Meeting “Standup”, "_s + context.period + u'\n';
    ASSERT_TRUE(context.log.startsWith(header + u"[11:00 AM] You: line 000 xx"_s));
    EXPECT_TRUE(context.log.contains(u"\n[11:00 AM] Speaker 2: line 001 "_s));
    // The overview of the meeting's window follows: here only the meeting itself.
    const qsizetype onScreen = context.log.indexOf(u"\n\nOn screen during the meeting:\n"_s);
    ASSERT_GT(onScreen, 0);
    EXPECT_EQ(graphemeCount(QStringView(context.log).sliced(header.size(), onScreen - header.size())), 14000);
    EXPECT_TRUE(context.log.sliced(onScreen).endsWith(u": Standup — no summary\n"_s));

    // Still going, with a capture inside it and no line yet: ends now, shows the screen, counts 0.
    const std::int64_t live = insertMeeting(u"Design review"_s, at(-20));
    insert(captureAt(at(-10), u"Mockups"_s));
    const AgentRunContext going = contextOf(agent, AgentEvent::meetingEnded(live));
    EXPECT_EQ(going.to, at(0));
    EXPECT_EQ(going.summary, u"0 transcript lines"_s);
    EXPECT_TRUE(
        going.log.startsWith(u"Meeting “Design review”, "_s + going.period + u"\n\n\nOn screen during the meeting:\nfirefox: 1 moment, "_s))
        << going.log.toStdString();
}

TEST_F(RunContextTest, AWatchedWordReadsCapturesThenTranscriptLines)
{
    // Ids grow with time, as when recorded: the searches narrow by id.
    insert(captureAt(at(-32 * 24 * 60), u"quasar long ago"_s)); // outside the 30 days
    insert(captureAt(at(-50), u"quasar launch plan"_s, u"org.mozilla.firefox"_s, u"Plan"_s));
    insert(captureAt(at(-40), u"The quasar budget "_s + QString(800, u'b'), u"org.gnome.TextEditor"_s, u"Budget"_s));
    insert(captureAt(at(-30), u"quasar again"_s));
    insert(captureAt(at(-20), u"nothing here"_s));
    const std::int64_t meeting = insertMeeting(u"Sync"_s, at(-90), at(-80));
    insertLine(meeting, at(-89), u"you"_s, u"The quasar demo is Friday"_s);
    insertLine(meeting, at(-85), u"others"_s, u"Quasar needs a logo"_s);

    WorkflowRecord agent;
    agent.trigger = u"watched"_s;
    const AgentRunContext context = contextOf(agent, AgentEvent::watched(u"quasar"_s));
    EXPECT_EQ(context.summary, u"5 moments mention “quasar”"_s);
    const QStringList entries = context.log.split(u"\n\n"_s);
    ASSERT_EQ(entries.size(), 5) << context.log.toStdString();
    EXPECT_EQ(entries[0], u"Everything about “quasar”:\n[Mar 10, 2025, 11:30 AM] firefox — Window\nquasar again"_s);
    EXPECT_EQ(entries[1], u"[Mar 10, 2025, 11:20 AM] TextEditor — Budget\nThe quasar budget "_s + QString(482, u'b'));
    EXPECT_EQ(entries[2], u"[Mar 10, 2025, 11:10 AM] firefox — Plan\nquasar launch plan"_s);
    EXPECT_TRUE(entries[3].startsWith(u"[Mar 10, 2025, 10:35 AM] Meeting: "_s)) << entries[3].toStdString();
    EXPECT_TRUE(entries[3].contains(u"Quasar needs a logo"_s));
    EXPECT_TRUE(entries[4].contains(u"The quasar demo is Friday"_s));
    EXPECT_FALSE(context.log.contains(SearchHit::kMatchStart));
    EXPECT_FALSE(context.log.contains(SearchHit::kMatchEnd));

    // Nothing searchable in the term: no capture, and the run has nothing to work from.
    const AgentRunContext punctuation = contextOf(agent, AgentEvent::watched(u"?!"_s));
    EXPECT_EQ(punctuation.summary, u"0 moments mention “?!”"_s);
}

TEST_F(RunContextTest, AnOpenedAppReadsItsLatestCapturesInTheWindow)
{
    insert(captureAt(at(-25 * 60), u"too old"_s, u"org.gnome.TextEditor"_s, u"Old"_s));
    insert(captureAt(at(-50), u"first draft"_s, u"org.gnome.TextEditor"_s, u"Draft"_s));
    insert(captureAt(at(-45), u"elsewhere"_s));
    insert(captureAt(at(-40), QString(600, u'n'), u"org.gnome.TextEditor"_s, u"Notes"_s));

    WorkflowRecord agent;
    agent.trigger = u"app_opened"_s;
    const AgentRunContext context = contextOf(agent, AgentEvent::appOpened(u"org.gnome.TextEditor"_s, u"Text Editor"_s));
    EXPECT_EQ(context.summary, u"2 moments in Text Editor"_s);
    EXPECT_EQ(context.log,
              u"Earlier in Text Editor:\n[Mar 10, 2025, 11:20 AM] Notes\n"_s + QString(500, u'n')
                  + u"\n\n[Mar 10, 2025, 11:10 AM] Draft\nfirst draft"_s);
}

TEST_F(RunContextTest, AScheduleReadsTheOverviewAndItsFactsInPlaceOfTimeOnScreen)
{
    for (int minute = -100; minute < -40; ++minute)
        insert(captureAt(at(minute), u"Reading %1"_s.arg(minute)));
    const AgentRunContext context = contextOf(WorkflowRecord{}, AgentEvent::schedule());
    EXPECT_TRUE(context.log.startsWith(u"firefox: 60 moments, "_s)) << context.log.toStdString();
    EXPECT_TRUE(context.log.contains(u"\n\nFacts for Mar 9, 2025 – Mar 10, 2025"_s));
    EXPECT_TRUE(context.log.contains(u"\n- Time on screen: 1 h 00 min in all"_s));
    EXPECT_FALSE(context.log.contains(u"\n\nTime on screen: "_s));
    qsizetype moments = 0;
    for (const QString& line : context.log.split(u'\n'))
        moments += line.startsWith(u'[');
    EXPECT_GT(moments, 0);
    EXPECT_EQ(context.summary, QString::number(moments) + u" moments"_s);

    EXPECT_EQ(contextOf(WorkflowRecord{}, AgentEvent::dayStarted()).summary, context.summary);
    WorkflowRecord hourly;
    hourly.schedule = WorkflowRecord::Schedule::hourly;
    hourly.lookbackHours = 0;
    const AgentRunContext quiet = runner().runContext(hourly, AgentEvent::schedule(), at(120));
    EXPECT_EQ(quiet.summary, u"0 moments"_s);
}

TEST(RunContextTimeOnScreen, TenAppsWithTheReportsDurations)
{
    TimeReport report;
    const double seconds[] = {8100, 3600, 2700, 2000, 1000, 900, 600, 300, 120, 61, 59};
    for (int i = 0; i < 11; ++i)
        report.apps.append({u"app%1"_s.arg(i), u"App %1"_s.arg(i), seconds[i], 1});
    EXPECT_EQ(WorkflowRunner::timeOnScreen(report),
              u"Time on screen: App 0 2 h 15 min, App 1 1 h 00 min, App 2 45 min, App 3 33 min, "
              "App 4 16 min, App 5 15 min, App 6 10 min, App 7 5 min, App 8 2 min, App 9 1 min"_s);
    report.apps.resize(1);
    EXPECT_EQ(WorkflowRunner::timeOnScreen(report), u"Time on screen: App 0 2 h 15 min"_s);
    EXPECT_EQ(WorkflowRunner::timeOnScreen(TimeReport{}), QString());
}

} // namespace
} // namespace tavrik
