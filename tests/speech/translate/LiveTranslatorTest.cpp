// The live translator over a real encrypted database, a manual clock, a
// scripted model and background work the test runs by hand: the kept lines,
// batch sizes, a model slower than the time limit, notes, questions, and the
// panel's keys, dismissal and live-preview flag.
#include "speech/translate/LiveTranslator.h"

#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/MeetingStore.h"
#include "database/Records.h"
#include "models/LocalModel.h"
#include "platform/language/LanguageRecognizer.h"
#include "platform/translation/SystemTranslation.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

namespace tavrik {
namespace {

using namespace std::chrono_literals;

// Texts that start with "tr:" are surely Turkish, others only probably English.
class ScriptedRecognizer final : public LanguageRecognizer {
public:
    std::optional<LanguageHypothesis> dominantLanguage(QStringView text) override
    {
        if (text.startsWith(u"tr:"))
            return LanguageHypothesis{QStringLiteral("tr"), 0.95};
        return LanguageHypothesis{QStringLiteral("en"), 0.6};
    }
    QStringList preferredLanguages() override { return {QStringLiteral("en-US")}; }
};

LiveTranslator::Situation situation(std::optional<std::int64_t> recording, bool ambient = false, bool starting = false,
                                    bool stopping = false, std::optional<QDateTime> suggestionSince = std::nullopt,
                                    bool meetingRecording = false)
{
    LiveTranslator::Situation s;
    s.recording = recording;
    s.ambient = ambient;
    s.starting = starting;
    s.stopping = stopping;
    s.suggestionSince = suggestionSince;
    s.meetingRecording = meetingRecording;
    return s;
}

class LiveTranslatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
        m_settings = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        m_meeting = m_db->meetings().insertMeeting(m_clock.now(), QStringLiteral("en-US"));

        LocalModel::Backends backends;
        backends.cloudConfigured = [this](ModelBackend) { return m_modelAvailable; };
        backends.cloudComplete = [this](ModelBackend, const QString&, const QString& system, const QString& user, bool) {
            m_prompts.append({system, user});
            return m_replies.empty() ? QString() : m_replies.takeFirst();
        };
        backends.background = [](std::function<void()>) {};
        m_model.setBackends(backends);
        LocalModel::Choice choice;
        choice.backend = ModelBackend::anthropic;
        m_model.setChoice(choice);

        m_live = makeLive();
    }

    std::unique_ptr<LiveTranslator> makeLive()
    {
        LiveTranslator::Services services;
        services.database = [this] { return m_db; };
        services.situation = [this] { return m_situation; };
        services.settings = m_settings.get();
        services.model = &m_model;
        services.recognizer = std::make_shared<ScriptedRecognizer>();
        services.onDevice = m_onDevice;
        services.clock = &m_clock;
        services.background = [this](std::function<void()> work) { m_jobs.push_back(std::move(work)); };
        services.modelBackground = [this](std::function<void()> work) {
            if (m_holdModel)
                m_held.push_back(std::move(work));
            else
                m_jobs.push_back(std::move(work));
        };
        services.setLivePreview = [this](bool on) { m_preview = on; };
        return std::make_unique<LiveTranslator>(std::move(services));
    }

    void say(const QString& text, const QString& speaker = QStringLiteral("you"))
    {
        TranscriptSegment line;
        line.meetingID = m_meeting;
        line.at = m_clock.now().addSecs(m_said++);
        line.endAt = line.at.addSecs(1);
        line.speaker = speaker;
        line.text = text;
        m_db->meetings().insertTranscriptSegment(line);
    }

    // Runs background work, then what it handed back to the main thread,
    // until both are done; held model calls stay held.
    void settle()
    {
        for (int round = 0; round < 100; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            if (m_jobs.empty())
                return;
            std::deque<std::function<void()>> jobs;
            jobs.swap(m_jobs);
            for (std::function<void()>& job : jobs)
                job();
        }
    }

    // The model call the test held back; it runs when the test says.
    std::function<void()> heldCall()
    {
        EXPECT_EQ(m_held.size(), 1u);
        if (m_held.empty())
            return [] {};
        std::function<void()> held = std::move(m_held.front());
        m_held.pop_front();
        return held;
    }

    QStringList translationsOf(const QList<LiveTranslator::Line>& lines)
    {
        QStringList out;
        for (const LiveTranslator::Line& line : lines)
            out.append(line.translation.value_or(QStringLiteral("-")));
        return out;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    std::unique_ptr<QSettings> m_settings;
    std::int64_t m_meeting = 0;
    int m_said = 0;
    ManualClock m_clock{QDateTime::fromSecsSinceEpoch(1'733'405'400, Qt::UTC)};
    LocalModel m_model;
    bool m_modelAvailable = true;
    QStringList m_replies;
    QList<std::pair<QString, QString>> m_prompts;
    std::shared_ptr<SystemTranslationFake> m_onDevice = std::make_shared<SystemTranslationFake>();
    LiveTranslator::Situation m_situation;
    std::deque<std::function<void()>> m_jobs;
    bool m_holdModel = false;
    std::deque<std::function<void()>> m_held;
    std::optional<bool> m_preview;
    std::unique_ptr<LiveTranslator> m_live;
};

TEST_F(LiveTranslatorTest, KeepsTheLatestSixtyLinesInOrderAndReadsOnlyNewRows)
{
    for (int i = 1; i <= 61; ++i)
        say(QStringLiteral("line %1").arg(i));
    m_live->begin(m_meeting);
    settle();
    ASSERT_EQ(m_live->lines().size(), 60);
    EXPECT_EQ(m_live->lines().first().text, QStringLiteral("line 2"));
    EXPECT_EQ(m_live->lines().last().text, QStringLiteral("line 61"));
    EXPECT_EQ(m_live->lastID(), m_live->lines().last().id);

    say(QStringLiteral("line 62"), QStringLiteral("others-2"));
    m_clock.advance(1s);
    settle();
    ASSERT_EQ(m_live->lines().size(), 60);
    EXPECT_EQ(m_live->lines().first().text, QStringLiteral("line 3"));
    EXPECT_EQ(m_live->lines().last().speaker, QStringLiteral("others-2"));

    m_clock.advance(3s);
    settle();
    EXPECT_EQ(m_live->lines().size(), 60) << "no row is read twice";
}

TEST_F(LiveTranslatorTest, BeginTwiceKeepsTheMeetingAnotherMeetingStartsAfresh)
{
    say(QStringLiteral("hello"));
    m_live->begin(m_meeting);
    settle();
    m_live->setNotes(QStringLiteral("todo"));
    m_live->begin(m_meeting);
    settle();
    EXPECT_EQ(m_live->lines().size(), 1);
    EXPECT_EQ(m_live->notes(), QStringLiteral("todo"));

    m_settings->setValue(QStringLiteral("meetingTemplate"), QStringLiteral("standup"));
    const std::int64_t other = m_db->meetings().insertMeeting(m_clock.now(), QStringLiteral("en-US"));
    m_live->begin(other);
    EXPECT_TRUE(m_live->lines().isEmpty());
    EXPECT_TRUE(m_live->notes().isEmpty());
    EXPECT_EQ(m_live->lastID(), 0);
    EXPECT_EQ(m_live->meetingTemplate(), MeetingTemplate::standup);
}

TEST_F(LiveTranslatorTest, BatchesHoldThreeLinesForTheModelAndEightOnDevice)
{
    for (int i = 1; i <= 12; ++i)
        say(QStringLiteral("sentence %1").arg(i));
    m_live->setLanguage(QStringLiteral("de"));
    m_replies = {QStringLiteral("1| a\n2| b\n3| c"), QStringLiteral("1| d\n2| e\n3| f")};
    m_onDevice->pairStatus = std::nullopt;
    m_live->begin(m_meeting);
    settle();
    ASSERT_GE(m_prompts.size(), 2);
    EXPECT_TRUE(m_prompts[0].second.endsWith(QStringLiteral("1| sentence 1\n2| sentence 2\n3| sentence 3")));
    EXPECT_TRUE(m_prompts[1].second.startsWith(QStringLiteral(
        "Earlier in the conversation (context only, do not translate):\nsentence 1\nsentence 2\nsentence 3\n\nTranslate:\n")));
    EXPECT_TRUE(m_prompts[1].second.endsWith(QStringLiteral("1| sentence 4\n2| sentence 5\n3| sentence 6")));
    EXPECT_EQ(translationsOf(m_live->lines()).mid(0, 6), (QStringList{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(m_live->engine(), Translator::Engine::model);

    // The on-device engine answers: the following batch holds eight lines.
    m_live->setLanguage(QStringLiteral("fr"));
    m_onDevice->pairStatus = false;
    m_onDevice->every = QStringLiteral("x");
    settle();
    EXPECT_EQ(m_onDevice->translateCalls, 3) << "3 lines, then 8, then the last one";
    EXPECT_EQ(m_onDevice->lastLines.size(), 1);
    EXPECT_EQ(m_live->translations().size(), 12);
    EXPECT_FALSE(m_live->translating());
}

TEST_F(LiveTranslatorTest, ASlowModelIsGivenUpAfterTwentyFiveSecondsAndItsLateTextsStillCount)
{
    for (int i = 1; i <= 5; ++i)
        say(QStringLiteral("sentence %1").arg(i));
    m_live->setLanguage(QStringLiteral("de"));
    m_holdModel = true;
    m_live->begin(m_meeting);
    settle(); // lines in; the first batch's model call is held
    std::function<void()> slowCall = heldCall();
    EXPECT_TRUE(m_live->working());

    m_clock.advance(24s);
    settle();
    EXPECT_TRUE(m_live->working());
    m_clock.advance(1s);
    settle();
    EXPECT_FALSE(m_live->working()) << "the pass went on at 25 s";
    EXPECT_EQ(m_live->engine(), std::nullopt);
    EXPECT_EQ(m_live->attempts().value(m_live->lines()[0].id), 1);
    EXPECT_EQ(m_live->attempts().value(m_live->lines()[2].id), 1);
    EXPECT_TRUE(m_held.empty()) << "no second request while the first is open";

    m_clock.advance(15s);
    settle();
    EXPECT_TRUE(m_prompts.isEmpty());
    m_replies = {QStringLiteral("1| eins\n2| zwei"), QStringLiteral("1| drei\n2| vier\n3| fünf")};
    m_holdModel = false;
    slowCall(); // the model answers at 40 s
    settle();
    EXPECT_EQ(translationsOf(m_live->lines()), (QStringList{"eins", "zwei", "drei", "vier", "fünf"}));
    EXPECT_FALSE(m_live->attempts().contains(m_live->lines()[0].id)) << "a late text clears the failed attempt";
    ASSERT_EQ(m_prompts.size(), 2);
    EXPECT_TRUE(m_prompts[1].second.endsWith(QStringLiteral("1| sentence 3\n2| sentence 4\n3| sentence 5")));
    EXPECT_FALSE(m_live->translating());
}

TEST_F(LiveTranslatorTest, ALateAnswerForAnotherLanguageIsDropped)
{
    say(QStringLiteral("sentence 1"));
    m_live->setLanguage(QStringLiteral("de"));
    m_holdModel = true;
    m_live->begin(m_meeting);
    settle();
    std::function<void()> slowCall = heldCall();
    m_clock.advance(25s);
    m_live->setLanguage(QStringLiteral("fr"));
    settle();
    EXPECT_TRUE(m_held.empty());
    m_replies = {QStringLiteral("1| eins"), QStringLiteral("1| un")};
    m_holdModel = false;
    slowCall();
    settle();
    EXPECT_EQ(translationsOf(m_live->lines()), (QStringList{"un"}));
}

TEST_F(LiveTranslatorTest, LinesFailingTwiceAreGivenUpAndLinesInTheTargetLanguageAreNeverSent)
{
    say(QStringLiteral("tr:Merhaba"));
    say(QStringLiteral("sentence 1"));
    m_live->setLanguage(QStringLiteral("tr"));
    m_live->begin(m_meeting);
    settle();
    ASSERT_EQ(m_prompts.size(), 2) << "one empty answer per attempt, then given up";
    EXPECT_EQ(m_prompts[0].second,
              QStringLiteral("Earlier in the conversation (context only, do not translate):\ntr:Merhaba\n\nTranslate:\n1| sentence 1"));
    const LiveTranslator::Line turkish = m_live->lines()[0];
    const LiveTranslator::Line english = m_live->lines()[1];
    EXPECT_TRUE(m_live->untranslatable().contains(english.id));
    EXPECT_FALSE(m_live->attempts().contains(turkish.id));
    EXPECT_FALSE(m_live->isPending(turkish));
    EXPECT_FALSE(m_live->isPending(english));

    m_replies = {QStringLiteral("1| Cümle")};
    m_live->setLanguage(QStringLiteral("tr")); // a new choice tries again
    settle();
    EXPECT_EQ(m_live->lines()[1].translation, QStringLiteral("Cümle"));
}

TEST_F(LiveTranslatorTest, SwitchingTranslationOffDropsTheBatchInFlight)
{
    say(QStringLiteral("sentence 1"));
    m_live->setLanguage(QStringLiteral("de"));
    m_holdModel = true;
    m_live->begin(m_meeting);
    settle();
    std::function<void()> call = heldCall();
    m_live->setLanguage(std::nullopt);
    m_replies = {QStringLiteral("1| eins")};
    call();
    settle();
    EXPECT_TRUE(m_live->translations().isEmpty());
    EXPECT_FALSE(m_live->translating());
    EXPECT_FALSE(m_live->working());
    EXPECT_FALSE(m_settings->contains(QStringLiteral("liveTranslationLanguage")));
}

TEST_F(LiveTranslatorTest, WithoutAModelNothingIsTranslated)
{
    m_modelAvailable = false;
    say(QStringLiteral("sentence 1"));
    m_live->setLanguage(QStringLiteral("de"));
    m_live->begin(m_meeting);
    settle();
    EXPECT_TRUE(m_prompts.isEmpty());
    EXPECT_TRUE(m_live->isPending(m_live->lines()[0]));
}

TEST_F(LiveTranslatorTest, NotesAreWrittenOnceASecondAfterTheLastEditTrimmed)
{
    m_live->begin(m_meeting);
    settle();
    const auto storedNotes = [this] { return m_db->meetings().meeting(m_meeting)->userNotes.value_or(QString()); };
    m_live->setNotes(QStringLiteral(" a"));
    for (const QString& text : {QStringLiteral(" ab"), QStringLiteral(" abc"), QStringLiteral(" abc\n")}) {
        m_clock.advance(900ms);
        settle();
        EXPECT_TRUE(storedNotes().isEmpty());
        m_live->setNotes(text);
    }
    m_clock.advance(999ms);
    settle();
    EXPECT_TRUE(storedNotes().isEmpty());
    m_clock.advance(1ms);
    settle();
    EXPECT_EQ(storedNotes(), QStringLiteral("abc"));
    EXPECT_EQ(m_live->notes(), QStringLiteral(" abc\n"));

    m_live->setTemplate(MeetingTemplate::interview);
    settle();
    EXPECT_EQ(m_db->meetings().meeting(m_meeting)->template_, QStringLiteral("interview"));
}

TEST_F(LiveTranslatorTest, QuestionsAreAnsweredFromTheTranscriptSoFar)
{
    m_live->begin(m_meeting);
    settle();
    m_live->ask(QStringLiteral("  \n"));
    EXPECT_EQ(m_live->answer(), std::nullopt);
    m_live->ask(QStringLiteral("When is the launch?"));
    EXPECT_EQ(m_live->answer(), QStringLiteral("Nothing has been said yet."));

    say(QStringLiteral("The launch moves to Friday."));
    say(QStringLiteral("Fine by me."), QStringLiteral("others-2"));
    m_clock.advance(1s);
    settle();
    m_replies = {QStringLiteral("  On Friday.\n")};
    m_live->ask(QStringLiteral(" When is the launch? "));
    EXPECT_TRUE(m_live->asking());
    m_live->ask(QStringLiteral("Another question"));
    settle();
    ASSERT_EQ(m_prompts.size(), 1) << "a question while one is answered is ignored";
    EXPECT_EQ(m_live->answer(), QStringLiteral("On Friday."));
    EXPECT_FALSE(m_live->asking());
    EXPECT_TRUE(m_prompts[0].first.startsWith(QStringLiteral(
        "Answer the user's question about the meeting happening now, using only the transcript so far. Be brief: one to three sentences. "
        "If it was not said, say so. Answer in English.")));
    EXPECT_EQ(m_prompts[0].second,
              QStringLiteral("Transcript so far:\nYou: The launch moves to Friday.\nSpeaker 2: Fine by me.\n\n"
                             "Question: When is the launch?"));

    m_live->ask(QStringLiteral("Who agreed?"));
    settle();
    EXPECT_EQ(m_live->answer(), QStringLiteral("The model did not answer. Try again in a moment."));
    m_modelAvailable = false;
    m_live->ask(QStringLiteral("Who agreed?"));
    EXPECT_EQ(m_live->answer(), QStringLiteral("Choose a model in Settings → Models to ask about the meeting."));
}

TEST_F(LiveTranslatorTest, PanelKeyFollowsTheRecorderTheLingeringMeetingAndTheSuggestion)
{
    struct Case {
        const char* name;
        LiveTranslator::Situation situation;
        std::optional<QString> key;
    };
    const QDateTime since = QDateTime::fromSecsSinceEpoch(1'733'405'400, Qt::UTC);
    const Case cases[] = {
        {"nothing", {}, std::nullopt},
        {"meeting", situation(42), QStringLiteral("meeting-42")},
        {"ambient memory is no meeting", situation(9, true), std::nullopt},
        {"starting", situation({}, false, true, false, since), QStringLiteral("busy")},
        {"stopping", situation({}, false, false, true), QStringLiteral("busy")},
        {"suggestion", situation({}, false, false, false, since), QStringLiteral("suggestion-1733405400.0")},
        {"fractional suggestion", situation({}, false, false, false, since.addMSecs(250)), QStringLiteral("suggestion-1733405400.25")},
        {"suggestion while a meeting records", situation({}, false, false, false, since, true), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_situation = c.situation;
        EXPECT_EQ(m_live->panelKey(), c.key);
    }
}

TEST_F(LiveTranslatorTest, DismissalHoldsForItsKeyUntilADifferentOneComes)
{
    m_situation = situation(7);
    m_live->syncPanel();
    EXPECT_TRUE(m_live->panelShown());
    m_live->dismissPanel();
    EXPECT_EQ(m_live->dismissedFor(), QStringLiteral("meeting-7"));
    EXPECT_FALSE(m_live->panelShown());
    m_live->syncPanel();
    EXPECT_FALSE(m_live->panelShown());

    m_situation = {};
    m_live->syncPanel();
    EXPECT_EQ(m_live->dismissedFor(), QStringLiteral("meeting-7")) << "nothing to show leaves the dismissal";

    m_situation = situation({}, false, false, false, m_clock.now());
    m_live->syncPanel();
    m_live->dismissPanel();
    EXPECT_FALSE(m_live->panelShown());
    m_situation = situation({}, false, true);
    m_live->syncPanel();
    EXPECT_EQ(m_live->dismissedFor(), std::nullopt);
    EXPECT_TRUE(m_live->panelShown());

    m_live->dismissPanel();
    m_live->setShowsPanel(true);
    EXPECT_TRUE(m_live->panelShown()) << "switching the panel on ends a dismissal";
}

TEST_F(LiveTranslatorTest, LivePreviewOnlyWhileThePanelShowsUnfolded)
{
    m_situation = situation(7);
    m_live->syncPanel();
    EXPECT_EQ(m_preview, true);
    m_live->toggleCollapsed();
    EXPECT_EQ(m_preview, false);
    EXPECT_TRUE(m_live->panelShown());
    m_live->toggleCollapsed();
    EXPECT_EQ(m_preview, true);
    m_live->setShowsPanel(false);
    EXPECT_EQ(m_preview, false);
    EXPECT_FALSE(m_live->panelShown());

    const std::unique_ptr<LiveTranslator> reopened = makeLive();
    EXPECT_FALSE(reopened->showsPanel()) << "the switch is kept in the settings";
}

TEST_F(LiveTranslatorTest, AnEndedMeetingLingersEightSecondsUnlessANewOneBegins)
{
    m_live->end();
    EXPECT_FALSE(m_live->lingering()) << "nothing followed: nothing to end";

    m_live->begin(m_meeting);
    settle();
    m_live->end();
    say(QStringLiteral("last words"));
    settle();
    EXPECT_TRUE(m_live->lingering());
    ASSERT_EQ(m_live->lines().size(), 1) << "one last read after the end";
    m_live->syncPanel();
    EXPECT_EQ(m_live->panelKey(), QStringLiteral("meeting-%1").arg(m_meeting));
    m_clock.advance(8s);
    settle();
    EXPECT_EQ(m_live->meetingID(), std::nullopt);
    EXPECT_FALSE(m_live->lingering());
    EXPECT_FALSE(m_live->panelShown());

    m_live->begin(m_meeting);
    settle();
    m_live->end();
    settle();
    const std::int64_t next = m_db->meetings().insertMeeting(m_clock.now(), QStringLiteral("en-US"));
    m_clock.advance(3s);
    m_live->begin(next);
    m_clock.advance(10s);
    settle();
    EXPECT_EQ(m_live->meetingID(), next) << "the old end does not clear a new meeting";
}

} // namespace
} // namespace tavrik
