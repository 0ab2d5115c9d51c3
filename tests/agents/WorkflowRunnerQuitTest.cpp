// Quitting during a plugin step: the run comes back but is not stored, as a
// run the process did not live to finish. A program of its own, since
// stopping plugins is for good.
#include "agents/AgentRunFixture.h"
#include "agents/PluginFixture.h"

#include "database/WorkflowStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <unistd.h>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

class WorkflowRunnerQuitTest : public test::AgentRunFixture {};

TEST_F(WorkflowRunnerQuitTest, ARunCutShortByQuittingIsNotStored)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString plugins = data.filePath(u"plugins"_s);
    Plugins::setFolder(plugins);
    writeFile(plugins + u"/tool/plugin.md"_s, manifest());
    writeFile(plugins + u"/tool/main.sh"_s, "#!/bin/sh\ncat > /dev/null\ntouch ../started\nwhile :; do sleep 1; done\n", true);
    PluginApprovals approvals(data.filePath(u"Tavrik.ini"_s));
    Plugins::approve(Plugins::load(plugins + u"/tool"_s), approvals);
    m_services.approvals = &approvals;

    WorkflowRecord agent;
    agent.sendTo = u"plugin:tool"_s;
    agent = saveAgent(agent);
    auto run = std::async(std::launch::async, [&] { return runner().run(agent, AgentEvent::schedule(), at(0)); });
    const QString started = plugins + u"/started"_s;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!QFile::exists(started) && std::chrono::steady_clock::now() < until)
        ::usleep(10'000);
    ASSERT_TRUE(QFile::exists(started));

    Plugins::stopAll(1s);
    const std::optional<WorkflowRun> cut = run.get();
    ASSERT_TRUE(cut);
    EXPECT_EQ(test::stepNamed(*cut, u"Ran Tool"_s)->state, AgentStep::State::failed);
    EXPECT_TRUE(db().workflows().workflowRuns(*agent.id, 5).isEmpty());
    EXPECT_FALSE(db().workflows().workflow(*agent.id)->lastRunAt);
    EXPECT_FALSE(runner().isRunning(*agent.id));
    Plugins::setFolder(std::nullopt);
}

} // namespace
} // namespace tavrik
