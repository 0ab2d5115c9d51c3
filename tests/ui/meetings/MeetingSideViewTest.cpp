// The live meeting side panel's content: the elapsed time text, which state
// shows what (title, subtitle, indicator, Stop, the call card, the tabs), the
// transcript rows and the panel's actions, over a real live translator on a
// real store with a manual clock; then the QML view offscreen. With
// TAVRIK_WRITE_REFERENCE=1 it also writes its pictures, light and dark, to
// tests/ui/reference/side/ for review.
#include "ui/meetings/side/ElapsedTicker.h"
#include "ui/meetings/side/MeetingSideModel.h"

#include "MeetingsUiSupport.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/MeetingStore.h"
#include "meetings/MeetingTemplate.h"
#include "models/LocalModel.h"
#include "platform/language/LanguageRecognizer.h"
#include "platform/translation/SystemTranslation.h"
#include "speech/translate/LiveTranslator.h"
#include "ui/design/WindowVisibility.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QSettings>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <deque>

Q_IMPORT_QML_PLUGIN(Tavrik_Meetings_SidePlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Recorder = MeetingSideModel::Situation::Recorder;
using Indicator = MeetingSideModel::Indicator;
using Pane = MeetingSideModel::Pane;

TEST(ElapsedTextTest, ClockText)
{
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},         {59.9, "0:59"}, {60, "1:00"},    {247, "4:07"},    {3599, "59:59"},   {3600, "1:00:00"}, {3661, "1:01:01"},
        {90000, "25:00:00"}, {-0.5, "0:00"}, {-3700, "0:00"}, {qInf(), "0:00"}, {qQNaN(), "0:00"}, {-qInf(), "0:00"}, {1e30, "0:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(ElapsedTicker::clockText(seconds), QLatin1String(text)) << seconds;
}

TEST(ElapsedTextTest, TicksFromSinceOnlyWhileActive)
{
    ManualClock clock;
    ElapsedTicker::setClock(&clock);
    {
        ElapsedTicker ticker;
        ticker.setSince(clock.now().addMSecs(-59'500));
        EXPECT_EQ(ticker.text(), u"0:59"_s);
        EXPECT_TRUE(ticker.ticking());
        clock.advance(1s);
        EXPECT_EQ(ticker.text(), u"1:00"_s);
        // Hidden: the text stays as last drawn and no timer runs.
        ticker.setActive(false);
        EXPECT_FALSE(ticker.ticking());
        clock.advance(5s);
        EXPECT_EQ(ticker.text(), u"1:00"_s);
        // Shown again, it is recomputed from `since`, not counted up.
        ticker.setActive(true);
        EXPECT_EQ(ticker.text(), u"1:05"_s);
        clock.setNow(clock.now().addSecs(3600));
        clock.advance(1s);
        EXPECT_EQ(ticker.text(), u"1:01:06"_s);
        ticker.setSince(clock.now().addSecs(30));
        EXPECT_EQ(ticker.text(), u"0:00"_s) << "a start in the future";
    }

    // The QML type follows its window's visibility unless told otherwise.
    QQmlEngine engine;
    QQuickWindow window;
    auto* visibility = new WindowVisibility(&window);
    PipAnimations::gate(&window, visibility);
    std::unique_ptr<QQuickItem> text = test::createView(engine, "import Tavrik.Meetings.Side\nElapsedText {}", {});
    ASSERT_TRUE(text);
    text->setParentItem(window.contentItem());
    text->setProperty("since", clock.now().addSecs(-10));
    QCoreApplication::processEvents();
    auto* ticker = text->findChild<ElapsedTicker*>();
    ASSERT_TRUE(ticker);
    EXPECT_EQ(text->property("text").toString(), u"0:10"_s);
    EXPECT_FALSE(ticker->ticking());
    clock.advance(2s);
    EXPECT_EQ(text->property("text").toString(), u"0:10"_s);
    visibility->setVisible(true);
    EXPECT_TRUE(ticker->ticking());
    EXPECT_EQ(text->property("text").toString(), u"0:12"_s);
    visibility->setVisible(false);
    text->setProperty("active", true); // as the side panel does
    clock.advance(1s);
    EXPECT_EQ(text->property("text").toString(), u"0:13"_s);
    text.reset();
    ElapsedTicker::setClock(nullptr);
}

class MeetingSideTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ElapsedTicker::setClock(&m_clock);
        m_db = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
        m_settings = std::make_unique<QSettings>(m_dir.filePath(u"settings.ini"_s), QSettings::IniFormat);
        m_meeting = m_db->meetings().insertMeeting(m_clock.now(), u"en-US"_s);
        m_recognizer->hypothesis = LanguageHypothesis{u"en"_s, 0.6};

        LocalModel::Backends backends;
        backends.cloudConfigured = [](ModelBackend) { return true; };
        backends.cloudComplete = [this](ModelBackend, const QString&, const QString&, const QString& user, bool) {
            return translate(user);
        };
        backends.background = [](std::function<void()>) {};
        m_model.setBackends(backends);
        LocalModel::Choice choice;
        choice.backend = ModelBackend::anthropic;
        m_model.setChoice(choice);
        makeLive();
    }

    // A fresh live translator with the panel's model over it.
    void makeLive()
    {
        m_side.reset();
        LiveTranslator::Services live;
        live.database = [this] { return m_db; };
        live.situation = [this] {
            LiveTranslator::Situation s;
            if (m_situation.recorder == Recorder::recording)
                s.recording = m_situation.recordingID;
            s.ambient = m_situation.ambient;
            s.starting = m_situation.recorder == Recorder::starting;
            s.stopping = m_situation.stopping;
            if (m_situation.suggestionApp)
                s.suggestionSince = m_clock.now();
            s.meetingRecording = m_situation.meetingRecording();
            return s;
        };
        live.settings = m_settings.get();
        live.model = &m_model;
        live.recognizer = m_recognizer;
        live.onDevice = std::make_shared<SystemTranslationFake>();
        live.clock = &m_clock;
        live.background = [this](std::function<void()> work) { m_jobs.push_back(std::move(work)); };
        live.modelBackground = [this](std::function<void()> work) { m_modelJobs.push_back(std::move(work)); };
        live.setSpokenLanguage = [this](const std::optional<QString>& code) { m_spoken = code; };
        m_live = std::make_unique<LiveTranslator>(std::move(live));

        MeetingSideModel::Services side;
        side.live = m_live.get();
        side.clock = &m_clock;
        side.modelAvailable = [] { return true; };
        side.modelName = [] { return u"Claude"_s; };
        side.spokenLanguage = [this] { return m_spoken; };
        side.languageCodes = [this] {
            ++m_languageAsks;
            return QStringList{u"en"_s, u"es"_s, u"tr"_s, u"de"_s};
        };
        side.stopRecording = [this] { m_actions << u"stop"_s; };
        side.answerSuggestion = [this](bool record) { m_actions << (record ? u"record"_s : u"not now"_s); };
        side.openMeeting = [this](std::optional<std::int64_t> id) { m_actions << u"open %1"_s.arg(id ? QString::number(*id) : u"none"_s); };
        m_side = std::make_unique<MeetingSideModel>(std::move(side));
    }

    void TearDown() override { ElapsedTicker::setClock(nullptr); }

    // The model's side of a translation: each "n| text" it knows, in Spanish.
    QString translate(const QString& prompt)
    {
        if (prompt.contains(u"\n\nQuestion: "_s))
            return u"Friday, if the release notes are done by Wednesday; marketing needs the screenshots by Tuesday."_s;
        static const QMap<QString, QString> spanish = {
            {u"Let's start with the launch date."_s, u"Empecemos con la fecha de lanzamiento."_s},
            {u"Are we still on for Friday?"_s, u"¿Seguimos con el viernes?"_s},
            {u"Friday works if the release notes are done by Wednesday."_s,
             u"El viernes funciona si las notas de la versión están listas el miércoles."_s},
        };
        QStringList reply;
        static const QRegularExpression numbered(u"^(\\d+)\\| (.*)$"_s, QRegularExpression::MultilineOption);
        const QString block = prompt.section(u"Translate:\n"_s, -1);
        for (auto match = numbered.globalMatch(block); match.hasNext();) {
            const QRegularExpressionMatch line = match.next();
            if (spanish.contains(line.captured(2)))
                reply << line.captured(1) + u"| "_s + spanish.value(line.captured(2));
        }
        return reply.join(u'\n');
    }

    void say(const QString& text, const QString& speaker)
    {
        TranscriptSegment line{std::nullopt, m_meeting, m_clock.now(), m_clock.now().addSecs(2), speaker, text};
        m_db->meetings().insertTranscriptSegment(line);
    }

    // Runs the reads (and, when asked, the model calls) and what they hand back.
    void settle(bool model = true)
    {
        for (int round = 0; round < 50; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            std::deque<std::function<void()>> jobs;
            jobs.swap(m_jobs);
            if (model) {
                for (std::function<void()>& job : m_modelJobs)
                    jobs.push_back(std::move(job));
                m_modelJobs.clear();
            }
            if (jobs.empty())
                return;
            for (std::function<void()>& job : jobs)
                job();
        }
    }

    void setSituation(Recorder recorder, bool ambient = false, bool stopping = false, std::optional<QString> call = std::nullopt)
    {
        m_situation.recorder = recorder;
        m_situation.recordingID = m_meeting;
        m_situation.recordingSince = m_clock.now().addSecs(-247);
        m_situation.ambient = ambient;
        m_situation.stopping = stopping;
        m_situation.suggestionApp = call;
        m_side->setSituation(m_situation);
    }

    QTemporaryDir m_dir;
    ManualClock m_clock{QDateTime(QDate(2025, 3, 12), QTime(14, 7), Qt::UTC)};
    std::shared_ptr<Database> m_db;
    std::unique_ptr<QSettings> m_settings;
    std::int64_t m_meeting = 0;
    std::shared_ptr<LanguageRecognizerFake> m_recognizer = std::make_shared<LanguageRecognizerFake>();
    LocalModel m_model;
    std::deque<std::function<void()>> m_jobs;
    std::deque<std::function<void()>> m_modelJobs;
    std::optional<QString> m_spoken;
    int m_languageAsks = 0;
    MeetingSideModel::Situation m_situation;
    QStringList m_actions;
    std::unique_ptr<LiveTranslator> m_live;
    std::unique_ptr<MeetingSideModel> m_side;
};

TEST_F(MeetingSideTest, EachSituationShowsItsHeaderAndBody)
{
    struct Case {
        const char* name;
        Recorder recorder;
        bool ambient;
        bool stopping;
        std::optional<QString> call;
        enum Follow { none, live, lingering } follow;
        // What shows.
        const char* title;
        const char* subtitle; // "clock": the elapsed time and the line count
        Indicator indicator;
        bool stop;
        Pane body; // the call card, or the tab shown
        bool tabs;
    };
    const Case cases[] = {
        {"nothing at all",
         Recorder::idle,
         false,
         false,
         {},
         Case::none,
         "Tavrik",
         "Transcribed on this computer",
         Indicator::Idle,
         false,
         Pane::Transcript,
         false},
        {"a call detected", Recorder::idle, false, false, u"Zoom"_s, Case::none, "Meeting in Zoom?", "Transcribed on this computer",
         Indicator::Idle, false, Pane::Card, false},
        {"starting", Recorder::starting, false, false, u"Zoom"_s, Case::none, "Starting…", "Transcribed on this computer", Indicator::Busy,
         false, Pane::Transcript, false},
        {"recording a meeting", Recorder::recording, false, false, u"Zoom"_s, Case::live, "Recording the meeting", "clock",
         Indicator::Recording, true, Pane::Transcript, true},
        {"stopping, still recording",
         Recorder::recording,
         false,
         true,
         {},
         Case::live,
         "Saving the last words…",
         "clock",
         Indicator::Busy,
         false,
         Pane::Transcript,
         true},
        {"stopping, no longer recording",
         Recorder::idle,
         false,
         true,
         {},
         Case::live,
         "Saving the last words…",
         "Finishing the transcript",
         Indicator::Busy,
         false,
         Pane::Transcript,
         true},
        {"a finished meeting lingers", Recorder::idle, false, false, u"Zoom"_s, Case::lingering, "Meeting saved",
         "Transcribed on this computer", Indicator::Idle, false, Pane::Transcript, true},
        {"the audio memory with a call", Recorder::recording, true, false, u"Meet"_s, Case::none, "Meeting in Meet?",
         "Transcribed on this computer", Indicator::Idle, false, Pane::Card, false},
        {"the audio memory stopping",
         Recorder::recording,
         true,
         true,
         {},
         Case::none,
         "Saving the last words…",
         "Finishing the transcript",
         Indicator::Busy,
         false,
         Pane::Transcript,
         false},
        {"a failed recorder",
         Recorder::failed,
         false,
         false,
         {},
         Case::none,
         "Tavrik",
         "Transcribed on this computer",
         Indicator::Idle,
         false,
         Pane::Transcript,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeLive();
        setSituation(c.recorder, c.ambient, c.stopping, c.call);
        if (c.follow != Case::none)
            m_live->begin(m_meeting);
        if (c.follow == Case::lingering)
            m_live->end();
        settle();
        EXPECT_EQ(m_side->title(), QString::fromUtf8(c.title));
        if (QLatin1String(c.subtitle) == QLatin1String("clock")) {
            EXPECT_TRUE(m_side->showsClock());
        } else {
            EXPECT_FALSE(m_side->showsClock());
            EXPECT_EQ(m_side->subtitle(), QString::fromUtf8(c.subtitle));
        }
        EXPECT_EQ(m_side->indicator(), c.indicator);
        EXPECT_EQ(m_side->showsStop(), c.stop);
        EXPECT_EQ(m_side->shownTab(), c.body);
        EXPECT_EQ(m_side->showsCard(), c.body == Pane::Card);
        EXPECT_EQ(m_side->showsTabs(), c.tabs);
    }
}

TEST_F(MeetingSideTest, TranscriptRowsTabsAndActions)
{
    setSituation(Recorder::starting);
    EXPECT_EQ(m_side->waitingText(), u"Starting the microphone and the computer's audio…"_s);
    setSituation(Recorder::recording);
    m_live->begin(m_meeting);
    EXPECT_EQ(m_side->waitingText(), u"Listening. Words appear here as they are spoken."_s);

    m_live->setLanguage(u"es"_s);
    say(u"Let's start with the launch date."_s, u"you"_s);
    say(u"Are we still on for Friday?"_s, u"you"_s);
    say(u"Friday works if the release notes are done by Wednesday."_s, u"others-1"_s);
    say(u"Sounds good."_s, u"others-1"_s);
    m_clock.advance(LiveTranslator::kPollInterval);
    settle(false);
    const QList<SideLinesModel::Row> pending = m_side->rows()->rows();
    ASSERT_EQ(pending.size(), 4);
    EXPECT_EQ(pending[0].note, u"Translating…"_s);
    settle();
    const QList<SideLinesModel::Row> rows = m_side->rows()->rows();
    // The speaker's name heads each change of speaker only.
    QStringList speakers;
    for (const SideLinesModel::Row& row : rows)
        speakers << row.speaker;
    EXPECT_EQ(speakers, (QStringList{u"You"_s, QString(), u"Speaker 1"_s, QString()}));
    EXPECT_EQ(rows[1].translation, u"¿Seguimos con el viernes?"_s);
    EXPECT_EQ(rows[1].note, QString());
    EXPECT_EQ(m_side->lineCount(), u"· 4 lines"_s);
    EXPECT_EQ(m_side->waitingText(), QString());

    // Previews: "you" before "others"; they alone also end the waiting text.
    m_situation.partial = {{u"others"_s, u"and the"_s}, {u"you"_s, u"so"_s}};
    m_side->setSituation(m_situation);
    QStringList previewKeys;
    for (const SideLinesModel::Row& preview : m_side->previews()->rows())
        previewKeys << preview.key;
    EXPECT_EQ(previewKeys, (QStringList{u"partial-you"_s, u"partial-others"_s}));

    // Tabs show only while a meeting is followed.
    m_side->selectTab(Pane::Notes);
    EXPECT_EQ(m_live->tab(), LiveTranslator::Tab::notes);
    EXPECT_EQ(m_side->shownTab(), Pane::Notes);
    m_side->chooseTemplate(u"sales"_s);
    EXPECT_EQ(m_side->templateTitle(), meetingTemplateTitle(MeetingTemplate::sales));
    EXPECT_EQ(m_side->templateTooltip(), u"How the summary is written: Budget, authority, need, timeline, objections, next steps."_s);

    // Ask: blank questions cannot be sent.
    EXPECT_FALSE(m_side->canSend(u"  \t "_s));
    EXPECT_TRUE(m_side->canSend(u" price? "_s));
    EXPECT_EQ(m_side->askHint(), u"Answers come from what has been said so far, with Claude."_s);

    // Menus and labels.
    EXPECT_EQ(m_side->spokenLabel(), u"Auto"_s);
    m_side->chooseSpokenLanguage(u"tr"_s);
    EXPECT_EQ(m_spoken, u"tr"_s);
    EXPECT_EQ(m_side->spokenLabel(), u"Turkish"_s);
    EXPECT_EQ(m_side->translationLabel(), u"→ Spanish"_s);
    m_side->chooseLanguage(QString());
    EXPECT_EQ(m_side->translationLabel(), u"Translate: off"_s);
    EXPECT_EQ(MeetingSideModel::languageName(u"xx"_s), u"xx"_s);
    // The language menus are made once: the changes above announce nothing for them.
    ASSERT_EQ(m_side->languages().size(), 4);
    EXPECT_EQ(m_side->languages()[2].toMap().value(u"name"_s), u"Turkish"_s);
    EXPECT_EQ(m_languageAsks, 1);

    // Fold, hide and the actions beyond the translator.
    m_side->toggleFold();
    EXPECT_TRUE(m_side->collapsed());
    EXPECT_EQ(m_side->foldSymbol(), u"chevron.down"_s);
    EXPECT_EQ(m_side->foldLabel(), u"Show the conversation"_s);
    m_side->hide();
    EXPECT_EQ(m_live->dismissedFor(), u"meeting-%1"_s.arg(m_meeting));
    m_side->stop();
    m_side->openInTavrik();
    m_side->record();
    m_side->notNow();
    EXPECT_EQ(m_actions, (QStringList{u"stop"_s, u"open %1"_s.arg(m_meeting), u"record"_s, u"not now"_s}));
}

TEST(SideLinesModelTest, ChangesOnlyTheRowsThatChanged)
{
    using Row = SideLinesModel::Row;
    SideLinesModel model;
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const Row a{u"1"_s, u"You"_s, u"Hello"_s, {}, u"Translating…"_s};
    const Row b{u"2"_s, {}, u"Friday?"_s, {}, {}};
    const Row c{u"3"_s, u"Speaker 1"_s, u"Yes"_s, {}, {}};

    model.setRows({a, b});
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0].mid(1), (QVariantList{0, 1}));

    // A translation arrives for the first line, and a line is appended.
    Row translated = a;
    translated.translation = u"Hola"_s;
    translated.note.clear();
    model.setRows({translated, b, c});
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 0);
    ASSERT_EQ(inserted.size(), 2);
    EXPECT_EQ(inserted[1].mid(1), (QVariantList{2, 2}));
    EXPECT_EQ(model.data(model.index(0), SideLinesModel::TranslationRole).toString(), u"Hola"_s);

    // The same list again announces nothing; a shorter one drops its tail.
    model.setRows({translated, b, c});
    EXPECT_EQ(changed.size(), 1);
    model.setRows({translated});
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0].mid(1), (QVariantList{1, 2}));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(reset.size(), 0);
}

class MeetingSideViewTest : public MeetingSideTest {
protected:
    void show(QSize size = {MeetingSideView::kWidth, MeetingSideView::kHeight})
    {
        if (!m_view) {
            m_view = test::createView(m_engine, "import Tavrik.Meetings.Side\nMeetingSideView {}",
                                      {{u"model"_s, QVariant::fromValue<QObject*>(m_side.get())}});
            ASSERT_TRUE(m_view);
            m_window.setColor(Qt::transparent);
            m_view->setParentItem(m_window.contentItem());
            m_window.show();
        }
        m_window.resize(size);
        m_view->setSize(size);
        test::settle();
    }

    void TearDown() override
    {
        if (m_view) {
            m_view->setParentItem(nullptr);
            m_view.reset();
        }
        MeetingSideTest::TearDown();
    }

    struct MeetingSideView {
        static constexpr int kWidth = 340;
        static constexpr int kHeight = 560;
    };

    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(MeetingSideViewTest, DrawsEachMainState)
{
    // A detected call, its start held in memory.
    m_situation.preRollSince = m_clock.now().addSecs(-95);
    setSituation(Recorder::idle, false, false, u"Zoom"_s);
    show();
    EXPECT_TRUE(test::findVisible(m_view.get(), "callCard"));
    EXPECT_TRUE(test::findVisible(m_view.get(), "preRollNote"));
    EXPECT_FALSE(test::findVisible(m_view.get(), "tabPicker"));
    test::writeReference(m_window, "side", "call");

    // Recording, with translations, one still pending and a preview.
    m_situation.preRollSince.reset();
    setSituation(Recorder::recording);
    m_live->begin(m_meeting);
    m_live->setLanguage(u"es"_s);
    say(u"Let's start with the launch date."_s, u"you"_s);
    say(u"Are we still on for Friday?"_s, u"you"_s);
    say(u"Friday works if the release notes are done by Wednesday."_s, u"others-1"_s);
    m_clock.advance(LiveTranslator::kPollInterval);
    settle();
    say(u"Then marketing needs the screenshots by Tuesday."_s, u"others-2"_s);
    m_clock.advance(LiveTranslator::kPollInterval);
    settle(false);
    m_situation.partial = {{u"you"_s, u"I can ask them this afternoon"_s}};
    m_side->setSituation(m_situation);
    show();
    EXPECT_FALSE(test::findVisible(m_view.get(), "callCard"));
    EXPECT_TRUE(test::findVisible(m_view.get(), "tabPicker"));
    EXPECT_TRUE(test::findVisible(m_view.get(), "stopButton"));
    EXPECT_EQ(test::findAllVisible(m_view.get(), "lineRow").size(), 4);
    EXPECT_EQ(test::findAllVisible(m_view.get(), "previewRow").size(), 1);
    QQuickItem* elapsed = test::findVisible(m_view.get(), "elapsed");
    ASSERT_TRUE(elapsed);
    EXPECT_EQ(elapsed->property("text").toString(),
              ElapsedTicker::clockText(double(m_situation.recordingSince.msecsTo(m_clock.now())) / 1000.0));
    test::writeReference(m_window, "side", "recording");

    // Notes, empty: the placeholder shows.
    m_side->selectTab(Pane::Notes);
    show();
    EXPECT_TRUE(test::findVisible(m_view.get(), "notesPlaceholder"));
    test::writeReference(m_window, "side", "notes");
    m_side->editNotes(u"Budget owner: Maria"_s);
    show();
    EXPECT_FALSE(test::findVisible(m_view.get(), "notesPlaceholder"));

    // Ask, with an answer.
    m_side->selectTab(Pane::Ask);
    m_view->setProperty("question", u"When is the launch?"_s);
    show();
    EXPECT_TRUE(test::findVisible(m_view.get(), "askHint"));
    m_side->ask(m_view->property("question").toString());
    settle();
    show();
    EXPECT_FALSE(test::findVisible(m_view.get(), "askHint"));
    EXPECT_TRUE(test::findVisible(m_view.get(), "answer"));
    test::writeReference(m_window, "side", "ask");

    // Folded: only the header.
    m_side->toggleFold();
    show({MeetingSideView::kWidth, 64});
    EXPECT_FALSE(test::findVisible(m_view.get(), "body"));
    EXPECT_FALSE(test::findVisible(m_view.get(), "footer"));
    test::writeReference(m_window, "side", "folded");
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
