// The chat page over a real encrypted store and a home model whose engine,
// proposals and sends are scripted, on a manual clock: the turns model's
// row updates, where a source leads (real files, links and folders), the
// model line, copying, and the page, its turns and action cards offscreen.
// With TAVRIK_WRITE_REFERENCE=1 it also writes the page's pictures, light and
// dark, to tests/ui/reference/home/ for review.
#include "ui/home/ChatPageModel.h"
#include "ui/home/ChatTurnsModel.h"
#include "ui/home/HomeModel.h"

#include "capture/ClipboardWatcher.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "ui/meetings/MeetingsUiSupport.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QQmlEngine>
#include <QSet>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tavrik_HomePlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;
using Status = ChatAction::Status;

const QDateTime kNow(QDate(2026, 3, 5), QTime(15, 20), QTimeZone::utc());

SearchHit hit(std::int64_t id, const QString& app, const QString& title, const QString& bundleID = {}, std::optional<QString> url = {})
{
    SearchHit made;
    made.id = id;
    made.capturedAt = kNow.addSecs(-600 * id);
    made.bundleID = bundleID.isEmpty() ? u"org.example."_s + app.toLower() : bundleID;
    made.appName = app;
    made.windowTitle = title;
    made.url = std::move(url);
    return made;
}

ChatAction action(ChatAction::Target target, const QString& title, const QString& body)
{
    ChatAction made;
    made.id = QUuid::createUuid();
    made.target = std::move(target);
    made.title = title;
    made.body = body;
    return made;
}

void settle()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// A home model and the chat page's model over it, with every outside part
// scripted: what the engine answers, what is proposed, how sends end, which
// model is chosen and where sources are opened.
class ChatFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
        m_outcome.answer = u"You reviewed the **launch plan** with Ana and sent the budget to Omar."_s;
        m_outcome.grounded = true;

        HomeModel::Services services;
        services.database = [this] { return m_db; };
        services.clock = &m_clock;
        services.calendar = [] { return Calendar{QTimeZone::utc(), Qt::Monday}; };
        services.ask = [this](const QString&, const std::optional<HomeModel::Range>&, const QList<SearchHit>&, Database&,
                              const QStringList&) { return m_outcome; };
        services.propose = [this](const QString&, const QString&, const std::set<ConnectorKind>&) { return m_proposals; };
        services.perform = [this](const ChatAction& sent, std::function<void(HomeModel::PerformResult)> done) {
            m_performed.append(sent);
            m_performDone.push_back(std::move(done));
        };
        services.wantsActions = [](const QString& question) { return question.contains(u"send"_s, Qt::CaseInsensitive); };
        services.modelAvailable = [this] { return m_available; };
        services.learnsAboutUser = [] { return false; };
        services.connectedKinds = [] { return std::set<ConnectorKind>{ConnectorKind::slack}; };
        services.indexedFolders = [this] { return m_folders; };
        services.background = [this](std::function<void()> work) {
            if (m_deferWork)
                m_work.push_back(std::move(work));
            else
                work();
        };
        m_home = std::make_unique<HomeModel>(std::move(services));

        ChatPageModel::Services page;
        page.modelIsLocal = [this] { return m_local; };
        page.modelDisplayName = [this] { return m_modelName; };
        page.openUrl = [this](const QUrl& url) { m_opened.append(url); };
        page.showMeetings = [this] { ++m_meetingsShown; };
        page.showRewindAt = [this](const SearchHit& shown) { m_rewound.append(shown); };
        m_page = std::make_unique<ChatPageModel>(m_home.get(), std::move(page));
    }

    void runWork()
    {
        while (!m_work.empty()) {
            auto work = std::move(m_work.front());
            m_work.pop_front();
            work();
            settle();
        }
    }

    void ask(const QString& question)
    {
        m_home->ask(question);
        settle();
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    ManualClock m_clock{kNow};
    AskEngine::Outcome m_outcome;
    QList<ChatAction> m_proposals;
    QList<ChatAction> m_performed;
    std::deque<std::function<void(HomeModel::PerformResult)>> m_performDone;
    bool m_available = true;
    bool m_local = true;
    QString m_modelName = u"Tavrik model"_s;
    QStringList m_folders;
    bool m_deferWork = false;
    std::deque<std::function<void()>> m_work;
    QList<QUrl> m_opened;
    int m_meetingsShown = 0;
    QList<SearchHit> m_rewound;
    std::unique_ptr<HomeModel> m_home;
    std::unique_ptr<ChatPageModel> m_page;
};

// ---- The turns as rows -----------------------------------------------------------

TEST_F(ChatFixture, RowsFollowTurnsByIdAndReportOnlyWhatChanged)
{
    ChatTurnsModel& rows = *m_page->turns();
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    const auto role = [&](int row, ChatTurnsModel::Role which) { return rows.data(rows.index(row), which); };

    ask(u"What did I do this morning?"_s);
    ASSERT_EQ(rows.rowCount(), 1);
    m_deferWork = true;
    for (int i = 0; i < 11; ++i)
        m_outcome.hits.append(hit(i + 1, u"Firefox"_s, u"Page %1"_s.arg(i + 1)));
    ask(u"And after lunch?"_s);
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(inserted.size(), 2);
    EXPECT_TRUE(role(1, ChatTurnsModel::PendingRole).toBool());
    EXPECT_FALSE(role(1, ChatTurnsModel::AnsweredRole).toBool());
    EXPECT_TRUE(role(1, ChatTurnsModel::SourcesRole).toList().isEmpty());

    // The answer lands: that row changes, the first keeps its delegate untouched.
    changed.clear();
    runWork();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 1);
    EXPECT_TRUE(role(1, ChatTurnsModel::AnsweredRole).toBool());
    EXPECT_TRUE(role(1, ChatTurnsModel::AnswerHtmlRole).toString().contains(u"<b>launch plan</b>"_s));
    EXPECT_EQ(role(1, ChatTurnsModel::AnswerRole).toString(), *m_outcome.answer);
    // Eleven memories, eight sources, numbered from 1 in the engine's order.
    const QVariantList sources = role(1, ChatTurnsModel::SourcesRole).toList();
    ASSERT_EQ(sources.size(), 8);
    EXPECT_TRUE(sources[7].toMap()[u"accessibleLabel"_s].toString().startsWith(u"Source 8: Firefox, "_s));
    EXPECT_TRUE(sources[0].toMap()[u"chipText"_s].toString().startsWith(u"Page 1 \u00B7 "_s));

    // A new chat removes every row; a reopened question is one new row.
    m_home->newChat();
    settle();
    EXPECT_EQ(rows.rowCount(), 0);
    EXPECT_EQ(removed.size(), 1);
    m_home->reopen(AskHistoryRecord{std::nullopt, u"Earlier question"_s, u"Earlier answer"_s, kNow.addDays(-1)});
    settle();
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(role(0, ChatTurnsModel::QuestionRole).toString(), u"Earlier question"_s);
    EXPECT_EQ(reset.size(), 0) << "rows move one by one, so views keep their delegates";

    // Reopening over a chat replaces the row, never keeps the old one.
    m_home->reopen(AskHistoryRecord{std::nullopt, u"Another"_s, u"Answer"_s, kNow.addDays(-2)});
    settle();
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(role(0, ChatTurnsModel::QuestionRole).toString(), u"Another"_s);
}

TEST_F(ChatFixture, ActionEditsChangeOnlyTheirRowAndCarryTheCardsTexts)
{
    m_proposals = {action(ChatAction::Target::app(ConnectorKind::slack), u"Launch plan"_s, u"The plan."_s),
                   action(ChatAction::Target::email(u"ana@example.com"_s), u"Budget"_s, u"The budget."_s)};
    ask(u"What did I decide?"_s);
    ask(u"Send the plan to the team"_s);
    ChatTurnsModel& rows = *m_page->turns();
    ASSERT_EQ(rows.rowCount(), 2);
    const QVariantList actions = rows.data(rows.index(1), ChatTurnsModel::ActionsRole).toList();
    ASSERT_EQ(actions.size(), 2);
    const QVariantMap slack = actions[0].toMap();
    EXPECT_EQ(slack[u"kind"_s].toInt(), int(ChatTurnsModel::ActionKind::App));
    EXPECT_EQ(slack[u"status"_s].toInt(), int(ChatTurnsModel::ActionStatus::Proposed));
    EXPECT_EQ(slack[u"appName"_s], u"Slack"_s);
    EXPECT_EQ(slack[u"buttonText"_s], u"Send to Slack"_s);
    EXPECT_EQ(slack[u"symbol"_s], u"paperplane"_s);
    EXPECT_EQ(actions[1].toMap()[u"to"_s], u"ana@example.com"_s);

    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    const QString turnID = rows.data(rows.index(1), ChatTurnsModel::IdRole).toString();
    m_page->editActionTitle(turnID, slack[u"id"_s].toString(), u"Launch plan v2"_s);
    m_page->editActionBody(turnID, slack[u"id"_s].toString(), u"The new plan."_s);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[1][0].value<QModelIndex>().row(), 1);
    const QVariantMap edited = rows.data(rows.index(1), ChatTurnsModel::ActionsRole).toList()[0].toMap();
    EXPECT_EQ(edited[u"title"_s], u"Launch plan v2"_s);
    EXPECT_EQ(edited[u"body"_s], u"The new plan."_s);

    // Ids that name nothing change nothing.
    m_page->dismissAction(u"not-an-id"_s, slack[u"id"_s].toString());
    EXPECT_EQ(changed.size(), 2);
}

// ---- Where a source leads ----------------------------------------------------------

TEST_F(ChatFixture, OnlyPlainFilesInsideIndexedFoldersOpenEverythingElseGoesToRewind)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString docs = root.filePath(u"docs"_s);
    const QString outside = root.filePath(u"docs-private"_s); // shares the folder's name as a prefix
    ASSERT_TRUE(QDir().mkpath(docs) && QDir().mkpath(outside));
    const auto write = [](const QString& path, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("text");
        file.close();
        EXPECT_TRUE(file.setPermissions(permissions));
    };
    write(docs + u"/notes.txt"_s);
    write(docs + u"/launcher.desktop"_s);
    write(docs + u"/run.sh"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    write(outside + u"/secret.txt"_s);
    ASSERT_TRUE(QFile::link(outside + u"/secret.txt"_s, docs + u"/link.txt"_s));
    ASSERT_TRUE(QFile::link(docs + u"/launcher.desktop"_s, docs + u"/innocent.txt"_s));
    const QStringList folders{docs};
    const auto fileUrl = [](const QString& path) { return QUrl::fromLocalFile(path).toString(); };

    using Kind = SourceDestination::Kind;
    struct Case {
        const char* name;
        SearchHit hit;
        Kind kind;
    };
    const QString file = SearchHit::kFileBundleID;
    const Case cases[] = {
        {"a plain file in the folder", hit(1, u"Files"_s, u"notes"_s, file, fileUrl(docs + u"/notes.txt"_s)), Kind::file},
        {"a system file", hit(2, u"Files"_s, u"passwd"_s, file, u"file:///etc/passwd"_s), Kind::rewind},
        {"a launcher", hit(3, u"Files"_s, u"launcher"_s, file, fileUrl(docs + u"/launcher.desktop"_s)), Kind::rewind},
        {"a link to a launcher", hit(4, u"Files"_s, u"innocent"_s, file, fileUrl(docs + u"/innocent.txt"_s)), Kind::rewind},
        {"an executable", hit(5, u"Files"_s, u"run"_s, file, fileUrl(docs + u"/run.sh"_s)), Kind::rewind},
        {"a link out of the folder", hit(6, u"Files"_s, u"link"_s, file, fileUrl(docs + u"/link.txt"_s)), Kind::rewind},
        {"a folder sharing the name's start", hit(7, u"Files"_s, u"secret"_s, file, fileUrl(outside + u"/secret.txt"_s)), Kind::rewind},
        {"the folder itself", hit(8, u"Files"_s, u"docs"_s, file, fileUrl(docs)), Kind::rewind},
        {"a missing file", hit(9, u"Files"_s, u"gone"_s, file, fileUrl(docs + u"/gone.txt"_s)), Kind::rewind},
        {"no address", hit(10, u"Files"_s, u"none"_s, file), Kind::rewind},
        {"a web address", hit(11, u"Files"_s, u"web"_s, file, u"https://example.com/notes.txt"_s), Kind::rewind},
        {"a relative path", hit(12, u"Files"_s, u"relative"_s, file, u"notes.txt"_s), Kind::rewind},
        {"a meeting line", hit(13, u"Meeting"_s, u"Standup"_s, SearchHit::kMeetingBundleID), Kind::meetings},
        {"a screen moment", hit(14, u"Firefox"_s, u"Plan"_s, {}, u"https://example.com"_s), Kind::rewind},
    };
    for (const Case& c : cases) {
        const SourceDestination destination = sourceDestination(c.hit, folders);
        EXPECT_EQ(destination.kind, c.kind) << c.name;
    }
    EXPECT_EQ(sourceDestination(cases[0].hit, folders).file, QUrl::fromLocalFile(QFileInfo(docs + u"/notes.txt"_s).canonicalFilePath()));
    EXPECT_EQ(sourceDestination(cases[0].hit, {}).kind, Kind::rewind) << "nothing indexed, nothing opens";

    // Through the page: each destination's hook, with the hit for Rewind.
    m_folders = folders;
    m_outcome.hits = {cases[0].hit, cases[12].hit, cases[1].hit};
    ask(u"Where are my notes?"_s);
    for (int source = 0; source < 3; ++source)
        m_page->openSource(0, source);
    m_page->openSource(0, 3); // no such source
    m_page->openSource(4, 0); // no such turn
    EXPECT_EQ(m_opened, (QList<QUrl>{sourceDestination(cases[0].hit, folders).file}));
    EXPECT_EQ(m_meetingsShown, 1);
    EXPECT_EQ(m_rewound, (QList<SearchHit>{cases[1].hit}));
}

TEST_F(ChatFixture, LinksInAnswersOpenOnlyOnTheWeb)
{
    for (const QString& link : {u"https://example.com/a"_s, u"http://example.com"_s})
        m_page->openLink(link);
    for (const QString& link : {u"file:///etc/passwd"_s, u"javascript:alert(1)"_s, u"mailto:a@example.com"_s, u"ftp://example.com"_s})
        m_page->openLink(link);
    EXPECT_EQ(m_opened, (QList<QUrl>{QUrl(u"https://example.com/a"_s), QUrl(u"http://example.com"_s)}));
}

// ---- The model line and copying -------------------------------------------------------

TEST_F(ChatFixture, ModelLineNamesTheModelAndWarnsWhenTheQuestionLeaves)
{
    struct Case {
        bool available, local;
        QString text, symbol;
        bool warning;
    };
    const Case cases[] = {
        {true, true, u"Tavrik model \u00B7 on this computer"_s, u"lock"_s, false},
        {true, false, u"Tavrik model \u00B7 your key, leaves this computer"_s, u"arrow.up.forward.app"_s, true},
        {false, true, u"No model yet \u00B7 pick one in the search panel"_s, u"lock"_s, false},
        {false, false, u"No model yet \u00B7 pick one in the search panel"_s, u"arrow.up.forward.app"_s, false},
    };
    for (const Case& c : cases) {
        m_available = c.available;
        m_local = c.local;
        m_page->refresh();
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(m_page->modelLineText(), c.text);
        EXPECT_EQ(m_page->modelLineSymbol(), c.symbol);
        EXPECT_EQ(m_page->modelLineWarning(), c.warning);
    }
    // Read when drawn, not watched: a change shows at the next refresh.
    m_available = true;
    EXPECT_EQ(m_page->modelLineText(), u"No model yet \u00B7 pick one in the search panel"_s);
}

TEST_F(ChatFixture, CopiesAreMarkedAsOurOwnAndKeepTheMarkdown)
{
    ask(u"What did I do?"_s);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(u"something else"_s);
    m_page->copyAnswer(0);
    const QMimeData* data = clipboard->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), *m_outcome.answer) << "the answer as stored, markers included";
    EXPECT_TRUE(data->hasFormat(ClipboardWatcher::kOwnContentType));

    m_page->copyText(u"An action's text"_s);
    EXPECT_EQ(clipboard->mimeData()->text(), u"An action's text"_s);
    EXPECT_TRUE(clipboard->mimeData()->hasFormat(ClipboardWatcher::kOwnContentType));
}

// ---- The page offscreen ------------------------------------------------------------

class ChatPageTest : public ChatFixture {
protected:
    void show(QSize size = {960, 760})
    {
        m_view = test::createView(m_engine, "import QtQuick\nimport Tavrik.Home\nChatPage { }",
                                  {{u"chat"_s, QVariant::fromValue(m_page.get())}});
        ASSERT_TRUE(m_view);
        m_window.resize(size);
        m_view->setParentItem(m_window.contentItem());
        m_view->setSize(size);
        m_window.show();
        QCoreApplication::processEvents();
        test::settle();
    }

    void TearDown() override
    {
        if (m_view)
            m_view->setParentItem(nullptr);
    }

    QQuickItem* item(const char* name, QQuickItem* under = nullptr) const { return test::findVisible(under ? under : m_view.get(), name); }
    QList<QQuickItem*> items(const char* name, QQuickItem* under = nullptr) const
    {
        return test::findAllVisible(under ? under : m_view.get(), name);
    }
    static QString text(QQuickItem* shown) { return shown ? shown->property("text").toString() : QString(); }

    void click(QQuickItem* target)
    {
        ASSERT_TRUE(target);
        test::settle(); // laid out where it is drawn
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&m_window, Qt::LeftButton, {}, centre.toPoint());
        settle();
    }

    // Keys one at a time, as typed (QTest has no string typing for windows).
    void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(&m_window, c.toLatin1());
    }

    QStringList suggestions() const
    {
        QStringList texts;
        for (QQuickItem* row : items("suggestion"))
            texts << text(row);
        return texts;
    }

    void capture(const QDateTime& when)
    {
        CaptureRecord record;
        record.capturedAt = when;
        record.bundleID = u"firefox"_s;
        record.appName = u"Firefox"_s;
        record.text = u"text"_s;
        m_db->captures().insertCapture({record});
    }

    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(ChatPageTest, EmptyChatOffersSuggestionsAndTheStretchSwapsThem)
{
    show();
    EXPECT_FALSE(item("newChat")) << "no turns, no New chat";
    EXPECT_FALSE(item("chatDayStrip")) << "fewer than two slots";
    EXPECT_EQ(text(item("suggestionsLabel")), u"Try asking"_s);
    EXPECT_EQ(suggestions(),
              (QStringList{u"What did I work on today?"_s, u"Summarize my last meeting"_s, u"Which links did I open yesterday?"_s,
                           u"What was I doing an hour ago?"_s}));
    EXPECT_FALSE(item("rangeRow"));
    EXPECT_TRUE(item("questionField")->hasActiveFocus()) << "the field takes the keyboard on show";

    // A stretch chosen elsewhere: its suggestions and the range row; the
    // cross asks about everything again.
    m_home->setRangeBounds(kNow.addSecs(-3600), kNow.addSecs(-1800));
    settle();
    EXPECT_EQ(text(item("suggestionsLabel")), u"Ask about this stretch"_s);
    EXPECT_EQ(suggestions(),
              (QStringList{u"What did I do in this stretch?"_s, u"Summarize this part of my day"_s, u"What was I reading here?"_s}));
    ASSERT_TRUE(item("rangeRow"));
    EXPECT_EQ(text(item("rangeChip")).replace(u'\u202F', u' '), u"Asking about 2:20 PM\u20132:50 PM"_s);
    click(item("rangeClear"));
    EXPECT_FALSE(m_home->hasRange());
    EXPECT_FALSE(item("rangeRow"));
    EXPECT_EQ(text(item("suggestionsLabel")), u"Try asking"_s);

    // A suggestion asks its own text, not the draft, which the model empties.
    m_home->setDraft(u"half a thought"_s);
    settle();
    click(items("suggestion")[1]);
    ASSERT_EQ(m_home->turns().size(), 1);
    EXPECT_EQ(m_home->turns()[0].question, u"Summarize my last meeting"_s);
    EXPECT_EQ(m_home->draft(), QString());
    EXPECT_EQ(text(item("questionField")), QString());
}

TEST_F(ChatPageTest, DayStripShowsWithTwoSlotsAndChoosesTheStretch)
{
    capture(kNow.addSecs(-50 * 60));
    capture(kNow.addSecs(-20 * 60));
    show();
    QQuickItem* strip = item("chatDayStrip");
    ASSERT_TRUE(strip) << "loaded on show";
    EXPECT_GE(m_home->daySlots().size(), 2);
    test::writeReference(m_window, "home", "chat-empty");

    QQuickItem* bars = item("dayStripBars", strip);
    ASSERT_TRUE(bars);
    const QPointF at = bars->mapToScene({bars->width() - 2, bars->height() - 4});
    QTest::mouseClick(&m_window, Qt::LeftButton, {}, at.toPoint());
    settle();
    EXPECT_TRUE(m_home->hasRange());
    EXPECT_TRUE(item("rangeRow"));
    EXPECT_EQ(text(item("suggestionsLabel")), u"Ask about this stretch"_s);
}

TEST_F(ChatPageTest, SendButtonReturnAndShiftReturn)
{
    show();
    QQuickItem* send = item("sendButton");
    QQuickItem* field = item("questionField");
    ASSERT_TRUE(send && field);
    EXPECT_FALSE(send->isEnabled()) << "empty draft";
    EXPECT_EQ(send->property("symbol").toString(), u"arrow.up"_s);
    EXPECT_EQ(send->property("accessibleName").toString(), u"Ask"_s);

    // Blanks enable the button (any character counts), but ask nothing.
    type(u"  "_s);
    settle();
    EXPECT_EQ(m_home->draft(), u"  "_s);
    EXPECT_TRUE(send->isEnabled());
    click(send);
    EXPECT_TRUE(m_home->turns().isEmpty());
    EXPECT_EQ(m_home->draft(), u"  "_s);

    // Shift+Return breaks the line; Return asks the trimmed draft.
    field->forceActiveFocus();
    type(u"What"_s);
    QTest::keyClick(&m_window, Qt::Key_Return, Qt::ShiftModifier);
    type(u"happened?"_s);
    settle();
    EXPECT_EQ(m_home->draft(), u"  What\nhappened?"_s);
    EXPECT_TRUE(m_home->turns().isEmpty());
    QTest::keyClick(&m_window, Qt::Key_Return);
    settle();
    ASSERT_EQ(m_home->turns().size(), 1);
    EXPECT_EQ(m_home->turns()[0].question, u"What\nhappened?"_s);
    EXPECT_EQ(text(field), QString());
    EXPECT_FALSE(send->isEnabled());

    // The field grows to six lines, then scrolls inside.
    QQuickItem* scroll = item("questionScroll");
    const double oneLine = scroll->height();
    type(u"1"_s);
    for (int line = 2; line <= 9; ++line) {
        QTest::keyClick(&m_window, Qt::Key_Return, Qt::ShiftModifier);
        type(QString::number(line));
    }
    settle();
    const double sixLines = scroll->height();
    EXPECT_GT(sixLines, oneLine * 4);
    EXPECT_LT(field->height(), field->implicitHeight() + 1);
    EXPECT_GT(field->implicitHeight(), sixLines + 20) << "nine lines are taller than the box";
}

TEST_F(ChatPageTest, PendingTurnShowsOnlyThePlaceholderAndLocksAsking)
{
    m_available = false;
    show();
    m_deferWork = true;
    m_home->setRangeBounds(kNow.addSecs(-3600), kNow.addSecs(-1800));
    ask(u"What was I reading?"_s);
    m_home->setDraft(u"Next question"_s);
    settle();
    test::settle();

    QQuickItem* turn = item("turnQuestion");
    ASSERT_TRUE(turn);
    EXPECT_EQ(text(turn), u"What was I reading?"_s);
    EXPECT_TRUE(item("turnWindow")) << "the stretch the question is about";
    EXPECT_TRUE(item("turnSkeleton"));
    for (const char* hidden : {"turnAnswer", "turnSources", "turnCopy", "turnDrafting", "turnActions"})
        EXPECT_FALSE(item(hidden)) << hidden;

    QQuickItem* send = item("sendButton");
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(send->property("symbol").toString(), u"ellipsis"_s);
    EXPECT_EQ(send->property("accessibleName").toString(), u"Answering"_s);
    ASSERT_TRUE(item("newChat"));
    EXPECT_FALSE(item("newChat")->isEnabled());
    EXPECT_EQ(text(item("modelLineText")), u"No model yet \u00B7 pick one in the search panel"_s);
    EXPECT_EQ(item("modelLineText")->property("color").value<QColor>(), DS::instance()->textTertiary());
    test::writeReference(m_window, "home", "chat-pending");

    item("questionField")->forceActiveFocus();
    QTest::keyClick(&m_window, Qt::Key_Return);
    settle();
    EXPECT_EQ(m_home->turns().size(), 1) << "Return adds no turn while one is answered";
    EXPECT_EQ(m_home->draft(), u"Next question"_s);

    runWork();
    test::settle();
    EXPECT_FALSE(item("turnSkeleton"));
    EXPECT_TRUE(item("turnAnswer"));
    EXPECT_TRUE(item("newChat")->isEnabled());
    EXPECT_TRUE(item("sendButton")->isEnabled());
}

TEST_F(ChatPageTest, AnsweredTurnWithSourcesCopyAndActionCards)
{
    m_available = true;
    m_local = false;
    m_modelName = u"Claude \u00B7 claude-sonnet"_s;
    for (int i = 0; i < 11; ++i)
        m_outcome.hits.append(hit(i + 1, i % 2 ? u"Slack"_s : u"Firefox"_s, i % 3 ? u"Launch plan draft"_s : QString()));
    m_proposals = {action(ChatAction::Target::app(ConnectorKind::slack), u"Launch plan"_s, u"Ana and I agreed on the launch plan."_s),
                   action(ChatAction::Target::email(u"omar@example.com"_s), u"Budget"_s, u"Omar, the budget is attached."_s),
                   action(ChatAction::Target::copy(), u"Summary"_s, u"Launch plan agreed; budget sent."_s)};
    show({960, 1300});
    ask(u"Send what I decided this morning to the team"_s);
    test::settle();

    EXPECT_EQ(items("turnSource").size(), 8);
    EXPECT_EQ(text(item("sourceBadgeText", items("turnSource").back())), u"8"_s);
    // Eight sources do not fit one line: they wrap, every chip in sight.
    QQuickItem* strip = item("turnSources");
    for (QQuickItem* source : items("turnSource"))
        EXPECT_LE(source->mapToItem(strip, QPointF(source->width(), 0)).x(), strip->width()) << text(item("sourceChip", source)).toStdString();
    EXPECT_GT(items("turnSource").back()->mapToItem(strip, QPointF(0, 0)).y(), 0) << "a second line of sources";
    EXPECT_TRUE(item("turnCopy"));
    EXPECT_EQ(text(item("modelLineText")), u"Claude \u00B7 claude-sonnet \u00B7 your key, leaves this computer"_s);
    EXPECT_EQ(item("modelLineText")->property("color").value<QColor>(), DS::instance()->warning());
    EXPECT_EQ(item("modelLineSymbol")->property("symbol").toString(), u"arrow.up.forward.app"_s);

    const QList<QQuickItem*> cards = items("actionCard");
    ASSERT_EQ(cards.size(), 3);
    QQuickItem* slack = cards[0];
    QQuickItem* mail = cards[1];
    QQuickItem* copy = cards[2];
    EXPECT_EQ(text(item("actionMain", slack)), u"Send to Slack"_s);
    EXPECT_TRUE(item("actionNotice", slack));
    EXPECT_TRUE(item("actionCopy", slack));
    EXPECT_EQ(text(item("actionMain", mail)), u"Open in Mail"_s);
    EXPECT_EQ(text(item("actionRecipient", mail)), u"To omar@example.com"_s);
    EXPECT_FALSE(item("actionNotice", mail));
    EXPECT_EQ(text(item("actionMain", copy)), u"Copy"_s);
    EXPECT_FALSE(item("actionCopy", copy)) << "a copy action has no second Copy";
    test::writeReference(m_window, "home", "chat-conversation");

    // A source opens through the page (a screen moment: Rewind).
    click(items("turnSource")[2]);
    EXPECT_EQ(m_rewound, (QList<SearchHit>{m_outcome.hits[2]}));

    // Copy beside the time copies the answer; Copy on a card its text only.
    click(item("turnCopy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *m_outcome.answer);
    click(item("actionCopy", slack));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Ana and I agreed on the launch plan."_s);
    EXPECT_EQ(m_home->turns()[0].actions[0].status.kind, Status::Kind::proposed);

    // An app action asks first and sends nothing until Send.
    click(item("actionMain", slack));
    QQuickItem* overlay = m_window.contentItem();
    ASSERT_TRUE(item("actionConfirmTitle", overlay));
    EXPECT_EQ(text(item("actionConfirmTitle", overlay)), u"Send to Slack?"_s);
    EXPECT_EQ(text(item("actionConfirmMessage", overlay)),
              u"The title and text on this card leave your computer and go to your Slack account. Nothing else is sent."_s);
    EXPECT_TRUE(m_performed.isEmpty());
    click(item("actionConfirmCancel", overlay));
    test::settle();
    EXPECT_FALSE(item("actionConfirmTitle", overlay));
    EXPECT_TRUE(m_performed.isEmpty());
    EXPECT_EQ(m_home->turns()[0].actions[0].status.kind, Status::Kind::proposed);
    click(item("actionMain", slack));
    click(item("actionConfirmSend", overlay));
    ASSERT_EQ(m_performed.size(), 1);
    EXPECT_EQ(m_performed[0].id, m_proposals[0].id);
    EXPECT_TRUE(item("actionSendingText", slack));
    EXPECT_EQ(text(item("actionSendingText", slack)), u"Sending\u2026"_s);
    EXPECT_FALSE(item("actionMain", slack));
    EXPECT_FALSE(item("actionNotice", slack));

    // E-mail goes at once; a failure shows the reason and the buttons again.
    click(item("actionMain", mail));
    ASSERT_EQ(m_performed.size(), 2);
    m_performDone[1]({false, u"Could not make the e-mail."_s});
    m_performDone[0]({true, u"Posted to #launch."_s});
    settle();
    EXPECT_EQ(text(item("actionDone", slack)), u"Posted to #launch."_s);
    EXPECT_FALSE(item("actionMain", slack)) << "a done card has no buttons";
    EXPECT_EQ(text(item("actionFailure", mail)), u"Could not make the e-mail."_s);
    EXPECT_TRUE(item("actionMain", mail)) << "a failed card can be sent again";

    // Edits reach the model as typed and the card keeps its place and focus.
    QQuickItem* title = item("actionTitle", copy);
    title->forceActiveFocus();
    QTest::keyClick(&m_window, Qt::Key_End);
    type(u" v2"_s);
    settle();
    EXPECT_EQ(m_home->turns()[0].actions[2].title, u"Summary v2"_s);
    EXPECT_TRUE(title->hasActiveFocus());
    EXPECT_EQ(items("actionCard")[2], copy);

    // Folding hides only the editor; removing takes the card away.
    click(item("actionFold", copy));
    EXPECT_FALSE(item("actionEditor", copy));
    EXPECT_TRUE(item("actionMain", copy));
    click(item("actionRemove", mail));
    EXPECT_EQ(m_home->turns()[0].actions.size(), 2);
    EXPECT_EQ(items("actionCard").size(), 2);
}

TEST_F(ChatPageTest, ConversationFollowsTheLastTurnButNotOnFirstShow)
{
    for (int i = 0; i < 6; ++i)
        ask(u"Question %1"_s.arg(i + 1));
    show({960, 600});
    QQuickItem* list = item("conversation");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->property("contentY").toDouble(), -24) << "first shown at the top";

    // The bottom of the last turn's view at the bottom of the list.
    const auto lastBottom = [&] {
        QQuickItem* question = nullptr;
        for (QQuickItem* shown : items("turnQuestion"))
            if (text(shown) == u"Question 7"_s)
                question = shown;
        if (!question)
            return -1.0;
        QQuickItem* turn = question->parentItem()->parentItem();
        return turn->mapToItem(list, QPointF(0, turn->height())).y();
    };
    m_deferWork = true;
    ask(u"Question 7"_s);
    test::settle();
    EXPECT_NEAR(lastBottom(), list->height(), 1);
    const double pendingY = list->property("contentY").toDouble();
    runWork();
    test::settle();
    EXPECT_NEAR(lastBottom(), list->height(), 1) << "the answer's growth is followed too";
    EXPECT_GT(list->property("contentY").toDouble(), pendingY);

    // New chat brings the empty state back.
    click(item("newChat"));
    EXPECT_FALSE(item("conversation"));
    EXPECT_TRUE(item("chatEmptyState"));
}

TEST_F(ChatPageTest, ViewsHandedToOtherTurnsKeepNothingOfTheirOwn)
{
    // Turn views are reused as turns scroll by: a card folded in one turn
    // must never show folded in another.
    for (int i = 0; i < 12; ++i) {
        m_proposals = {action(ChatAction::Target::copy(), u"Card %1"_s.arg(i + 1), u"Text %1"_s.arg(i + 1))};
        ask(u"Send note %1"_s.arg(i + 1));
    }
    show({960, 600});
    QQuickItem* list = item("conversation");
    ASSERT_TRUE(list);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    test::settle();
    QSet<QString> foldedByUser;
    for (QQuickItem* card : items("actionCard")) {
        const double y = card->mapToItem(list, QPointF(0, 0)).y();
        if (y >= list->height() || y + card->height() <= 0)
            continue; // out of sight
        foldedByUser << text(item("actionTitle", card));
        QMetaObject::invokeMethod(item("actionFold", card), "clicked");
    }
    settle();
    ASSERT_FALSE(foldedByUser.isEmpty());

    // Up to the first turn in steps, as a user scrolls: views leaving at the
    // bottom serve the turns coming in at the top.
    QSet<QString> foldedSeen;
    const double top = list->property("originY").toDouble() - 24;
    for (int step = 0; step < 200 && list->property("contentY").toDouble() > top + 0.5; ++step) {
        list->setProperty("contentY", std::max(top, list->property("contentY").toDouble() - 80));
        QCoreApplication::processEvents();
        for (QQuickItem* card : items("actionCard")) {
            if (!item("actionEditor", card))
                foldedSeen << text(item("actionTitle", card));
        }
    }
    EXPECT_TRUE(foldedByUser.contains(foldedSeen)) << QStringList(foldedSeen.begin(), foldedSeen.end()).join(u", "_s).toStdString();
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    // The page's times in one zone, whatever the machine's.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    TavrikTestApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    tavrik::ds::registerBundledFonts();
    tavrik::ds::useControlStyle();
    tavrik::DS::instance()->setDarkOverride(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
