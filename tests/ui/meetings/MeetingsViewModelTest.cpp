// The meetings model's own part: the list and its selection, opening an
// older meeting, late transcripts, deleting a meeting or its audio (and
// refusing to touch files a row should not name), and naming speakers.
#include "ui/meetings/MeetingsModelFixture.h"

namespace tavrik {
namespace {

using namespace test;
using MeetingsViewModelTest = MeetingsModelTest;

TEST_F(MeetingsViewModelTest, ReloadKeepsTheSelectionWhileListedAndPicksTheNewestOtherwise)
{
    auto model = makeModel();
    reload(*model);
    EXPECT_TRUE(model->meetings().isEmpty());
    EXPECT_FALSE(model->selected());
    EXPECT_TRUE(model->transcript().isEmpty());

    const std::int64_t older = addMeeting(kBase, 30, u"Older"_s, 2);
    const std::int64_t newer = addMeeting(kBase.addSecs(3600), 30, u"Newer"_s, 3);
    reload(*model);
    ASSERT_EQ(model->meetings().size(), 2);
    EXPECT_EQ(model->meetings().first().id, newer) << "newest first";
    ASSERT_TRUE(model->selected());
    EXPECT_EQ(model->selected()->id, newer);
    EXPECT_EQ(model->transcript().size(), 3);

    model->select(older);
    settle();
    EXPECT_EQ(model->transcript().size(), 2);
    model->translation()->setLanguage(u"de"_s);
    model->translation()->setTranslations({{1, u"Zeile"_s}});

    // Still listed: the fresh row and its lines, translations untouched.
    m_db->meetings().renameMeeting(older, u"Renamed"_s);
    addLine(older, kBase.addSecs(100), kBase.addSecs(110), u"A late line"_s);
    reload(*model);
    EXPECT_EQ(model->selected()->id, older);
    EXPECT_EQ(model->selected()->title, u"Renamed"_s);
    EXPECT_EQ(model->transcript().size(), 3);
    EXPECT_EQ(model->translation()->language(), u"de"_s);
    EXPECT_EQ(model->translation()->translations().size(), 1);

    // Deleted elsewhere: the newest is chosen and the translation goes.
    m_db->meetings().deleteMeeting(older);
    reload(*model);
    EXPECT_EQ(model->selected()->id, newer);
    EXPECT_FALSE(model->translation()->language());
    EXPECT_TRUE(model->translation()->translations().isEmpty());
}

TEST_F(MeetingsViewModelTest, OpensAMeetingOlderThanTheListedOnes)
{
    const std::int64_t oldest = addMeeting(kBase.addDays(-30), 5, u"Long ago"_s, 1);
    for (int i = 0; i < MeetingsViewModel::kListLimit; ++i)
        addMeeting(kBase.addSecs(i * 600), 5);
    auto model = makeModel();
    reload(*model);
    ASSERT_EQ(model->meetings().size(), MeetingsViewModel::kListLimit);

    model->open(m_db, oldest);
    settle();
    EXPECT_EQ(model->meetings().size(), MeetingsViewModel::kListLimit + 1);
    EXPECT_EQ(model->meetings().first().id, oldest);
    EXPECT_EQ(model->selected()->id, oldest);
    ASSERT_EQ(model->transcript().size(), 1);

    // A listed one is only selected; an unknown id changes nothing.
    const std::int64_t listed = *model->meetings().at(5).id;
    model->open(m_db, listed);
    settle();
    EXPECT_EQ(model->meetings().size(), MeetingsViewModel::kListLimit + 1);
    EXPECT_EQ(model->selected()->id, listed);
    model->open(m_db, 999'999);
    settle();
    EXPECT_EQ(model->selected()->id, listed);
}

TEST_F(MeetingsViewModelTest, ATranscriptArrivingForAMeetingNoLongerSelectedIsDropped)
{
    const std::int64_t a = addMeeting(kBase, 5, u"A"_s, 4);
    const std::int64_t b = addMeeting(kBase.addSecs(600), 5, u"B"_s, 2);
    auto model = makeModel();
    reload(*model);
    ASSERT_EQ(model->selected()->id, b);

    m_holdReads = true;
    model->select(a);
    model->select(b);
    ASSERT_EQ(m_reads.size(), 2u);
    runRead(1); // b's lines first
    runRead(0); // then a's, late
    EXPECT_EQ(model->selected()->id, b);
    ASSERT_EQ(model->transcript().size(), 2);
    EXPECT_EQ(model->transcript().first().meetingID, b);
}

TEST_F(MeetingsViewModelTest, DeletingAudioOrAMeetingLeavesNeitherRowNorFile)
{
    const std::int64_t first = addMeeting(kBase, 5, u"First"_s, 1);
    const std::int64_t second = addMeeting(kBase.addSecs(600), 5, u"Second"_s, 1);
    const QString firstAudio = addAudio(first);
    const QString secondAudio = addAudio(second);
    auto model = makeModel();
    reload(*model);
    ASSERT_EQ(model->selected()->id, second);
    loadAudio(*model);
    ASSERT_EQ(m_player->meetingID(), second);

    model->deleteAudio();
    settle();
    EXPECT_FALSE(m_player->meetingID()) << "the player lets go first";
    EXPECT_FALSE(QFile::exists(secondAudio));
    EXPECT_FALSE(m_db->meetings().meeting(second)->audioPath);
    EXPECT_FALSE(m_db->meetings().meeting(second)->audioBytes);
    EXPECT_EQ(model->selected()->id, second);
    EXPECT_FALSE(model->selected()->audioPath) << "reloaded";

    model->select(first);
    settle();
    model->deleteMeeting();
    settle();
    EXPECT_FALSE(m_db->meetings().meeting(first));
    EXPECT_FALSE(QFile::exists(firstAudio));
    EXPECT_EQ(model->selected()->id, second) << "the newest remaining";

    model->deleteMeeting();
    settle();
    EXPECT_TRUE(model->meetings().isEmpty());
    EXPECT_FALSE(model->selected());
}

TEST_F(MeetingsViewModelTest, ARowNamingAFileItDoesNotOwnRemovesNothing)
{
    const QString outside = m_dir.filePath(u"outside/x"_s);
    const QString folderItself = meetingsFolder();
    QFile(outside).open(QIODevice::WriteOnly);
    const std::int64_t other = addMeeting(kBase.addDays(-1), 5);
    const QString othersAudio = addAudio(other);

    struct Case {
        const char* name;
        QString stored;
        QString mustRemain;
    };
    const QList<Case> cases{
        {"a file elsewhere", outside, outside},
        {"the parent folder", u".."_s, folderItself},
        {"a relative way out", u"../outside/x"_s, outside},
        {"another meeting's audio", othersAudio, othersAudio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t id = addMeeting(kBase.addSecs(3600), 5);
        m_db->meetings().setMeetingAudio(id, c.stored, 10);
        auto model = makeModel();
        reload(*model);
        ASSERT_EQ(model->selected()->id, id);
        model->deleteAudio();
        settle();
        EXPECT_TRUE(QFileInfo::exists(c.mustRemain));
        EXPECT_FALSE(m_db->meetings().meeting(id)->audioPath);

        m_db->meetings().setMeetingAudio(id, c.stored, 10);
        reload(*model);
        model->deleteMeeting();
        settle();
        EXPECT_TRUE(QFileInfo::exists(c.mustRemain));
        EXPECT_FALSE(m_db->meetings().meeting(id));
    }

    // A link under the meeting's own name goes; what it points at stays.
    const std::int64_t linked = addMeeting(kBase.addSecs(7200), 5);
    const QString link = QDir(meetingsFolder()).filePath(u"%1.m4a.enc"_s.arg(linked));
    ASSERT_TRUE(QFile::link(outside, link));
    m_db->meetings().setMeetingAudio(linked, link, 10);
    auto model = makeModel();
    reload(*model);
    model->deleteMeeting();
    settle();
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(MeetingsViewModelTest, TheMeetingBeingRecordedCannotBeDeleted)
{
    const std::int64_t id = addMeeting(kBase, 5, u"Live"_s, 1);
    const QString audio = addAudio(id);
    auto model = makeModel();
    reload(*model);
    EXPECT_TRUE(model->canDelete());

    m_recorder.kind = MeetingsViewModel::RecorderState::Kind::recording;
    m_recorder.meetingID = id;
    model->refreshRecorder();
    EXPECT_TRUE(model->selectedIsRecording());
    EXPECT_FALSE(model->canDelete());
    model->deleteAudio();
    model->deleteMeeting();
    settle();
    EXPECT_TRUE(m_db->meetings().meeting(id));
    EXPECT_TRUE(QFile::exists(audio));

    m_recorder = {};
    model->refreshRecorder();
    EXPECT_TRUE(model->canDelete());
}

TEST_F(MeetingsViewModelTest, NamesSpeakersForTheMeetingAndTrimsOrRemovesTheName)
{
    const std::int64_t id = addMeeting(kBase, 5, u"Named"_s, 0);
    addLine(id, kBase, kBase.addSecs(2), u"Hi"_s, u"others-1"_s);
    auto model = makeModel();
    reload(*model);

    model->renameSpeaker(u"others-1"_s, u"  Ayse \t"_s);
    settle();
    EXPECT_EQ(model->speakerName(u"others-1"_s), u"Ayse"_s) << "trimmed, and the reload shows it";
    EXPECT_EQ(model->chosenSpeakerName(u"others-1"_s), u"Ayse"_s);
    EXPECT_EQ(model->defaultSpeakerName(u"others-1"_s), u"Speaker 1"_s);
    model->renameSpeaker(u"others-1"_s, u" "_s);
    settle();
    EXPECT_EQ(model->speakerName(u"others-1"_s), u"Speaker 1"_s) << "a blank name removes it";
}

} // namespace
} // namespace tavrik
