// Rewind's side chat: a question adds one row that its answer completes, an
// answer for a cleared chat is dropped, and skills need a builder.
#include "ui/rewind/TimelineFixture.h"

namespace tavrik::test {
namespace {

class RewindChatTest : public TimelineFixture {};

TEST_F(RewindChatTest, AskAppendsATurnAndCompletesItInPlace)
{
    auto model = makeModel();
    loaded(*model);
    m_database->history().addProfileNote({u"Works on the quarterly report"_s}, u"test"_s);
    model->search()->setQuery(u"text"_s);
    wait(1000ms);
    ASSERT_GT(model->search()->allHits().size(), RewindChat::kAskSeeds);
    EXPECT_EQ(model->searchHits().size(), model->search()->allHits().size());
    const AskEngine::Window used{start(), end()};
    m_outcome.answer = u"You edited text."_s;
    m_outcome.window = used;

    model->chat()->ask(u"   "_s);
    EXPECT_TRUE(model->chat()->turns().isEmpty());
    EXPECT_FALSE(model->panelOpen());

    // The view's list hears of one new row, then of that row's answer.
    RewindThread& rows = *model->chat()->thread();
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    const auto role = [&](RewindThread::Role which) { return rows.data(rows.index(0), which); };

    m_hold = true;
    model->chat()->ask(u"  text  "_s);
    model->chat()->ask(u"another"_s);
    ASSERT_EQ(model->chat()->turns().size(), 1) << "one question at a time";
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_TRUE(role(RewindThread::PendingRole).toBool());
    EXPECT_TRUE(role(RewindThread::AnswerRole).isNull());
    const RewindTurn pending = model->chat()->turns().first();
    EXPECT_EQ(pending.question, u"text");
    EXPECT_FALSE(pending.answer);
    EXPECT_FALSE(pending.window) << "nothing was picked";
    EXPECT_TRUE(model->chat()->asking());
    EXPECT_TRUE(model->panelOpen());

    drainQueue();
    ASSERT_EQ(model->chat()->turns().size(), 1);
    const RewindTurn& answered = model->chat()->turns().first();
    EXPECT_EQ(answered.id, pending.id) << "replaced in place";
    EXPECT_EQ(answered.answer, u"You edited text."_s);
    EXPECT_EQ(answered.window, (DateSpan{used.first, used.second})) << "the window the engine used";
    EXPECT_FALSE(model->chat()->asking());
    EXPECT_EQ(inserted.size(), 1);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_FALSE(role(RewindThread::PendingRole).toBool());
    EXPECT_EQ(role(RewindThread::AnswerRole).toString(), u"You edited text."_s);
    EXPECT_EQ(role(RewindThread::WindowStartRole).toDateTime(), used.first);
    ASSERT_EQ(m_asked.size(), 1);
    EXPECT_EQ(m_asked[0].seeds, model->search()->allHits().mid(0, RewindChat::kAskSeeds)) << "the first eight hits";
    EXPECT_EQ(m_asked[0].notes, QStringList{u"Works on the quarterly report"_s});
    EXPECT_TRUE(model->search()->query().isEmpty()) << "the question typed into the field is cleared";
}

TEST_F(RewindChatTest, AnAnswerForAClearedChatIsDropped)
{
    auto model = makeModel();
    loaded(*model);
    m_database->history().addProfileNote({u"Works on the quarterly report"_s}, u"test"_s);
    m_learns = false;
    model->select(start().addSecs(20), 20);
    ASSERT_TRUE(model->selection());

    m_hold = true;
    model->chat()->ask(u"What changed?"_s);
    EXPECT_EQ(model->chat()->turns().first().window, model->selection()) << "the picked stretch";
    model->chat()->clearThread();
    drainQueue();
    EXPECT_TRUE(model->chat()->turns().isEmpty());
    EXPECT_FALSE(model->chat()->asking());
    ASSERT_EQ(m_asked.size(), 1);
    EXPECT_TRUE(m_asked[0].notes.isEmpty()) << "not learning about the user";
    ASSERT_TRUE(m_asked[0].window);
    EXPECT_EQ(m_asked[0].window->first, model->selection()->start);

    m_hold = false;
    m_outcome = {}; // no language model answers
    model->chat()->ask(u"Again"_s);
    settle();
    ASSERT_EQ(model->chat()->turns().size(), 1);
    EXPECT_EQ(model->chat()->turns().first().answer, RewindChat::kNoModelAnswer);
}

TEST_F(RewindChatTest, BuildingASkillWithoutABuilderDoesNothing)
{
    auto model = makeModel();
    loaded(*model);
    model->select(start().addSecs(20), 20);
    model->chat()->buildSkill();
    EXPECT_FALSE(model->chat()->buildingSkill());
    EXPECT_FALSE(model->chat()->lastSkillName());
    EXPECT_FALSE(model->chat()->canBuildSkills());
}

} // namespace
} // namespace tavrik::test
