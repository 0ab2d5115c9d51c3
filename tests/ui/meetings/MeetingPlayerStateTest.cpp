// The meetings model's player: sealed audio, seeking, and the line under the
// playhead.
#include "ui/meetings/MeetingsModelFixture.h"

namespace tavrik {
namespace {

using namespace test;
using MeetingPlayerStateTest = MeetingsModelTest;

TEST_F(MeetingPlayerStateTest, TheLineUnderThePlayheadFollowsSpansThenTheLastBegun)
{
    const auto at = [](int s) { return kBase.addSecs(s); };
    const auto line = [&](std::int64_t id, int from, int to) {
        TranscriptSegment l;
        l.id = id;
        l.at = at(from);
        l.endAt = at(to);
        return l;
    };
    const QList<TranscriptSegment> lines{line(1, 0, 4), line(2, 3, 6), line(3, 10, 12)};
    struct Case {
        int second;
        std::optional<std::int64_t> expected;
    };
    for (const Case& c : {Case{-1, std::nullopt}, Case{0, 1}, Case{2, 1}, Case{3, 2}, Case{4, 2}, Case{8, 2}, Case{11, 3}, Case{60, 3}}) {
        SCOPED_TRACE(c.second);
        const std::optional<TranscriptSegment> found = MeetingPlayerState::lineAt(lines, at(c.second));
        EXPECT_EQ(found ? found->id : std::nullopt, c.expected);
    }
}

TEST_F(MeetingPlayerStateTest, PlaysSealedAudioAndSeeksWithinIt)
{
    const std::int64_t id = m_db->meetings().insertMeeting(kBase, u"en-US"_s);
    m_db->meetings().endMeeting(id, kBase.addSecs(6));
    addLine(id, kBase.addSecs(-2), kBase.addSecs(1), u"Before the start"_s);
    addLine(id, kBase.addSecs(2), kBase.addSecs(3), u"Second"_s);
    addAudio(id, 5);
    auto model = makeModel();
    reload(*model);
    EXPECT_FALSE(model->player()->playingLine()) << "nothing loaded";

    loadAudio(*model);
    ASSERT_GT(m_player->duration(), 4);
    EXPECT_FALSE(m_player->error());
    ASSERT_TRUE(model->player()->playingLine());
    EXPECT_EQ(model->player()->playingLine()->text, u"Before the start"_s);

    model->player()->seek(model->transcript().at(1));
    EXPECT_DOUBLE_EQ(m_player->currentTime(), 2);
    EXPECT_EQ(model->player()->playingLineID(), *model->transcript().at(1).id);
    model->player()->seek(model->transcript().at(0));
    EXPECT_DOUBLE_EQ(m_player->currentTime(), 0) << "a line begun before the meeting seeks to its start";
    model->player()->seekTo(1e6);
    EXPECT_NEAR(m_player->currentTime(), m_player->duration() - 0.05, 1e-6);

    model->player()->load(); // the same meeting again: nothing reloads
    EXPECT_FALSE(m_player->loading());
}

TEST_F(MeetingPlayerStateTest, AudioSealedForAnotherMeetingCannotBeRead)
{
    const std::int64_t id = addMeeting(kBase, 5, u"Sealed wrongly"_s, 1);
    addAudio(id, 3, id + 1);
    auto model = makeModel();
    reload(*model);
    loadAudio(*model);
    EXPECT_EQ(model->player()->error(), u"The audio could not be read."_s);
    EXPECT_EQ(model->player()->duration(), 0);
}

} // namespace
} // namespace tavrik
