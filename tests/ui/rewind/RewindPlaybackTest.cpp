// Rewind's playback part over the shared store: stepping through the moments
// of one display, the meeting at the playhead with its transcript rows, and
// the meeting audio played from a line.
#include "ui/rewind/TimelineFixture.h"

namespace tavrik::test {
namespace {

class RewindPlaybackTest : public TimelineFixture {};

TEST_F(RewindPlaybackTest, PlaybackStopsAtTheLastMomentOfItsDisplay)
{
    auto model = makeModel();
    model->playback()->startPlayback();
    EXPECT_FALSE(model->playback()->isPlaying()) << "no moment shown";

    loaded(*model);
    model->selectDisplay(1);
    settle();
    for (int i = 0; i < 2; ++i) {
        model->step(-1);
        settle();
    }
    ASSERT_EQ(model->entry()->id, m_side.at(1));

    model->playback()->startPlayback();
    EXPECT_TRUE(model->playback()->isPlaying());
    wait(449ms);
    EXPECT_EQ(model->entry()->id, m_side.at(1));
    wait(1ms);
    EXPECT_EQ(model->entry()->id, m_side.at(2));
    EXPECT_EQ(model->playhead(), m_times.value(m_side.at(2)));
    wait(450ms);
    EXPECT_EQ(model->entry()->id, m_side.at(3)) << "never a moment of display 0";
    EXPECT_TRUE(model->playback()->isPlaying());
    wait(450ms);
    EXPECT_FALSE(model->playback()->isPlaying()) << "the newest moment was reached";
    EXPECT_EQ(model->entry()->id, m_side.last());
    wait(2000ms);
    EXPECT_EQ(model->entry()->id, m_side.last());

    model->playback()->startPlayback();
    model->playback()->stopPlayback();
    wait(1000ms);
    EXPECT_FALSE(model->playback()->isPlaying());
}

TEST_F(RewindPlaybackTest, TheMeetingAtThePlayheadAndItsTranscript)
{
    const std::int64_t meeting = m_database->meetings().insertMeeting(start().addSecs(-60), QStringLiteral("en-US"));
    m_database->meetings().endMeeting(meeting, start().addSecs(25));
    TranscriptSegment line;
    line.meetingID = meeting;
    line.at = start().addSecs(-10);
    line.endAt = start().addSecs(-5);
    line.speaker = QStringLiteral("you");
    line.text = QStringLiteral("Hello");
    TranscriptSegment earlier = line; // the same speaker, half a minute before
    earlier.at = start().addSecs(-40);
    earlier.endAt = start().addSecs(-35);
    earlier.text = QStringLiteral("Are we on?");
    m_database->meetings().insertTranscriptSegment(earlier);
    m_database->meetings().insertTranscriptSegment(line);

    auto model = makeModel();
    loaded(*model);
    EXPECT_EQ(model->meetingSpans().size(), 1);
    EXPECT_FALSE(model->playback()->currentMeeting()) << "the latest moment lies after the meeting";
    EXPECT_FALSE(model->playback()->transcriptLine());

    model->movePlayhead(start().addSecs(10)); // 15 s after the line ended
    wait(200ms);
    ASSERT_TRUE(model->playback()->currentMeeting());
    EXPECT_EQ(model->playback()->currentMeeting()->id, meeting);
    ASSERT_EQ(model->playback()->transcript().size(), 2);
    ASSERT_TRUE(model->playback()->transcriptLine());
    EXPECT_EQ(model->playback()->transcriptLine()->text, QStringLiteral("Hello"));

    // The rows the transcript panel repeats: the line at the playhead is the
    // current one, a run by one speaker names them once.
    RewindTranscript& rows = *model->playback()->transcriptLines();
    const auto role = [&](int row, RewindTranscript::Role which) { return rows.data(rows.index(row), which); };
    EXPECT_EQ(model->playback()->transcriptLineRow(), 1);
    EXPECT_EQ(role(0, RewindTranscript::TextRole).toString(), u"Are we on?"_s);
    EXPECT_FALSE(role(0, RewindTranscript::CurrentRole).toBool());
    EXPECT_TRUE(role(1, RewindTranscript::CurrentRole).toBool());
    EXPECT_TRUE(role(0, RewindTranscript::ShowSpeakerRole).toBool());
    EXPECT_FALSE(role(1, RewindTranscript::ShowSpeakerRole).toBool());
    EXPECT_FALSE(role(1, RewindTranscript::TimeLabelRole).toString().isEmpty());

    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    model->movePlayhead(start().addSecs(20)); // 25 s after it
    wait(200ms);
    EXPECT_FALSE(model->playback()->transcriptLine());
    EXPECT_TRUE(model->playback()->currentMeeting());
    EXPECT_EQ(model->playback()->transcriptLineRow(), -1);
    EXPECT_EQ(reset.size(), 0) << "the same meeting keeps its rows";
    ASSERT_EQ(changed.size(), 1) << "only the row that stopped being current";
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_FALSE(role(1, RewindTranscript::CurrentRole).toBool());

    model->movePlayhead(end());
    wait(200ms);
    EXPECT_FALSE(model->playback()->currentMeeting());
    EXPECT_TRUE(model->playback()->transcript().isEmpty());
}

TEST_F(RewindPlaybackTest, MeetingAudioPlaysFromTheLineOnceItHasLoaded)
{
    const std::int64_t meeting = m_database->meetings().insertMeeting(start().addSecs(-60), QStringLiteral("en-US"));
    m_database->meetings().endMeeting(meeting, start().addSecs(60));
    m_database->meetings().setMeetingAudio(meeting, QStringLiteral("/audio/m.m4a"), 100);
    TranscriptSegment early;
    early.meetingID = meeting;
    early.at = start().addSecs(-90); // stamped before the meeting started
    early.endAt = start().addSecs(-80);
    early.speaker = QStringLiteral("others");
    TranscriptSegment later = early;
    later.at = start().addSecs(-30);
    later.endAt = start().addSecs(-20);

    auto model = makeModel();
    loaded(*model);
    model->movePlayhead(start());
    wait(200ms);
    ASSERT_TRUE(model->playback()->currentMeeting());

    model->playback()->playAudio(early);
    EXPECT_EQ(m_audio->loads, QStringList{QStringLiteral("/audio/m.m4a")});
    wait(1000ms);
    EXPECT_FALSE(m_audio->isPlaying());
    m_audio->arrive(120);
    wait(100ms);
    EXPECT_TRUE(m_audio->isPlaying());
    EXPECT_EQ(m_audio->currentTime(), 0) << "a line before the start plays from 0";

    model->playback()->playAudio(later);
    EXPECT_EQ(m_audio->loads.size(), 1) << "loaded: only a seek";
    EXPECT_EQ(m_audio->currentTime(), 30);
    EXPECT_TRUE(m_audio->isPlaying());

    // Leaving the meeting stops its audio; a recording that never arrives never plays.
    model->movePlayhead(end());
    wait(200ms);
    EXPECT_FALSE(model->playback()->currentMeeting());
    EXPECT_FALSE(m_audio->meetingID());
    model->movePlayhead(start());
    wait(200ms);
    model->playback()->playAudio(later);
    wait(5000ms);
    m_audio->arrive(120);
    wait(1000ms);
    EXPECT_FALSE(m_audio->isPlaying());
}

} // namespace
} // namespace tavrik::test
