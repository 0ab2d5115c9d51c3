// The meetings view's own state over the real model and a real store: the
// list rows and page rules, the empty states, the transcript rows, when the
// page asks for audio and fresh lines, the diagnostics card, speaker naming
// and the shared page's link.
#include "ui/meetings/MeetingsFixture.h"

#include "speech/speakers/VoiceProfile.h"

#include <gtest/gtest.h>

namespace tavrik::test {
namespace {

class MeetingsViewStateTest : public ::testing::Test, public MeetingsFixture {
protected:
    QDateTime at(int day, int hour, int minute = 0) const { return QDateTime(QDate(2026, 3, day), QTime(hour, minute), QTimeZone::utc()); }

    QString rowText(int row, int role)
    {
        MeetingListModel* list = state.meetingList();
        return list->data(list->index(row), role).toString();
    }
    QVariant lineData(int row, int role) { return state.lines()->data(state.lines()->index(row), role); }
};

TEST_F(MeetingsViewStateTest, ListRowsAndPageRulesFollowTheSelectedMeeting)
{
    const std::int64_t full = addMeeting(QString(), at(4, 9, 41), 75);
    addLine(full, at(4, 9, 42), QStringLiteral("you"), QStringLiteral("Hello"));
    summarise(full, QStringLiteral("Planning"), QStringLiteral("We planned."), QStringLiteral("A\n\nB"), QStringLiteral("\n"));
    const std::int64_t summaryOnly = addMeeting(QStringLiteral("Review"), at(4, 8), 30);
    summarise(summaryOnly, QStringLiteral("Review"), QString(), QString(), QString());
    const std::int64_t bare = addMeeting(QString(), at(3, 16), 5);
    makeModel();
    reload();

    MeetingListModel* list = state.meetingList();
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(rowText(0, MeetingListModel::DayLabelRole), QStringLiteral("Today"));
    EXPECT_TRUE(list->data(list->index(0), MeetingListModel::StartsDayRole).toBool());
    EXPECT_FALSE(list->data(list->index(1), MeetingListModel::StartsDayRole).toBool());
    EXPECT_EQ(rowText(2, MeetingListModel::DayLabelRole), QStringLiteral("Yesterday"));
    EXPECT_EQ(rowText(2, MeetingListModel::TitleRole), QStringLiteral("Meeting"));
    EXPECT_TRUE(rowText(0, MeetingListModel::SubtitleRole).endsWith(QStringLiteral(" \u00B7 1 h 15 min")));
    EXPECT_TRUE(list->data(list->index(0), MeetingListModel::SelectedRole).toBool()) << "the newest is selected";

    struct Case {
        std::int64_t id;
        bool share, summarize, copy;
        const char* summarizeLabel;
    };
    const Case cases[] = {
        {full, true, true, true, "Summarize again"},
        {summaryOnly, true, false, true, "Summarize again"},
        {bare, false, false, false, "Summarize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        selectID(c.id);
        EXPECT_EQ(state.canShare(), c.share);
        EXPECT_EQ(state.canSummarize(), c.summarize);
        EXPECT_EQ(state.canCopy(), c.copy);
        EXPECT_EQ(state.summarizeLabel(), QString::fromLatin1(c.summarizeLabel));
        EXPECT_FALSE(state.canTranslate()) << "no model can answer";
        EXPECT_EQ(state.translateHelp(), QStringLiteral("Choose a model in Settings → Models to translate"));
        EXPECT_TRUE(state.pageSubtitle().endsWith(QStringLiteral(" \u00B7 Extractive summary")));
        EXPECT_TRUE(state.canDelete());
    }
    int selectedRows = 0;
    for (int row = 0; row < list->rowCount(); ++row)
        selectedRows += list->data(list->index(row), MeetingListModel::SelectedRole).toBool();
    EXPECT_EQ(selectedRows, 1);

    selectID(full);
    EXPECT_EQ(state.pageTitle(), QStringLiteral("Planning"));
    EXPECT_EQ(state.decisions(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_TRUE(state.hasActionItems()) << "a text of line feeds still shows its heading";
    EXPECT_TRUE(state.actionItems().isEmpty());

    // While a summary is written: "Summarizing…" and disabled.
    model->summary()->summarize();
    EXPECT_EQ(state.summarizeLabel(), QStringLiteral("Summarizing\u2026"));
    EXPECT_FALSE(state.canSummarize());

    // The meeting being recorded cannot be deleted until it stops.
    recorder.kind = MeetingsViewModel::RecorderState::Kind::recording;
    recorder.meetingID = full;
    recorder.since = at(4, 9, 41);
    model->refreshRecorder();
    EXPECT_FALSE(state.canDelete());
    EXPECT_TRUE(list->data(list->index(0), MeetingListModel::RecordingRole).toBool());
    EXPECT_EQ(state.meetingControl(), MeetingsViewState::Stop);
    recorder = {};
    model->refreshRecorder();
    EXPECT_TRUE(state.canDelete());
    EXPECT_FALSE(list->data(list->index(0), MeetingListModel::RecordingRole).toBool());
}

TEST_F(MeetingsViewStateTest, EmptyStatesAndDiagnostics)
{
    makeModel();
    reload();
    EXPECT_EQ(state.meetingList()->rowCount(), 0);
    EXPECT_TRUE(state.noMeetingsMessage().endsWith(QStringLiteral(" Audio is kept encrypted so you can replay it.")));
    keepAudio = false;
    model->refreshSettings();
    EXPECT_TRUE(state.noMeetingsMessage().endsWith(QStringLiteral("on this computer only. Audio is not kept.")));

    const std::int64_t silent = addMeeting(QStringLiteral("Silent"), at(4, 10), 10);
    diagnosticsFor = silent;
    diagnosticsText = QStringLiteral("Microphone: 10 buffers, 0 with sound, 0 lines\nWhisper, any language");
    reload();
    EXPECT_EQ(state.emptyTranscriptText(), QStringLiteral("Nothing was transcribed."));
    EXPECT_EQ(state.diagnostics(), diagnosticsText);

    // Another meeting being recorded: listening, and no card until it stops.
    recorder.kind = MeetingsViewModel::RecorderState::Kind::recording;
    recorder.meetingID = silent + 100;
    model->refreshRecorder();
    EXPECT_EQ(state.emptyTranscriptText(), QStringLiteral("Listening\u2026 lines appear as they are recognized."));
    EXPECT_TRUE(state.diagnostics().isEmpty());
    recorder = {};
    model->refreshRecorder();

    // A line arrives: no empty text and no card.
    addLine(silent, at(4, 10, 1), QStringLiteral("you"), QStringLiteral("Finally"));
    model->refreshTranscript();
    settle();
    EXPECT_TRUE(state.emptyTranscriptText().isEmpty());
    EXPECT_TRUE(state.diagnostics().isEmpty());
}

TEST_F(MeetingsViewStateTest, TranscriptRowsRunsTranslationsAndThePlayingLine)
{
    const std::int64_t id = addMeeting(QStringLiteral("Call"), at(4, 11), 10);
    addLine(id, at(4, 11, 0), QStringLiteral("you"), QStringLiteral("one"));
    addLine(id, at(4, 11, 1), QStringLiteral("you"), QStringLiteral("two"));
    addLine(id, at(4, 11, 2), QStringLiteral("others-3"), QStringLiteral("three"));
    addLine(id, at(4, 11, 3), QStringLiteral("you"), QStringLiteral("four"));
    m_db->meetings().setMeetingAudio(id, QStringLiteral("call.m4a.enc"), 2000);
    makeModel();
    reload();

    TranscriptLinesModel* lines = state.lines();
    ASSERT_EQ(lines->rowCount(), 4);
    QList<bool> runs;
    for (int row = 0; row < 4; ++row)
        runs << lineData(row, TranscriptLinesModel::StartsRunRole).toBool();
    EXPECT_EQ(runs, (QList<bool>{true, false, true, true}));
    EXPECT_EQ(lineData(2, TranscriptLinesModel::SpeakerRole).toString(), QStringLiteral("Speaker 3"));
    EXPECT_EQ(lineData(0, TranscriptLinesModel::SpeakerRole).toString(), QStringLiteral("You"));

    // The page's own translation of a line.
    const std::int64_t second = *lines->line(1)->id;
    model->translation()->setTranslations({{second, QStringLiteral("iki")}});
    EXPECT_EQ(lineData(1, TranscriptLinesModel::TranslationRole).toString(), QStringLiteral("iki"));
    EXPECT_TRUE(lineData(0, TranscriptLinesModel::TranslationRole).toString().isEmpty());

    // Nothing plays: no row is highlighted. The playing line moves the highlight.
    EXPECT_EQ(lines->playingRow(), -1);
    state.pageShown();
    player->arrive(600);
    model->player()->seekTo(125);
    settle();
    EXPECT_EQ(lines->playingRow(), 2);
    EXPECT_TRUE(lineData(2, TranscriptLinesModel::PlayingRole).toBool());
    EXPECT_EQ(state.audioStatus(), QStringLiteral("Speaker 3: three"));
    state.seekRow(0);
    EXPECT_EQ(lines->playingRow(), 0);
    EXPECT_FALSE(lineData(2, TranscriptLinesModel::PlayingRole).toBool());
}

TEST_F(MeetingsViewStateTest, PageAsksForAudioAndFreshLinesAtTheRightMoments)
{
    const std::int64_t older = addMeeting(QStringLiteral("Older"), at(3, 9), 10);
    m_db->meetings().setMeetingAudio(older, QStringLiteral("older.m4a.enc"), 1000);
    const std::int64_t live = addMeeting(QStringLiteral("Live"), at(4, 9), 10);
    makeModel();
    reload();
    EXPECT_TRUE(player->loads.isEmpty()) << "nothing before the page is on screen";

    state.pageShown();
    selectID(older);
    EXPECT_EQ(player->loads, QStringList{QStringLiteral("older.m4a.enc")});
    EXPECT_TRUE(state.showsAudioCard());

    // Lines stored while the shown meeting records appear; another's do not.
    selectID(live);
    recorder.kind = MeetingsViewModel::RecorderState::Kind::recording;
    recorder.meetingID = live;
    model->refreshRecorder();
    addLine(live, at(4, 9, 1), QStringLiteral("you"), QStringLiteral("new line"));
    recorder.segmentsStored = 1;
    model->refreshRecorder();
    settle();
    EXPECT_EQ(state.lines()->rowCount(), 1);

    selectID(older);
    addLine(live, at(4, 9, 2), QStringLiteral("you"), QStringLiteral("unseen"));
    recorder.segmentsStored = 2;
    model->refreshRecorder();
    settle();
    EXPECT_EQ(state.lines()->rowCount(), 0);
}

TEST_F(MeetingsViewStateTest, NamingASpeakerWritesTheMeetingAndTheKnownVoices)
{
    const std::int64_t first = addMeeting(QStringLiteral("First"), at(3, 9), 10);
    addLine(first, at(3, 9, 0), QStringLiteral("you"), QStringLiteral("hi"));
    addLine(first, at(3, 9, 1), QStringLiteral("others-1"), QStringLiteral("hello"));
    addLine(first, at(3, 9, 2), QStringLiteral("others-2"), QStringLiteral("hey"));
    const std::int64_t second = addMeeting(QStringLiteral("Second"), at(4, 9), 10);
    addLine(second, at(4, 9, 1), QStringLiteral("others-1"), QStringLiteral("again"));
    const std::vector<float> voice{0.6f, 0.8f};
    m_db->write([&](Connection& db) {
        VoiceProfile::storeSpeakerPrint(db, first, QStringLiteral("others-1"), voice, 3, false);
        VoiceProfile::storeSpeakerPrint(db, second, QStringLiteral("others-1"), voice, 3, false);
    });
    makeModel();
    reload();
    selectID(first);
    auto profiles = [this] { return m_db->read([](Connection& db) { return VoiceProfile::all(db); }); };

    SpeakerRenameState& rename = *state.rename();
    // The microphone's speaker never opens the sheet.
    state.beginRenaming(0);
    EXPECT_TRUE(rename.renaming().isEmpty());

    state.beginRenaming(1);
    EXPECT_EQ(rename.renaming(), QStringLiteral("others-1"));
    EXPECT_EQ(rename.renameTitle(), QStringLiteral("Name Speaker 1"));
    EXPECT_TRUE(rename.property("renameDraft").toString().isEmpty());
    rename.setProperty("renameDraft", QStringLiteral(" \tAna  "));
    rename.saveSpeakerName();
    settle();
    EXPECT_TRUE(rename.renaming().isEmpty());
    EXPECT_EQ(m_db->meetings().meeting(first)->speakerNameMap().value(QStringLiteral("others-1")), QStringLiteral("Ana"));
    EXPECT_EQ(lineData(1, TranscriptLinesModel::SpeakerRole).toString(), QStringLiteral("Ana"));
    ASSERT_EQ(profiles().size(), 1);
    EXPECT_EQ(profiles()[0].name, QStringLiteral("Ana"));

    // Opening again shows the stored name; the title keeps the default.
    state.beginRenaming(1);
    EXPECT_EQ(rename.property("renameDraft").toString(), QStringLiteral("Ana"));
    EXPECT_EQ(rename.renameTitle(), QStringLiteral("Name Speaker 1"));
    rename.cancelRename();

    // A label without a print gets the name but teaches no voice.
    state.beginRenaming(2);
    rename.setProperty("renameDraft", QStringLiteral("Bo"));
    rename.saveSpeakerName();
    settle();
    EXPECT_EQ(m_db->meetings().meeting(first)->speakerNameMap().value(QStringLiteral("others-2")), QStringLiteral("Bo"));
    EXPECT_EQ(profiles().size(), 1);

    // A name differing only in case folds into the known voice.
    selectID(second);
    state.beginRenaming(0);
    rename.setProperty("renameDraft", QStringLiteral("ANA"));
    rename.saveSpeakerName();
    settle();
    ASSERT_EQ(profiles().size(), 1);
    EXPECT_EQ(profiles()[0].name, QStringLiteral("Ana"));
    EXPECT_EQ(profiles()[0].meetings, 2);

    // A blank name removes the chosen name and leaves the voices alone.
    selectID(first);
    state.beginRenaming(1);
    rename.setProperty("renameDraft", QStringLiteral("   "));
    rename.saveSpeakerName();
    settle();
    EXPECT_FALSE(m_db->meetings().meeting(first)->speakerNameMap().contains(QStringLiteral("others-1")));
    EXPECT_EQ(lineData(1, TranscriptLinesModel::SpeakerRole).toString(), QStringLiteral("Speaker 1"));
    EXPECT_EQ(profiles()[0].meetings, 2);
}

TEST_F(MeetingsViewStateTest, TheSheetsPanelRecordsAndForgetsTheMeetingsPage)
{
    const std::int64_t id = addMeeting(QStringLiteral("Shared"), at(4, 9), 10);
    summarise(id, QStringLiteral("Shared"), QStringLiteral("Done."), QString(), QString());
    const std::int64_t other = addMeeting(QStringLiteral("Other"), at(4, 8), 10);
    makeModel();
    reload();
    selectID(id);
    state.pageShown();
    MeetingShareState& share = *state.share();
    EXPECT_FALSE(share.linked());

    share.setShowingShareSheet(true);
    ASSERT_TRUE(share.panel());
    EXPECT_FALSE(share.panel()->slug());
    share.setProperty("shareTranscript", false);
    share.panel()->startUpload();
    settle();
    ASSERT_EQ(sentPages.size(), 1u);
    EXPECT_FALSE(sentPages[0].transcript) << "the switch was off";
    EXPECT_TRUE(share.linked());
    EXPECT_EQ(share.panel()->slug(), std::optional<QString>(QStringLiteral("page-1"))) << "the panel moves on to the page";
    selectID(other);
    EXPECT_FALSE(share.linked()) << "another meeting's link does not count";
    selectID(id);
    EXPECT_TRUE(share.linked()) << "read back from the store";

    // A sheet opened again starts from the recorded page; its removal
    // forgets the row.
    share.setShowingShareSheet(false);
    share.setShowingShareSheet(true);
    ASSERT_TRUE(share.panel());
    EXPECT_EQ(share.panel()->slug(), std::optional<QString>(QStringLiteral("page-1")));
}

} // namespace
} // namespace tavrik::test
