// The meetings window's model over a real keyed store and a real meetings
// folder: the list and its selection, opening an older meeting, late
// transcripts, deleting a meeting or its audio (and refusing to touch files
// a row should not name), batched translation with its context and a late
// batch, a new summary with its commitments, sealed audio and the line under
// the playhead, and what leaves the window (share content, clipboard text).
#include "ui/meetings/MeetingsViewModel.h"

#include "capture/ClipboardWatcher.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/MeetingStore.h"
#include "insights/Commitments.h"
#include "meetings/MeetingAudioTestSupport.h"
#include "meetings/audio/SealedMeetingAudioPlayer.h"
#include "models/LocalModel.h"
#include "platform/audio/AudioPlaybackFake.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/language/LanguageRecognizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

const QDateTime kBase = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);

class MeetingsViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(u"meetings"_s));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(u"outside"_s));
        m_db = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
        m_db->meetings().setCommitmentsRecorder([](Connection& writer, std::int64_t id, const QString& title, const QDateTime& madeAt,
                                                   const QStringList& decisions, const QStringList& promises, const QStringList& requests) {
            Commitments::record(writer, id, title, madeAt, decisions, promises, requests);
        });

        LocalModel::Backends backends;
        backends.cloudConfigured = [this](ModelBackend) { return m_modelAvailable; };
        backends.installed = [this](ModelPackage::Kind) -> std::optional<InstalledModel> {
            if (!m_modelAvailable)
                return std::nullopt;
            return InstalledModel{};
        };
        backends.background = [](std::function<void()>) {};
        m_model.setBackends(backends);
        chooseBackend(ModelBackend::builtIn);
        m_recognizer->hypothesis.reset();
    }

    void chooseBackend(ModelBackend backend)
    {
        LocalModel::Choice choice;
        choice.backend = backend;
        m_model.setChoice(choice);
    }

    QString meetingsFolder() const { return m_dir.filePath(u"meetings"_s); }

    std::unique_ptr<MeetingsViewModel> makeModel()
    {
        MeetingsViewModel::Services services;
        services.database = [this] { return m_open ? m_db : nullptr; };
        services.cipher = [this] { return std::optional(m_cipher); };
        services.meetingsFolder = [this] { return meetingsFolder(); };
        services.clock = &m_clock;
        services.background = [this](std::function<void()> work) {
            if (m_holdReads)
                m_reads.push_back(std::move(work));
            else
                work();
        };
        services.modelBackground = [this](std::function<void()> work) { m_modelCalls.push_back(std::move(work)); };
        services.player = m_player;
        services.model = &m_model;
        services.recognizer = m_recognizer;
        services.translate = [this](const QStringList& lines, const QString& target, const QStringList& context) {
            m_batches.append({lines, target, context});
            Translator::Outcome outcome;
            for (const QString& line : lines)
                outcome.texts.append(target + u": "_s + line);
            return outcome;
        };
        services.summarize = [this](const QList<TranscriptSegment>& lines, const QString& language, MeetingTemplate meetingTemplate,
                                    const std::optional<QString>& notes) {
            m_summaryAsked = {int(lines.size()), language, meetingTemplate, notes};
            return m_summary;
        };
        services.clipboard = m_clipboard;
        services.recorder = [this] { return m_recorder; };
        services.syncNotesFolder = [this] { ++m_notesSyncs; };
        services.markdownNote = [](const MeetingRecord& meeting, const QList<TranscriptSegment>& lines) {
            return u"# "_s + meeting.title + u"\n"_s + QString::number(lines.size()) + u" lines\n"_s;
        };
        return std::make_unique<MeetingsViewModel>(std::move(services));
    }

    // Runs what came back to the main thread.
    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    // Runs the model calls waiting, and what they send back, until none is left.
    void runModelCalls()
    {
        for (int round = 0; round < 100 && !m_modelCalls.empty(); ++round) {
            std::function<void()> call = std::move(m_modelCalls.front());
            m_modelCalls.pop_front();
            call();
            settle();
        }
    }
    void runRead(std::size_t index)
    {
        std::function<void()> read = std::move(m_reads[index]);
        m_reads.erase(m_reads.begin() + qsizetype(index));
        read();
        settle();
    }

    std::int64_t addMeeting(const QDateTime& start, double minutes, const QString& title = {}, int lines = 0)
    {
        const std::int64_t id = m_db->meetings().insertMeeting(start, u"en-US"_s);
        m_db->meetings().endMeeting(id, start.addSecs(qint64(minutes * 60)));
        if (!title.isEmpty())
            m_db->meetings().renameMeeting(id, title);
        for (int i = 0; i < lines; ++i)
            addLine(id, start.addSecs(i * 10), start.addSecs(i * 10 + 8), u"Line %1 of %2"_s.arg(i + 1).arg(id));
        return id;
    }
    void addLine(std::int64_t meeting, const QDateTime& at, const QDateTime& endAt, const QString& text, const QString& speaker = u"you"_s)
    {
        TranscriptSegment line;
        line.meetingID = meeting;
        line.at = at;
        line.endAt = endAt;
        line.speaker = speaker;
        line.text = text;
        m_db->meetings().insertTranscriptSegment(line);
    }
    // A sealed recording of `seconds` in the meetings folder under the
    // meeting's name, sealed for `sealedFor`; its path is stored on the row.
    QString addAudio(std::int64_t meeting, double seconds = 3, std::optional<std::int64_t> sealedFor = std::nullopt)
    {
        const QString plain = m_dir.filePath(u"outside/%1.m4a"_s.arg(meeting));
        {
            ManualClock clock;
            MeetingAudioWriter writer(plain, clock);
            test::recordMeeting(writer, clock, seconds);
        }
        const QString path = QDir(meetingsFolder()).filePath(u"%1.m4a.enc"_s.arg(meeting));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(m_cipher.seal(test::readAll(plain), SegmentCipher::meetingAudioID(sealedFor.value_or(meeting))));
        out.close();
        QFile::remove(plain);
        m_db->meetings().setMeetingAudio(meeting, path, out.size());
        return path;
    }
    void reload(MeetingsViewModel& model)
    {
        model.reload(m_db);
        settle();
    }
    void loadAudio(MeetingsViewModel& model)
    {
        model.loadAudio();
        for (int i = 0; i < 100 && m_player->loading(); ++i)
            QCoreApplication::processEvents();
        settle();
    }

    struct Batch {
        QStringList lines;
        QString target;
        QStringList context;
    };
    struct SummaryAsked {
        int lines = 0;
        QString language;
        MeetingTemplate meetingTemplate = MeetingTemplate::general;
        std::optional<QString> notes;
    };

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    bool m_open = true;
    ManualClock m_clock{kBase.addDays(1)};
    SegmentCipher m_cipher{test::testKey(7)};
    std::shared_ptr<AudioPlaybackFake> m_playback = std::make_shared<AudioPlaybackFake>();
    std::shared_ptr<SealedMeetingAudioPlayer> m_player = std::make_shared<SealedMeetingAudioPlayer>(
        m_playback, m_clock, m_dir.filePath(u"meetings"_s), [](std::function<void()> work) { work(); });
    LocalModel m_model;
    bool m_modelAvailable = true;
    std::shared_ptr<LanguageRecognizerFake> m_recognizer = std::make_shared<LanguageRecognizerFake>();
    std::shared_ptr<ClipboardWriterFake> m_clipboard = std::make_shared<ClipboardWriterFake>();
    MeetingsViewModel::RecorderState m_recorder;
    bool m_holdReads = false;
    std::deque<std::function<void()>> m_reads;
    std::deque<std::function<void()>> m_modelCalls;
    QList<Batch> m_batches;
    MeetingSummary m_summary;
    std::optional<SummaryAsked> m_summaryAsked;
    int m_notesSyncs = 0;
};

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
    model->setTranslationLanguage(u"de"_s);
    model->setTranslations({{1, u"Zeile"_s}});

    // Still listed: the fresh row and its lines, translations untouched.
    m_db->meetings().renameMeeting(older, u"Renamed"_s);
    addLine(older, kBase.addSecs(100), kBase.addSecs(110), u"A late line"_s);
    reload(*model);
    EXPECT_EQ(model->selected()->id, older);
    EXPECT_EQ(model->selected()->title, u"Renamed"_s);
    EXPECT_EQ(model->transcript().size(), 3);
    EXPECT_EQ(model->translationLanguage(), u"de"_s);
    EXPECT_EQ(model->translations().size(), 1);

    // Deleted elsewhere: the newest is chosen and the translation goes.
    m_db->meetings().deleteMeeting(older);
    reload(*model);
    EXPECT_EQ(model->selected()->id, newer);
    EXPECT_FALSE(model->translationLanguage());
    EXPECT_TRUE(model->translations().isEmpty());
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

TEST_F(MeetingsViewModelTest, TranslatesInBatchesOfTwentyWithTheThreeLinesBefore)
{
    addMeeting(kBase, 30, u"Long"_s, 45);
    auto model = makeModel();
    reload(*model);
    ASSERT_EQ(model->transcript().size(), 45);

    model->translate(u"de"_s);
    EXPECT_TRUE(model->translating());
    EXPECT_EQ(model->translationLanguage(), u"de"_s);
    runModelCalls();
    EXPECT_FALSE(model->translating());
    ASSERT_EQ(m_batches.size(), 3);
    EXPECT_EQ(m_batches[0].lines.size(), 20);
    EXPECT_EQ(m_batches[1].lines.size(), 20);
    EXPECT_EQ(m_batches[2].lines.size(), 5);
    EXPECT_TRUE(m_batches[0].context.isEmpty());
    const auto text = [&](int n) { return model->transcript().at(n - 1).text; };
    EXPECT_EQ(m_batches[1].context, (QStringList{text(18), text(19), text(20)}));
    EXPECT_EQ(m_batches[2].context, (QStringList{text(38), text(39), text(40)}));
    EXPECT_EQ(model->translations().size(), 45);
    EXPECT_EQ(model->translations().value(*model->transcript().at(44).id), u"de: "_s + text(45));
    EXPECT_EQ(model->translationEngine(), Translator::Engine::model);
}

TEST_F(MeetingsViewModelTest, LinesAlreadyInTheTargetLanguageAreNotSent)
{
    addMeeting(kBase, 5, u"German"_s, 3);
    auto model = makeModel();
    reload(*model);

    // Sure enough: nothing to send, the run ends at once.
    m_recognizer->hypothesis = LanguageHypothesis{u"de"_s, 0.8};
    model->translate(u"de"_s);
    EXPECT_FALSE(model->translating());
    EXPECT_EQ(model->translationLanguage(), u"de"_s);
    EXPECT_TRUE(m_modelCalls.empty());

    // Not sure enough: sent.
    m_recognizer->hypothesis = LanguageHypothesis{u"de"_s, 0.79};
    model->translate(u"de"_s);
    runModelCalls();
    ASSERT_EQ(m_batches.size(), 1);
    EXPECT_EQ(m_batches[0].lines.size(), 3);

    // Without an answer model nothing changes at all.
    m_modelAvailable = false;
    model->hideTranslation();
    model->translate(u"fr"_s);
    EXPECT_FALSE(model->translationLanguage());
    EXPECT_EQ(m_batches.size(), 1);
}

TEST_F(MeetingsViewModelTest, ABatchReturningAfterTheMeetingOrLanguageChangedIsDropped)
{
    const std::int64_t other = addMeeting(kBase, 5, u"Other"_s, 2);
    const std::int64_t shown = addMeeting(kBase.addSecs(600), 30, u"Shown"_s, 25);
    auto model = makeModel();
    reload(*model);
    ASSERT_EQ(model->selected()->id, shown);

    model->translate(u"de"_s);
    ASSERT_EQ(m_modelCalls.size(), 1u);
    model->select(other);
    settle();
    runModelCalls();
    EXPECT_TRUE(model->translations().isEmpty()) << "the late batch belongs to another meeting";
    EXPECT_FALSE(model->translating());
    EXPECT_EQ(m_batches.size(), 1) << "and no further batch goes out";

    // The same for a language switched off and on again meanwhile.
    model->select(shown);
    settle();
    model->translate(u"de"_s);
    model->hideTranslation();
    model->setTranslationLanguage(u"fr"_s);
    runModelCalls();
    EXPECT_TRUE(model->translations().isEmpty());
    EXPECT_FALSE(model->translating());
}

TEST_F(MeetingsViewModelTest, ASummaryStoresItsJoinedListsAndCommitments)
{
    const std::int64_t id = addMeeting(kBase, 30, {}, 4);
    m_db->meetings().setMeetingTemplate(id, u"noSuchTemplate"_s);
    auto model = makeModel();
    reload(*model);
    m_db->meetings().setMeetingNotes(id, u"Bring the numbers"_s); // after the page loaded

    m_summary = {u"Budget review"_s, u"We went through the budget."_s, {u"Keep the plan"_s, u"Hire one more"_s},
                 {u"Ayse sends the report by Friday"_s}, {u"Check the invoices"_s}};
    model->summarize();
    EXPECT_TRUE(model->summarizing());
    model->summarize(); // one at a time
    EXPECT_EQ(m_modelCalls.size(), 1u);
    runModelCalls();
    EXPECT_FALSE(model->summarizing());

    ASSERT_TRUE(m_summaryAsked);
    EXPECT_EQ(m_summaryAsked->lines, 4);
    EXPECT_EQ(m_summaryAsked->meetingTemplate, MeetingTemplate::general);
    EXPECT_EQ(m_summaryAsked->notes, u"Bring the numbers"_s);
    const MeetingRecord stored = *m_db->meetings().meeting(id);
    EXPECT_EQ(stored.title, u"Budget review"_s);
    EXPECT_EQ(stored.decisions, u"Keep the plan\nHire one more"_s);
    EXPECT_EQ(stored.actionItems, u"Ayse sends the report by Friday"_s);
    const auto commitments =
        m_db->read([&](Connection& reader) { return reader.queryValue<std::int64_t>("SELECT count(*) FROM commitment WHERE meetingID = ?", id).value(); });
    EXPECT_EQ(commitments, 4);
    EXPECT_EQ(m_notesSyncs, 1);
    EXPECT_EQ(model->selected()->title, u"Budget review"_s) << "reloaded";
}

TEST_F(MeetingsViewModelTest, TheLineUnderThePlayheadFollowsSpansThenTheLastBegun)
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
        const std::optional<TranscriptSegment> found = MeetingsViewModel::lineAt(lines, at(c.second));
        EXPECT_EQ(found ? found->id : std::nullopt, c.expected);
    }
}

TEST_F(MeetingsViewModelTest, PlaysSealedAudioAndSeeksWithinIt)
{
    const std::int64_t id = m_db->meetings().insertMeeting(kBase, u"en-US"_s);
    m_db->meetings().endMeeting(id, kBase.addSecs(6));
    addLine(id, kBase.addSecs(-2), kBase.addSecs(1), u"Before the start"_s);
    addLine(id, kBase.addSecs(2), kBase.addSecs(3), u"Second"_s);
    addAudio(id, 5);
    auto model = makeModel();
    reload(*model);
    EXPECT_FALSE(model->playingLine()) << "nothing loaded";

    loadAudio(*model);
    ASSERT_GT(m_player->duration(), 4);
    EXPECT_FALSE(m_player->error());
    ASSERT_TRUE(model->playingLine());
    EXPECT_EQ(model->playingLine()->text, u"Before the start"_s);

    model->seek(model->transcript().at(1));
    EXPECT_DOUBLE_EQ(m_player->currentTime(), 2);
    EXPECT_EQ(model->playingLineID(), *model->transcript().at(1).id);
    model->seek(model->transcript().at(0));
    EXPECT_DOUBLE_EQ(m_player->currentTime(), 0) << "a line begun before the meeting seeks to its start";
    model->seekPlayer(1e6);
    EXPECT_NEAR(m_player->currentTime(), m_player->duration() - 0.05, 1e-6);

    model->loadAudio(); // the same meeting again: nothing reloads
    EXPECT_FALSE(m_player->loading());
}

TEST_F(MeetingsViewModelTest, AudioSealedForAnotherMeetingCannotBeRead)
{
    const std::int64_t id = addMeeting(kBase, 5, u"Sealed wrongly"_s, 1);
    addAudio(id, 3, id + 1);
    auto model = makeModel();
    reload(*model);
    loadAudio(*model);
    EXPECT_EQ(model->playerError(), u"The audio could not be read."_s);
    EXPECT_EQ(model->playerDuration(), 0);
}

TEST_F(MeetingsViewModelTest, ShareContentCopiedSummaryAndNames)
{
    auto model = makeModel();
    EXPECT_FALSE(model->shareContent(true));
    EXPECT_TRUE(model->markdownNote().isEmpty());

    struct Case {
        std::optional<int> seconds;
        qint64 minutes;
    };
    for (const Case& c : {Case{std::nullopt, 0}, Case{89, 1}, Case{29, 0}, Case{90, 2}}) {
        const std::int64_t id = m_db->meetings().insertMeeting(kBase.addDays(-5), u"en-US"_s);
        if (c.seconds)
            m_db->meetings().endMeeting(id, kBase.addDays(-5).addSecs(*c.seconds));
        model->open(m_db, id);
        settle();
        EXPECT_EQ(model->shareContent(false)->durationMinutes, c.minutes) << c.seconds.value_or(-1);
    }

    const std::int64_t id = addMeeting(kBase, 30, {}, 0);
    addLine(id, kBase, kBase.addSecs(3), u"Hello"_s, u"others-2"_s);
    m_db->meetings().saveMeetingSummary(id, {}, u"All fine."_s, u""_s, u"- alpha\n\n\u2022 beta \n\u2610"_s, u""_s);
    m_db->meetings().renameMeeting(id, {});
    model->open(m_db, id);
    settle();

    const auto withLines = model->shareContent(true);
    ASSERT_TRUE(withLines);
    EXPECT_EQ(withLines->startedAt, u"2026-03-10T09:00:00Z"_s);
    EXPECT_EQ(withLines->durationMinutes, 30);
    EXPECT_EQ(withLines->summary, u"All fine."_s);
    EXPECT_TRUE(withLines->decisions.isEmpty());
    EXPECT_EQ(withLines->actionItems, (QStringList{u"alpha"_s, u"beta"_s}));
    ASSERT_TRUE(withLines->transcript);
    ASSERT_EQ(withLines->transcript->size(), 1);
    EXPECT_EQ(withLines->transcript->first().speaker, u"Speaker 2"_s);
    EXPECT_FALSE(model->shareContent(false)->transcript) << "absent, not empty";
    EXPECT_FALSE(model->shareContentMap(false).contains(u"transcript"_s));
    EXPECT_TRUE(MeetingsViewModel::listItems(std::nullopt).isEmpty());

    EXPECT_TRUE(model->pdfName().startsWith(u"Meeting "_s));
    EXPECT_TRUE(model->reminderNote().startsWith(u"From Tavrik \u00B7 Meeting \u00B7 "_s));

    model->copySummary();
    EXPECT_EQ(m_clipboard->writes, 1);
    EXPECT_TRUE(m_clipboard->formats.contains(ClipboardWatcher::kOwnContentType));
    const QStringList copied = m_clipboard->text.split(u'\n');
    EXPECT_EQ(copied.first(), u"Meeting"_s);
    EXPECT_TRUE(m_clipboard->text.contains(u"\n\nAll fine.\n\nAction items:\n"_s));
    EXPECT_FALSE(m_clipboard->text.contains(u"Decisions:"_s)) << "an empty decisions text has no section";
    EXPECT_TRUE(model->copied());
    m_clock.advance(1499ms);
    settle();
    EXPECT_TRUE(model->copied());
    m_clock.advance(1ms);
    settle();
    EXPECT_FALSE(model->copied());

    model->copyMarkdown();
    EXPECT_EQ(m_clipboard->text, u"# \n1 lines\n"_s);
    EXPECT_TRUE(m_clipboard->formats.contains(ClipboardWatcher::kOwnContentType));
    const QString saved = m_dir.filePath(u"outside/note.md"_s);
    ASSERT_TRUE(model->saveMarkdown(QUrl::fromLocalFile(saved)));
    EXPECT_EQ(QFile::permissions(saved), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST_F(MeetingsViewModelTest, NamesSpeakersAndKeepsTheNewestSharedLink)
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

    EXPECT_TRUE(model->meetingLink().isEmpty());
    model->saveMeetingLink(u"first"_s, u"https://example.com/first"_s);
    m_clock.advance(1000ms);
    model->saveMeetingLink(u"second"_s, u"https://example.com/second"_s);
    EXPECT_EQ(model->meetingLink().value(u"slug"_s), u"second"_s);
    EXPECT_EQ(model->meetingLink().value(u"title"_s), u"Named"_s);
    model->removeMeetingLink(u"second"_s);
    EXPECT_EQ(model->meetingLink().value(u"slug"_s), u"first"_s);
}

TEST_F(MeetingsViewModelTest, TheSummaryLineNamesWhereTheModelRuns)
{
    auto model = makeModel();
    EXPECT_EQ(model->summaryEngineText(), MeetingsViewModel::kOnDeviceModel);
    chooseBackend(ModelBackend::anthropic);
    model->refreshModel();
    EXPECT_EQ(model->summaryEngineText(), m_model.displayName());
    m_modelAvailable = false;
    model->refreshModel();
    EXPECT_EQ(model->summaryEngineText(), MeetingsViewModel::kExtractiveSummary);
    EXPECT_FALSE(model->modelAvailable());
}

} // namespace
} // namespace tavrik
