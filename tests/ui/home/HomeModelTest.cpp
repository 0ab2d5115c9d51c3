// The home window's state over a real encrypted store, on a manual clock in a
// zone with daylight saving: asking and its guards, the context handed to
// the engine, fallbacks, late outcomes and proposals dropped after the chat
// changed, sending actions, the day strip's slots and today's recorded time.
#include "ui/home/HomeModel.h"
#include "ui/home/ChatActionSending.h"

#include "capture/ClipboardWatcher.h"
#include "connectors/ConnectorError.h"
#include "platform/clipboard/ClipboardWriter.h"
#include "platform/desktop/UrlOpener.h"

#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/HistoryStore.h"
#include "database/SegmentStore.h"
#include "database/WorkflowStore.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

namespace tavrik {
namespace {

using Status = ChatAction::Status::Kind;

const QTimeZone kBerlin("Europe/Berlin");

// 2026-03-29 is the day Berlin's clocks go from 02:00 to 03:00.
QDateTime at(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), kBerlin).toUTC();
}

void settle()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

ChatAction action(const QString& title)
{
    ChatAction made;
    made.id = QUuid::createUuid();
    made.target = ChatAction::Target::copy();
    made.title = title;
    made.body = title + QStringLiteral(" body");
    return made;
}

class HomeModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
        m_outcome.answer = QStringLiteral("You worked on the report.");
        m_outcome.grounded = true;
    }

    std::unique_ptr<HomeModel> makeModel()
    {
        HomeModel::Services services;
        services.database = [this] { return m_storageOpen ? m_db : nullptr; };
        services.clock = &m_clock;
        services.calendar = [] { return Calendar{kBerlin, Qt::Monday}; };
        services.ask = [this](const QString& question, const std::optional<HomeModel::Range>& window, const QList<SearchHit>& seeds,
                              Database&, const QStringList& known) {
            m_asked.append(question);
            m_windows.append(window);
            EXPECT_TRUE(seeds.isEmpty());
            m_known = known;
            return m_outcome;
        };
        services.propose = [this](const QString& question, const QString&, const std::set<ConnectorKind>& connected) {
            m_proposedFor.append(question);
            m_connected = connected;
            return m_proposals;
        };
        services.perform = [this](const ChatAction& sent, std::function<void(HomeModel::PerformResult)> done) {
            m_performed.append(sent);
            m_performDone.push_back(std::move(done));
        };
        services.wantsActions = [](const QString& question) { return question.toLower().contains(QStringLiteral("send")); };
        services.modelAvailable = [this] { return m_modelAvailable; };
        services.learnsAboutUser = [this] { return m_learns; };
        services.connectedKinds = [] { return std::set<ConnectorKind>{ConnectorKind::slack}; };
        services.background = [this](std::function<void()> work) {
            if (m_deferWork)
                m_work.push_back(std::move(work));
            else
                work();
        };
        return std::make_unique<HomeModel>(std::move(services));
    }

    // Runs the deferred background work, one piece at a time, with what it
    // posts to the main thread.
    void runWork()
    {
        while (!m_work.empty()) {
            auto work = std::move(m_work.front());
            m_work.pop_front();
            work();
            settle();
        }
    }

    // A turn with three proposed actions.
    void askWithActions(HomeModel& model)
    {
        m_proposals = {action(QStringLiteral("First")), action(QStringLiteral("Second")), action(QStringLiteral("Third"))};
        model.ask(QStringLiteral("Send my notes to the team"));
        settle();
        ASSERT_EQ(model.turns().size(), 1);
        ASSERT_EQ(model.turns()[0].actions.size(), 3);
    }

    void capture(const QDateTime& when)
    {
        CaptureRecord record;
        record.capturedAt = when;
        record.bundleID = QStringLiteral("firefox");
        record.appName = QStringLiteral("Firefox");
        record.text = QStringLiteral("text");
        m_db->captures().insertCapture({record});
    }

    void segment(const QDateTime& start, const std::optional<QDateTime>& end, int display = 0)
    {
        const std::int64_t id = m_db->segments().insertSegment(start, 1920, 1080, display);
        if (end)
            m_db->segments().finishSegment(id, *end, 10, 1000);
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    ManualClock m_clock{at(3, 30, 10)};
    bool m_storageOpen = true;
    bool m_modelAvailable = true;
    bool m_learns = false;
    bool m_deferWork = false;
    std::deque<std::function<void()>> m_work;
    AskEngine::Outcome m_outcome;
    QList<ChatAction> m_proposals;
    QStringList m_asked;
    QList<std::optional<HomeModel::Range>> m_windows;
    QStringList m_known;
    QStringList m_proposedFor;
    std::set<ConnectorKind> m_connected;
    QList<ChatAction> m_performed;
    std::vector<std::function<void(HomeModel::PerformResult)>> m_performDone;
};

TEST_F(HomeModelTest, SectionsHaveTheirTextsAndParseOnlyExactRawValues)
{
    const QList<HomeSection> all = allHomeSections();
    ASSERT_EQ(all.size(), 11);
    EXPECT_EQ(all.first(), HomeSection::life);
    EXPECT_EQ(all.last(), HomeSection::connections);
    EXPECT_EQ(QSet<HomeSection>(all.begin(), all.end()).size(), 11);
    for (HomeSection section : all)
        EXPECT_EQ(homeSectionFromRaw(rawValue(section)), section);
    EXPECT_EQ(homeSectionFromRaw(u"chat"), HomeSection::chat);
    EXPECT_EQ(homeSectionFromRaw(u"Chat"), std::nullopt);
    EXPECT_EQ(homeSectionFromRaw(u" chat"), std::nullopt);
    EXPECT_EQ(title(HomeSection::recordings), u"Recordings");
    EXPECT_EQ(symbol(HomeSection::skills), u"puzzlepiece.extension");
}

TEST_F(HomeModelTest, PropertiesNotifyOnlyOnARealChange)
{
    auto model = makeModel();
    EXPECT_EQ(model->section(), HomeSection::life);
    EXPECT_EQ(model->slotsDay(), m_clock.now());
    QSignalSpy sections(model.get(), &HomeModel::sectionChanged);
    QSignalSpy ranges(model.get(), &HomeModel::rangeChanged);
    QSignalSpy drafts(model.get(), &HomeModel::draftChanged);

    model->setSection(HomeSection::life);
    model->setSectionName(QStringLiteral("Chat"));
    EXPECT_EQ(sections.count(), 0);
    model->setSectionName(QStringLiteral("brain"));
    EXPECT_EQ(sections.count(), 1);

    const HomeModel::Range range{at(3, 30, 9), at(3, 30, 9, 30)};
    model->setRange(range);
    model->setRange(HomeModel::Range{at(3, 30, 9), at(3, 30, 9, 30)});
    EXPECT_EQ(ranges.count(), 1);
    model->setDraft(QStringLiteral("a"));
    model->setDraft(QStringLiteral("a"));
    EXPECT_EQ(drafts.count(), 1);
}

TEST_F(HomeModelTest, AskingTrimsTheQuestionAndTakesTheRange)
{
    auto model = makeModel();
    const HomeModel::Range range{at(3, 30, 9), at(3, 30, 9, 15)};
    model->setRange(range);
    model->setDraft(QStringLiteral("  What did I do?\n"));
    model->ask();

    ASSERT_EQ(model->turns().size(), 1);
    const ChatTurn& pending = model->turns()[0];
    EXPECT_EQ(pending.question, u"What did I do?");
    EXPECT_TRUE(pending.pending);
    EXPECT_FALSE(pending.answer);
    EXPECT_EQ(pending.at, m_clock.now());
    EXPECT_EQ(pending.window, range);
    EXPECT_EQ(model->draft(), u"");
    EXPECT_FALSE(model->range());
    EXPECT_EQ(m_windows, (QList<std::optional<HomeModel::Range>>{range}));

    settle();
    const ChatTurn& answered = model->turns()[0];
    EXPECT_FALSE(answered.pending);
    EXPECT_EQ(answered.answer, u"You worked on the report.");
    EXPECT_FALSE(answered.proposing);
}

TEST_F(HomeModelTest, GuardsLeaveTheChatAsItWas)
{
    struct Case {
        const char* name;
        QString draft;
        bool pendingFirst;
        bool storageOpen;
    };
    const Case cases[] = {
        {"blank draft", QStringLiteral("  \n\t "), false, true},
        {"last turn pending", QStringLiteral("Second?"), true, true},
        {"no store", QStringLiteral("Anything?"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_asked.clear();
        m_storageOpen = true;
        auto model = makeModel();
        if (c.pendingFirst)
            model->ask(QStringLiteral("First?"));
        m_storageOpen = c.storageOpen;
        const HomeModel::Range range{at(3, 30, 9), at(3, 30, 9, 15)};
        model->setRange(range);
        model->setDraft(c.draft);
        const QList<ChatTurn> before = model->turns();

        model->ask();

        EXPECT_EQ(model->turns(), before);
        EXPECT_EQ(model->draft(), c.draft);
        EXPECT_EQ(model->range(), range);
        EXPECT_EQ(m_asked.size(), c.pendingFirst ? 1 : 0);
        settle();
    }
}

TEST_F(HomeModelTest, ContextHoldsTheLastThreeAnswersCutToThreeHundredCharacters)
{
    m_learns = true;
    m_db->history().addProfileNote({QStringLiteral("Works on the Tavrik report")}, QStringLiteral("chat"), m_clock);
    auto model = makeModel();
    // "é" written as e and a combining accent: two code units, one character.
    const QString longAnswer = QString(QStringLiteral("e\u0301")).repeated(500);
    for (int i = 1; i <= 5; ++i) {
        m_outcome.answer = i == 5 ? longAnswer : QStringLiteral("Answer %1").arg(i);
        model->ask(QStringLiteral("Question %1").arg(i));
        settle();
    }
    model->ask(QStringLiteral("Question 6"));
    settle();

    const QString arrow = QStringLiteral(" \u2192 ");
    EXPECT_EQ(m_known,
              (QStringList{
                  QStringLiteral("Works on the Tavrik report"),
                  QStringLiteral("Earlier: Question 3") + arrow + QStringLiteral("Answer 3"),
                  QStringLiteral("Earlier: Question 4") + arrow + QStringLiteral("Answer 4"),
                  QStringLiteral("Earlier: Question 5") + arrow + QString(QStringLiteral("e\u0301")).repeated(300),
              }));

    m_learns = false;
    model->newChat();
    model->ask(QStringLiteral("Fresh"));
    settle();
    EXPECT_TRUE(m_known.isEmpty());
}

TEST_F(HomeModelTest, ATurnWithoutAnAnswerGivesNoContextLine)
{
    QList<ChatTurn> turns;
    for (int i = 1; i <= 4; ++i) {
        ChatTurn turn;
        turn.question = QStringLiteral("Q%1").arg(i);
        if (i != 3)
            turn.answer = QStringLiteral("A%1").arg(i);
        turns.append(turn);
    }
    const QString arrow = QStringLiteral(" \u2192 ");
    EXPECT_EQ(HomeModel::contextLines(turns),
              (QStringList{QStringLiteral("Earlier: Q2") + arrow + QStringLiteral("A2"),
                           QStringLiteral("Earlier: Q4") + arrow + QStringLiteral("A4")}));
    EXPECT_TRUE(HomeModel::contextLines({}).isEmpty());
}

TEST_F(HomeModelTest, WithoutAnAnswerTheTurnReadsAFallbackWithTheMoments)
{
    SearchHit hit;
    hit.id = 7;
    hit.appName = QStringLiteral("Firefox");
    m_outcome = {};
    m_outcome.hits = {hit};
    for (bool available : {true, false}) {
        SCOPED_TRACE(available);
        m_modelAvailable = available;
        auto model = makeModel();
        model->ask(QStringLiteral("Send what I read to Slack"));
        settle();
        const ChatTurn& turn = model->turns()[0];
        EXPECT_EQ(turn.answer, available ? HomeModel::kFallbackWithModel : HomeModel::kFallbackWithoutModel);
        EXPECT_EQ(turn.memories, QList<SearchHit>{hit});
        EXPECT_TRUE(turn.actions.isEmpty());
    }
    EXPECT_EQ(HomeModel::kFallbackWithoutModel,
              u"No model is set up yet, so here is what I found. Choose one in Settings → Models.");
    EXPECT_TRUE(m_proposedFor.isEmpty());
}

TEST_F(HomeModelTest, ProposalsOnlyForAnOwnGroundedAnswerToAnActionQuestion)
{
    struct Case {
        const char* name;
        bool answered;
        bool grounded;
        QString question;
        bool proposes;
    };
    const Case cases[] = {
        {"grounded action question", true, true, QStringLiteral("Send this to Slack"), true},
        {"no action word", true, true, QStringLiteral("What did I read?"), false},
        {"not grounded", true, false, QStringLiteral("Send this to Slack"), false},
        {"fallback answer", false, true, QStringLiteral("Send this to Slack"), false},
    };
    m_proposals = {action(QStringLiteral("Post"))};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_proposedFor.clear();
        m_outcome.answer = c.answered ? std::optional(QStringLiteral("Answer")) : std::nullopt;
        m_outcome.grounded = c.grounded;
        auto model = makeModel();
        model->ask(c.question);
        settle();
        const ChatTurn& turn = model->turns()[0];
        EXPECT_FALSE(turn.proposing);
        EXPECT_EQ(turn.actions.size(), c.proposes ? 1 : 0);
        EXPECT_EQ(m_proposedFor.size(), c.proposes ? 1 : 0);
    }
    EXPECT_EQ(m_connected, std::set<ConnectorKind>{ConnectorKind::slack});
}

TEST_F(HomeModelTest, LateOutcomesAndProposalsAreDroppedAfterTheChatChanged)
{
    m_deferWork = true;
    m_proposals = {action(QStringLiteral("Post"))};
    AskHistoryRecord stored;
    stored.question = QStringLiteral("What did I decide?");
    stored.answer = QStringLiteral("To ship on Friday.");
    stored.askedAt = at(3, 28, 16);

    {
        SCOPED_TRACE("reopened while pending");
        auto model = makeModel();
        model->ask(QStringLiteral("Send my notes"));
        model->newChat(); // refused while pending
        EXPECT_EQ(model->turns().size(), 1);
        model->reopen(stored);
        runWork();
        ASSERT_EQ(model->turns().size(), 1);
        const ChatTurn& turn = model->turns()[0];
        EXPECT_EQ(turn.question, stored.question);
        EXPECT_EQ(turn.answer, stored.answer);
        EXPECT_EQ(turn.at, stored.askedAt);
        EXPECT_FALSE(turn.pending);
        EXPECT_TRUE(turn.memories.isEmpty());
        EXPECT_FALSE(turn.window);
        EXPECT_EQ(model->section(), HomeSection::chat);
        EXPECT_TRUE(m_proposedFor.isEmpty());
    }
    {
        SCOPED_TRACE("new chat while proposing");
        auto model = makeModel();
        model->ask(QStringLiteral("Send my notes"));
        // The answer lands; the proposal is still being written.
        auto work = std::move(m_work.front());
        m_work.pop_front();
        work();
        settle();
        ASSERT_TRUE(model->turns()[0].proposing);
        model->setDraft(QStringLiteral("half typed"));
        model->newChat();
        EXPECT_TRUE(model->turns().isEmpty());
        EXPECT_EQ(model->draft(), u"");
        runWork();
        EXPECT_TRUE(model->turns().isEmpty());
        EXPECT_EQ(m_proposedFor, QStringList{QStringLiteral("Send my notes")});
    }
}

TEST_F(HomeModelTest, EditingAndDismissingTouchOnlyTheAddressedAction)
{
    auto model = makeModel();
    askWithActions(*model);
    const QUuid turn = model->turns()[0].id;
    const QList<ChatAction> proposed = model->turns()[0].actions;

    model->editAction(turn, proposed[0].id, QStringLiteral("New title"), std::nullopt);
    model->editAction(turn, proposed[0].id, std::nullopt, QStringLiteral("New body"));
    model->editAction(QUuid::createUuid(), proposed[1].id, QStringLiteral("Lost"), std::nullopt);
    const QList<ChatAction> edited = model->turns()[0].actions;
    EXPECT_EQ(edited[0].title, u"New title");
    EXPECT_EQ(edited[0].body, u"New body");
    EXPECT_EQ(edited[1], proposed[1]);
    EXPECT_EQ(edited[2], proposed[2]);

    model->dismissAction(turn, proposed[1].id);
    const QList<ChatAction> left = model->turns()[0].actions;
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].id, proposed[0].id);
    EXPECT_EQ(left[1].id, proposed[2].id);
}

TEST_F(HomeModelTest, AFailedSendCanBeSentAgain)
{
    auto model = makeModel();
    askWithActions(*model);
    const QUuid turn = model->turns()[0].id;
    const ChatAction first = model->turns()[0].actions[0];

    model->sendAction(turn, first.id);
    EXPECT_EQ(model->turns()[0].actions[0].status.kind, Status::sending);
    settle();
    ASSERT_EQ(m_performed.size(), 1);
    EXPECT_EQ(m_performed[0], first); // the action as it was, not "sending"
    m_performDone[0]({false, QStringLiteral("Could not make the e-mail.")});
    EXPECT_EQ(model->turns()[0].actions[0].status, ChatAction::Status::failed(QStringLiteral("Could not make the e-mail.")));

    model->sendAction(turn, first.id);
    EXPECT_EQ(model->turns()[0].actions[0].status.kind, Status::sending);
    settle();
    ASSERT_EQ(m_performDone.size(), 2);
    m_performDone[1]({true, QStringLiteral("Copied.")});
    EXPECT_EQ(model->turns()[0].actions[0].status, ChatAction::Status::done(QStringLiteral("Copied.")));
    EXPECT_EQ(model->turns()[0].actions[1].status.kind, Status::proposed);
}

TEST_F(HomeModelTest, ASendEndingAfterItsActionWasRemovedIsDropped)
{
    auto model = makeModel();
    askWithActions(*model);
    const QUuid turn = model->turns()[0].id;
    const QUuid second = model->turns()[0].actions[1].id;

    model->sendAction(turn, second);
    settle();
    model->dismissAction(turn, second);
    const QList<ChatTurn> before = model->turns();
    QSignalSpy turns(model.get(), &HomeModel::turnsChanged);
    ASSERT_EQ(m_performDone.size(), 1);
    m_performDone[0]({true, QStringLiteral("Posted.")});
    EXPECT_EQ(model->turns(), before);
    EXPECT_EQ(turns.count(), 0);
}

// The application's performer behind the model: the card reads what the
// send, the e-mail draft and the copy really gave.
TEST_F(HomeModelTest, SendingThroughThePerformersReportsEachOutcome)
{
    auto urls = std::make_shared<UrlOpenerFake>();
    auto clipboard = std::make_shared<ClipboardWriterFake>();
    int sends = 0;
    ChatActionPerformers performers;
    performers.send = [&sends](ConnectorKind kind, const QString& title, const QString&) {
        if (++sends == 1)
            throw ConnectorError(QStringLiteral("Slack did not accept the message."));
        return QStringLiteral("Posted to Slack");
    };
    performers.urls = urls;
    performers.clipboard = clipboard;
    performers.background = [](std::function<void()> work) { work(); };

    ChatAction post = action(QStringLiteral("Post"));
    post.target = ChatAction::Target::app(ConnectorKind::slack);
    ChatAction mail = action(QStringLiteral("Mail"));
    mail.target = ChatAction::Target::email(QStringLiteral("//not an address"));
    ChatAction copy = action(QStringLiteral("Copy"));
    m_proposals = {post, mail, copy};

    auto model = makeModel();
    HomeModel::Services services = model->services();
    services.perform = chatActionPerformer(performers);
    model = std::make_unique<HomeModel>(std::move(services));
    model->ask(QStringLiteral("Send my notes to the team"));
    settle();
    ASSERT_EQ(model->turns()[0].actions.size(), 3);
    const QUuid turn = model->turns()[0].id;
    const auto status = [&](int index) { return model->turns()[0].actions[index].status; };

    model->sendAction(turn, post.id);
    model->sendAction(turn, mail.id);
    model->sendAction(turn, copy.id);
    settle();
    EXPECT_EQ(status(0), ChatAction::Status::failed(QStringLiteral("Slack did not accept the message.")));
    EXPECT_EQ(status(1), ChatAction::Status::failed(QStringLiteral("Could not make the e-mail.")));
    EXPECT_EQ(status(2), ChatAction::Status::done(QStringLiteral("Copied")));
    EXPECT_EQ(clipboard->text, copy.body);
    EXPECT_TRUE(clipboard->formats.contains(ClipboardWatcher::kOwnContentType));
    EXPECT_TRUE(urls->opened.isEmpty());

    model->sendAction(turn, post.id);
    EXPECT_EQ(status(0).kind, Status::sending);
    settle();
    EXPECT_EQ(status(0), ChatAction::Status::done(QStringLiteral("Posted to Slack")));
}

TEST_F(HomeModelTest, RefreshListsRecentQuestionsAndAgentsWithTheirRuns)
{
    for (int i = 0; i < 8; ++i) {
        m_clock.advance(std::chrono::minutes(1));
        m_db->history().recordAsk(QStringLiteral("Question %1").arg(i), QStringLiteral("Answer"), m_clock);
    }
    WorkflowRecord b;
    b.name = QStringLiteral("B");
    b.createdAt = at(3, 1, 9);
    b = m_db->workflows().saveWorkflow(b);
    WorkflowRecord a;
    a.name = QStringLiteral("A");
    a.createdAt = at(3, 2, 9);
    a = m_db->workflows().saveWorkflow(a);
    for (int i = 0; i < 3; ++i) {
        WorkflowRun run;
        run.workflowID = *b.id;
        run.ranAt = at(3, 20 + i, 8);
        run.periodStart = run.ranAt.addSecs(-3600);
        run.periodEnd = run.ranAt;
        run.output = QStringLiteral("out");
        m_db->workflows().recordWorkflowRun(run);
    }
    segment(at(3, 30, 9), std::nullopt);

    auto model = makeModel();
    model->refresh();
    ASSERT_EQ(model->recents().size(), 6);
    EXPECT_EQ(model->recents().first().question, u"Question 7");
    ASSERT_EQ(model->agents().size(), 2);
    EXPECT_EQ(model->agents()[0].agent.name, u"B");
    EXPECT_EQ(model->agents()[0].runs, 3);
    EXPECT_EQ(model->agents()[1].agent.name, u"A");
    EXPECT_EQ(model->agents()[1].runs, 0);
    settle();
    EXPECT_DOUBLE_EQ(model->capturedToday(), 3600 + 8 * 60);

    // With storage closed the lists stay as they were.
    m_storageOpen = false;
    m_db->history().recordAsk(QStringLiteral("Later"), QStringLiteral("Answer"), m_clock);
    model->refresh();
    EXPECT_EQ(model->recents().first().question, u"Question 7");
    EXPECT_EQ(model->agents().size(), 2);
}

TEST_F(HomeModelTest, SlotsCoverTodayElseTheDayOfTheNewestCapture)
{
    {
        SCOPED_TRACE("no capture at all");
        auto model = makeModel();
        m_clock.advance(std::chrono::minutes(5));
        model->loadSlots(m_db);
        settle();
        EXPECT_TRUE(model->daySlots().isEmpty());
        EXPECT_EQ(model->slotsDay(), m_clock.now());
    }
    {
        SCOPED_TRACE("only yesterday at 17:40, on the day the clocks went forward");
        capture(at(3, 29, 17, 40));
        auto model = makeModel();
        model->loadSlots(m_db);
        settle();
        EXPECT_EQ(model->slotsDay(), at(3, 29, 17, 40));
        ASSERT_FALSE(model->daySlots().isEmpty());
        EXPECT_EQ(model->daySlots().first().start, at(3, 29, 17, 30));
        EXPECT_EQ(model->daySlots().last().moments, 1);
    }
    {
        SCOPED_TRACE("captures today");
        capture(at(3, 30, 9, 5));
        capture(at(3, 30, 9, 40));
        auto model = makeModel();
        model->newChat(); // loads the strip of the current day
        settle();
        EXPECT_EQ(model->slotsDay(), m_clock.now());
        ASSERT_FALSE(model->daySlots().isEmpty());
        EXPECT_EQ(model->daySlots().first().start, at(3, 30, 9));
        int moments = 0;
        for (const ActivitySlot& slot : model->daySlots())
            moments += slot.moments;
        EXPECT_EQ(moments, 2);
    }
}

TEST_F(HomeModelTest, CapturedSecondsCountOnlyTodayOfTheFirstDisplay)
{
    const Calendar berlin{kBerlin, Qt::Monday};
    struct Case {
        const char* name;
        QDateTime now;
        QDateTime start;
        std::optional<QDateTime> end;
        int display;
        double seconds;
    };
    const Case cases[] = {
        {"open since 09:00", at(3, 30, 11, 30), at(3, 30, 9), std::nullopt, 0, 2.5 * 3600},
        {"from 23:50 to 00:10", at(3, 31, 8), at(3, 30, 23, 50), at(3, 31, 0, 10), 0, 600},
        {"another display", at(4, 1, 12), at(4, 1, 9), at(4, 1, 10), 1, 0},
        // 00:30 to 03:30 on the day the clocks skip an hour is two hours.
        {"across the clock change", at(3, 29, 3, 30), at(3, 29, 0, 30), std::nullopt, 0, 2 * 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        Database database(dir.filePath(QStringLiteral("tavrik.sqlite")), testing::randomKey());
        const std::int64_t id = database.segments().insertSegment(c.start, 1920, 1080, c.display);
        if (c.end)
            database.segments().finishSegment(id, *c.end, 10, 1000);
        ManualClock clock(c.now);
        EXPECT_DOUBLE_EQ(capturedSecondsToday(database, clock, berlin), c.seconds);
    }
}

} // namespace
} // namespace tavrik
