// "POST /v1/workflows/<id>/run" through the router, over a real store and a
// real runner: the run object, the stored run, and the 404, 409 and 500
// answers.
#include "agents/WorkflowRoutes.h"

#include "agents/AgentRunFixture.h"
#include "api/APIRouter.h"
#include "database/WorkflowStore.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

class WorkflowRoutesTest : public test::AgentRunFixture {
protected:
    void SetUp() override
    {
        AgentRunFixture::SetUp();
        if (HasFatalFailure())
            return;
        insert(captureAt(at(-30), u"Quarterly plan"_s));
        m_agent = saveAgent({});
    }

    // The fixture's runner, not owned by the route.
    std::shared_ptr<WorkflowRunner> borrowed()
    {
        return {&runner(), [](WorkflowRunner*) {}};
    }

    APIRouter router(std::function<std::shared_ptr<WorkflowRunner>()> runner)
    {
        APIRouter::Providers providers;
        providers.database = [db = sharedDatabase()] { return db; };
        APIRouter made(SecureBytes(reinterpret_cast<const std::uint8_t*>("t0k"), 3), providers, m_clock);
        made.addRoute(WorkflowRoutes::route(std::move(runner)));
        return made;
    }

    static APIRequest post(const QString& path, const QString& method = u"POST"_s)
    {
        APIRequest request;
        request.method = method;
        request.path = path;
        request.rawPath = path;
        request.headers.insert(u"authorization"_s, u"Bearer t0k"_s);
        return request;
    }

    static std::pair<int, nlohmann::json> answer(const APIResponse& response)
    {
        return {response.status, nlohmann::json::parse(response.body.toStdString(), nullptr, false)};
    }

    WorkflowRecord m_agent;
};

TEST_F(WorkflowRoutesTest, ARunAnswersTheRunObjectAndIsStored)
{
    const APIRouter api = router([this] { return borrowed(); });
    const auto [status, body] = answer(api.route(post(u"/v1/workflows/%1/run"_s.arg(*m_agent.id))));
    ASSERT_EQ(status, 200) << body.dump();
    const QList<WorkflowRun> stored = db().workflows().workflowRuns(*m_agent.id, 5);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(body,
              (nlohmann::json{{"id", *m_agent.id},
                              {"name", "Daily brief"},
                              {"ranAt", "2025-03-10T12:00:00Z"},
                              {"output", stored.front().output.toStdString()},
                              {"period", {{"from", "2025-03-09T12:00:00Z"}, {"to", "2025-03-10T12:00:00Z"}}}}));
    EXPECT_EQ(stored.front().trigger, u"On schedule"_s);
    EXPECT_TRUE(APIRouter::isHeavy(post(u"/v1/workflows/1/run"_s)));
}

TEST_F(WorkflowRoutesTest, UnknownWorkflowsAndAMissingRunnerAreRefused)
{
    const std::shared_ptr<WorkflowRunner> present = borrowed();
    struct Case {
        QString method;
        QString path;
        bool hasRunner;
        int status;
        const char* error;
    };
    const Case cases[] = {
        {u"POST"_s, u"/v1/workflows/999/run"_s, true, 404, "No such workflow."},
        {u"POST"_s, u"/v1/workflows/abc/run"_s, true, 404, "No such workflow."},
        {u"POST"_s, u"/v1/workflows/999/run"_s, false, 404, "No such workflow."},
        {u"POST"_s, u"/v1/workflows/%1/run"_s.arg(*m_agent.id), false, 500, "Workflows are not ready."},
        {u"GET"_s, u"/v1/workflows/%1/run"_s.arg(*m_agent.id), true, 404, "Unknown route."},
        {u"POST"_s, u"/v1/workflows/%1/go"_s.arg(*m_agent.id), true, 404, "Unknown route."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString() + " " + c.path.toStdString() + (c.hasRunner ? "" : " without runner"));
        const APIRouter api = router([&] { return c.hasRunner ? present : std::shared_ptr<WorkflowRunner>(); });
        const auto [status, body] = answer(api.route(post(c.path, c.method)));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(body, (nlohmann::json{{"error", c.error}}));
    }
    EXPECT_TRUE(db().workflows().workflowRuns(*m_agent.id, 5).isEmpty());
}

TEST_F(WorkflowRoutesTest, ARunningWorkflowAnswers409)
{
    HeldModel held(u"Done."_s);
    m_services.model = held.model();
    const APIRouter api = router([this] { return borrowed(); });
    const APIRequest request = post(u"/v1/workflows/%1/run"_s.arg(*m_agent.id));

    std::future<APIResponse> first = std::async(std::launch::async, [&] { return api.route(request); });
    held.waitUntilAsked();
    const auto [status, body] = answer(api.route(request));
    EXPECT_EQ(status, 409);
    EXPECT_EQ(body, (nlohmann::json{{"error", "This workflow is already running."}}));
    held.release();
    EXPECT_EQ(first.get().status, 200);
    EXPECT_EQ(db().workflows().workflowRuns(*m_agent.id, 5).size(), 1);
}

} // namespace
} // namespace tavrik
