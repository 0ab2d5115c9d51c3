#include "DatabaseFixture.h"
#include "EventCapture.h"
#include "database/MeetingStore.h"
#include "database/WorkflowStore.h"

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

class WorkflowsTest : public test::DatabaseFixture {
protected:
    std::int64_t agent(const QString& name, const QDateTime& createdAt = at(0))
    {
        WorkflowRecord record;
        record.name = name;
        record.prompt = u"Summarise"_s;
        record.createdAt = createdAt;
        return *db().workflows().saveWorkflow(record).id;
    }
    WorkflowRun run(std::int64_t agentID, const QDateTime& ranAt, const QString& output = u"done"_s)
    {
        WorkflowRun r;
        r.workflowID = agentID;
        r.ranAt = ranAt;
        r.periodStart = ranAt.addSecs(-3600);
        r.periodEnd = ranAt;
        r.output = output;
        r.trigger = u"schedule"_s;
        r.status = u"done"_s;
        return r;
    }
    int runCount(std::int64_t agentID) { return int(*scalar("SELECT COUNT(*) FROM workflowRun WHERE workflowID = ?", agentID)); }
};

TEST_F(WorkflowsTest, SaveInsertsUpdatesAndInsertsWithAGivenId)
{
    WorkflowRecord record;
    record.name = u"Daily"_s;
    record.prompt = u"p"_s;
    record.createdAt = at(0);
    record = db().workflows().saveWorkflow(record);
    ASSERT_TRUE(record.id);
    record.prompt = u"changed"_s;
    EXPECT_EQ(db().workflows().saveWorkflow(record).id, record.id);
    EXPECT_EQ(db().workflows().workflow(*record.id)->prompt, u"changed"_s);
    EXPECT_EQ(db().workflows().workflows().size(), 1);

    WorkflowRecord fixed = record;
    fixed.id = 500;
    fixed.createdAt = at(-10);
    EXPECT_EQ(db().workflows().saveWorkflow(fixed).id, 500);
    EXPECT_EQ(db().workflows().workflows().front().id, 500) << "oldest first";
    EXPECT_FALSE(db().workflows().workflow(501));
}

TEST_F(WorkflowsTest, RunLogKeepsThirtyNewestPerAgent)
{
    const std::int64_t a = agent(u"A"_s);
    const std::int64_t b = agent(u"B"_s);
    db().workflows().recordWorkflowRun(run(b, at(0)));
    // Stored newest first, so the earliest ranAt has the highest id.
    for (int i = 30; i >= 1; --i)
        db().workflows().recordWorkflowRun(run(a, at(i)));
    EXPECT_EQ(runCount(a), 30);
    db().workflows().recordWorkflowRun(run(a, at(100)));
    EXPECT_EQ(runCount(a), 30);
    EXPECT_FALSE(scalar("SELECT 1 FROM workflowRun WHERE workflowID = ? AND ranAt = ?", a, at(1)));
    EXPECT_EQ(runCount(b), 1);

    // Older than the 30 kept: inserted, trimmed away again, still stamps lastRunAt.
    db().workflows().recordWorkflowRun(run(a, at(-500)));
    EXPECT_EQ(runCount(a), 30);
    EXPECT_EQ(db().workflows().workflow(a)->lastRunAt, at(-500));

    EXPECT_EQ(db().workflows().workflowRuns(a, 5).size(), 5);
    EXPECT_EQ(db().workflows().workflowRuns(a, 5).front().ranAt, at(100));
}

TEST_F(WorkflowsTest, AgentEventGoesOutAfterTheCommitOnlyWithAListener)
{
    const std::int64_t a = agent(u"A"_s);
    db().workflows().recordWorkflowRun(run(a, at(1))); // nobody listens

    test::EventCapture events({EventBus::Kind::agent});
    std::optional<int> runsSeenBySubscriber;
    events.onFrame = [&](const test::EventCapture::Event&) {
        runsSeenBySubscriber = int(db().workflows().workflowRuns(a, 100).size());
        // The writer is free again: a subscriber may write.
        db().meetings().renameMeeting(1, u"x"_s);
    };
    QString longOutput;
    for (int i = 0; i < 4100; ++i)
        longOutput += u"\U0001F44D\U0001F3FD"_s; // one character, four UTF-16 units
    db().workflows().recordWorkflowRun(run(a, at(2), longOutput));

    ASSERT_EQ(events.events().size(), 1u);
    const nlohmann::json& payload = events.events()[0].payload;
    EXPECT_EQ(payload.size(), 6u);
    EXPECT_EQ(payload.at("runID"), db().workflows().workflowRuns(a, 1).front().id.value());
    EXPECT_EQ(payload.at("agentID"), a);
    EXPECT_EQ(payload.at("at"), "2025-03-10T12:02:00Z");
    EXPECT_EQ(payload.at("trigger"), "schedule");
    EXPECT_EQ(payload.at("status"), "done");
    EXPECT_EQ(QString::fromStdString(payload.at("output").get<std::string>()), longOutput.left(4000 * 4));
    EXPECT_EQ(runsSeenBySubscriber, 2) << "the subscriber finds the committed run";
}

TEST_F(WorkflowsTest, RolledBackRunIsNeverAnnounced)
{
    const std::int64_t a = agent(u"A"_s);
    test::EventCapture events({EventBus::Kind::agent});
    // Stamping the agent fails after the run was inserted.
    db().write([](Connection& writer) {
        writer.executeScript("CREATE TRIGGER no_stamp BEFORE UPDATE OF lastRunAt ON workflow "
                             "BEGIN SELECT RAISE(ABORT, 'stamp refused'); END;");
    });
    EXPECT_THROW(db().workflows().recordWorkflowRun(run(a, at(1))), DatabaseError);
    EXPECT_EQ(runCount(a), 0);
    EXPECT_THROW(db().workflows().recordWorkflowRun(run(a + 77, at(1))), DatabaseError) << "no such agent";
    EXPECT_TRUE(events.frames().empty());
}

TEST_F(WorkflowsTest, RunListsAndDeletion)
{
    const std::int64_t a = agent(u"A"_s);
    const std::int64_t b = agent(u"B"_s);
    db().workflows().recordWorkflowRun(run(a, at(5)));
    db().workflows().recordWorkflowRun(run(a, at(1))); // stored last, older time
    db().workflows().recordWorkflowRun(run(b, at(3)));

    const QList<WorkflowRun> latest = db().workflows().latestWorkflowRuns();
    ASSERT_EQ(latest.size(), 2);
    EXPECT_EQ(latest[0].workflowID, b);
    EXPECT_EQ(latest[1].ranAt, at(1)) << "the last stored run, not the latest ranAt";

    const auto recent = db().workflows().recentWorkflowRuns(2);
    ASSERT_EQ(recent.size(), 2);
    EXPECT_EQ(recent[0].second, u"A"_s);
    EXPECT_EQ(recent[0].first.ranAt, at(5));

    // A run whose agent row is missing pairs with the empty name.
    db().writeOutsideTransaction([&](Connection& writer) {
        writer.executeScript("PRAGMA foreign_keys = OFF;");
        writer.execute("DELETE FROM workflow WHERE id = ?", b);
        writer.executeScript("PRAGMA foreign_keys = ON;");
    });
    bool sawOrphan = false;
    for (const auto& [r, name] : db().workflows().recentWorkflowRuns(10)) {
        if (r.workflowID == b) {
            EXPECT_EQ(name, QString());
            sawOrphan = true;
        }
    }
    EXPECT_TRUE(sawOrphan);

    db().workflows().deleteWorkflow(a);
    EXPECT_EQ(runCount(a), 0);
    for (const WorkflowRun& r : db().workflows().latestWorkflowRuns())
        EXPECT_NE(r.workflowID, a);
    db().workflows().deleteWorkflow(a); // no row: no error
}

} // namespace
