// The agents card offscreen over a real store: the empty card, the rows with
// their last-run lines, the open runs with their flow chips and folding, and
// the import alert. With TAVRIK_WRITE_REFERENCE=1 it writes its pictures,
// light and dark, to tests/ui/reference/agents/ for review.
#include "ui/agents/WorkflowsCardModel.h"

#include "agents/WorkflowRunner.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/WorkflowStore.h"
#include "support/QuickClick.h"
#include "ui/agents/AgentListModel.h"
#include "ui/meetings/MeetingsUiSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

Q_IMPORT_QML_PLUGIN(Tavrik_AgentsPlugin)

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;

class WorkflowsCardViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
        WorkflowsCardModel::Services services;
        services.database = [this] { return m_db; };
        WorkflowRunner::Services runner; // no model: the extractive text
        runner.timeZone = QTimeZone::utc();
        services.runner = [runner = std::make_shared<WorkflowRunner>(m_db, std::move(runner))] { return runner; };
        services.background = [](std::function<void()> work) { work(); };
        services.pickAgentFile = [this] { return std::optional<QString>(m_dir.filePath(u"picked.md"_s)); };
        services.pickSaveFile = [](const QString&) { return std::optional<QString>(); };
        services.copyText = [](const QString&) {};
        services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        services.timeZone = QTimeZone::utc();
        m_model = std::make_unique<WorkflowsCardModel>(std::move(services));
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
    }

    std::int64_t store(const QString& name, const QString& trigger, bool saveToNotes = true, std::optional<QString> value = {})
    {
        WorkflowRecord agent = WorkflowsCardModel::newAgentRecord(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));
        agent.name = name;
        agent.trigger = trigger;
        agent.saveToNotes = saveToNotes;
        agent.triggerValue = std::move(value);
        return *m_db->workflows().saveWorkflow(agent).id;
    }

    void storeRun(std::int64_t agentID, int hour, const QString& status, const nlohmann::json& steps, const QString& output,
                  const QString& trigger = u"Meeting ended"_s)
    {
        WorkflowRun run;
        run.workflowID = agentID;
        run.ranAt = QDateTime(QDate(2026, 3, 4), QTime(hour, 5), Qt::UTC);
        run.periodStart = run.ranAt.addSecs(-3600);
        run.periodEnd = run.ranAt;
        run.trigger = trigger;
        run.status = status;
        run.steps = QString::fromStdString(steps.dump());
        run.output = output;
        m_db->workflows().recordWorkflowRun(run);
    }

    static nlohmann::json step(const char* name, const char* state, const char* detail = "")
    {
        return {{"name", name}, {"state", state}, {"detail", detail}};
    }

    void show(int height)
    {
        m_view = test::createView(m_engine, "import Tavrik.Agents\nWorkflowsCard {}",
                                  {{u"model"_s, QVariant::fromValue<QObject*>(m_model.get())}});
        ASSERT_TRUE(m_view);
        m_window.resize(680, height);
        m_window.setColor(DS::instance()->background());
        m_view->setParentItem(m_window.contentItem());
        m_view->setPosition({20, 20});
        m_view->setWidth(640);
        m_window.show();
        test::settle();
    }

    QList<QQuickItem*> rows() { return test::findAllVisible(m_window.contentItem(), "agentRow"); }
    QQuickItem* find(const char* name) { return test::findVisible(m_window.contentItem(), name); }
    static QQuickItem* findIn(QQuickItem* root, const char* name) { return test::findVisible(root, name); }
    static QString text(QQuickItem* item) { return item ? item->property("text").toString() : u"<none>"_s; }

    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test::pressAndRelease(m_window, *item);
        test::settle();
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    std::unique_ptr<WorkflowsCardModel> m_model;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(WorkflowsCardViewTest, AnEmptyCardSaysSoAndKeepsItsButtons)
{
    show(260);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(text(find("noAgents")), u"No agents yet. Start from a template."_s);
    EXPECT_TRUE(find("agentsIntro"));
    EXPECT_TRUE(find("newAgent"));
    EXPECT_TRUE(find("templatesMenu"));
    EXPECT_TRUE(find("importAgent"));
    test::writeReference(m_window, "agents", "agents-card-empty");
}

TEST_F(WorkflowsCardViewTest, RowsShowTheirLastRunOrTheirOpenRuns)
{
    const std::int64_t notes = store(u"Meeting notes"_s, u"meeting_ended"_s);
    store(u"Invoices"_s, u"watched"_s, false, u"invoice"_s);
    const std::int64_t daily = store(u"Daily review"_s, u"schedule"_s);
    storeRun(notes, 9, u"done"_s,
             {step("Triggered", "done"), step("Read memories", "skipped", "Nothing in the window"), step("Saved to notes", "done")},
             u"Decisions: ship on Friday.\nOwner: Dana.\nOpen: the migration order."_s);
    storeRun(notes, 11, u"failed"_s, {step("Triggered", "done"), step("Sent to Slack", "failed", "Slack is not connected.")},
             u"Standup: two blockers, both on review."_s);
    storeRun(daily, 8, u"done"_s, nlohmann::json::array(), u"A quiet day."_s, QString());
    show(720);
    ASSERT_TRUE(test::waitFor([&] { return rows().size() == 3; }));

    EXPECT_FALSE(findIn(rows()[1], "lastRun")) << "no runs, no last-run line";
    EXPECT_FALSE(findIn(rows()[1], "runsToggle")->isEnabled());
    EXPECT_EQ(text(findIn(rows()[2], "lastRunText")), u"Last run Mar 4, 2026, 8:05 AM · On schedule"_s);
    EXPECT_EQ(text(findIn(rows()[0], "lastRunStatus")), u"Failed"_s);

    click(findIn(rows()[0], "runsToggle"));
    const QList<QQuickItem*> runs = test::findAllVisible(rows()[0], "runView");
    ASSERT_EQ(runs.size(), 2);
    EXPECT_FALSE(findIn(rows()[0], "lastRun")) << "open runs replace the last-run line";
    EXPECT_EQ(findIn(rows()[0], "runsToggle")->property("label").toString(), u"Hide runs"_s);

    const QList<QQuickItem*> failedChips = test::findAllVisible(runs[0], "flowChip");
    ASSERT_EQ(failedChips.size(), 2);
    EXPECT_TRUE(findIn(failedChips[1], "failedRing"));
    EXPECT_FALSE(findIn(failedChips[0], "failedRing"));
    EXPECT_EQ(text(findIn(runs[0], "runStatus")), u"Failed"_s);

    const QList<QQuickItem*> chips = test::findAllVisible(runs[1], "flowChip");
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(test::findAllVisible(runs[1], "flowConnector").size(), 2);
    EXPECT_DOUBLE_EQ(chips[1]->opacity(), 0.6);
    EXPECT_DOUBLE_EQ(chips[2]->opacity(), 1.0);
    EXPECT_FALSE(findIn(runs[1], "toggleOutput")) << "three lines show in full";
    test::writeReference(m_window, "agents", "agents-card");
}

TEST_F(WorkflowsCardViewTest, TheRowControlsReachTheCard)
{
    store(u"First"_s, u"schedule"_s);
    store(u"Second"_s, u"day_started"_s);
    show(420);
    ASSERT_TRUE(test::waitFor([&] { return rows().size() == 2; }));
    EXPECT_EQ(findIn(rows()[1], "triggerTile")->property("symbol").toString(), u"sunrise"_s);

    click(findIn(rows()[0], "agentSwitch"));
    ASSERT_TRUE(test::waitFor([&] { return !m_db->workflows().workflows().front().enabled; })) << "switched off at once";

    click(findIn(rows()[1], "runNow"));
    ASSERT_TRUE(test::waitFor([&] { return findIn(rows()[1], "runView") != nullptr; })) << "the run ends with its runs open";

    click(findIn(rows()[1], "moreMenu"));
    click(find("editAgent"));
    ASSERT_TRUE(m_model->editor()->isOpen());
    EXPECT_EQ(m_model->editor()->agent()->name, u"Second"_s);
    m_model->editor()->cancel();
    test::settle();

    click(find("newAgent"));
    ASSERT_TRUE(m_model->editor()->isOpen());
    EXPECT_EQ(m_model->editor()->title(), u"New agent"_s);
    m_model->editor()->cancel();
    test::settle();

    click(findIn(rows()[0], "moreMenu"));
    click(find("deleteAgent"));
    ASSERT_TRUE(test::waitFor([&] { return rows().size() == 1; })) << "deleted without a confirmation";
    EXPECT_EQ(m_db->workflows().workflows().size(), 1);
}

TEST_F(WorkflowsCardViewTest, ALongOutputFoldsToSixLinesUntilShownInFull)
{
    const std::int64_t agent = store(u"Long"_s, u"schedule"_s);
    storeRun(agent, 9, u"done"_s, nlohmann::json::array(), u"1\n2\n3\n4\n5\n6\n7\n8\n9\n10"_s);
    show(640);
    ASSERT_TRUE(test::waitFor([&] { return rows().size() == 1; }));
    click(findIn(rows()[0], "runsToggle"));
    QQuickItem* toggle = find("toggleOutput");
    ASSERT_TRUE(toggle);
    EXPECT_EQ(text(toggle), u"Show all"_s);
    QQuickItem* frame = find("runOutputFrame");
    QQuickItem* output = find("runOutput");
    const qreal folded = frame->height();
    EXPECT_LT(folded, output->implicitHeight());
    EXPECT_EQ(test::findAllVisible(find("runView"), "flowChip").size(), 1) << "the Ran placeholder";

    click(toggle);
    EXPECT_EQ(text(toggle), u"Show less"_s);
    EXPECT_DOUBLE_EQ(frame->height(), output->implicitHeight());
    click(toggle);
    EXPECT_DOUBLE_EQ(frame->height(), folded);
}

TEST_F(WorkflowsCardViewTest, AnImportedFileThatIsNoAgentShowsTheAlert)
{
    QFile picked(m_dir.filePath(u"picked.md"_s));
    ASSERT_TRUE(picked.open(QIODevice::WriteOnly));
    picked.write("Just some notes\n");
    picked.close();
    show(320);
    click(find("importAgent"));
    QQuickItem* title = find("alertTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(text(title), u"This file is not an agent"_s);
    EXPECT_EQ(text(find("alertMessage")), u"The file must start with front matter between two --- lines."_s);
    click(find("alertOK"));
    EXPECT_FALSE(find("alertTitle"));
    EXPECT_TRUE(m_model->alertText().isEmpty());
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
