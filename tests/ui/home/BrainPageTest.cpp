// The brain page over a real encrypted store: its tabs, search and kind
// filter, forgetting a memory, the error sheet's summary, steps and actions,
// the artifact sheet's copy and PDF, and the views offscreen. With
// TAVRIK_WRITE_REFERENCE=1 it also writes their pictures, light and dark, to
// tests/ui/reference/home/ for review.
#include "ui/home/BrainPageModel.h"
#include "ui/home/ErrorDetailModel.h"

#include "capture/ClipboardWatcher.h"
#include "platform/clipboard/ClipboardWriter.h"

#include "database/CaptureStore.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/ErrorStore.h"
#include "database/HistoryStore.h"
#include "database/MeetingStore.h"
#include "database/SkillStore.h"
#include "database/WorkflowStore.h"
#include "ui/meetings/MeetingsUiSupport.h"
#include "support/QuickClick.h"

#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tavrik_HomePlugin)

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());

QDateTime hoursAgo(int hours)
{
    return kNow.addSecs(-3600 * hours);
}

} // namespace
} // namespace tavrik

// Readable failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(u" | ").toStdString() << ']';
}
QT_END_NAMESPACE

namespace tavrik {
namespace {

// The locale's short time may put a narrow space before AM.
QString plain(QString text)
{
    return text.replace(u'\u202F', u' ');
}

void settle()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// Two memories, one artifact of each kind, an open error in Firefox and a
// fixed one in the terminal with the moments that led to its fix.
class BrainStore {
public:
    BrainStore()
        : database(std::make_shared<Database>(dir.filePath(u"tavrik.sqlite"_s), testing::randomKey()))
    {
        ManualClock clock(hoursAgo(30));
        database->history().addProfileNote({u"Prefers green tea in the morning"_s}, u"digest"_s, clock);
        clock.setNow(hoursAgo(20));
        database->history().addProfileNote({u"Works on the billing service"_s}, u"chat"_s, clock);

        DigestRecord digest;
        digest.day = hoursAgo(12);
        digest.headline = u"Busy Monday"_s;
        digest.summary = u"Reviewed the budget"_s;
        digest.highlights = u"Budget call\nCode review"_s;
        digest.generatedAt = hoursAgo(1);
        database->history().saveDigest(digest);

        WorkflowRecord agent;
        agent.name = u"Standup"_s;
        agent.createdAt = hoursAgo(100);
        agent = database->workflows().saveWorkflow(agent);
        WorkflowRun run;
        run.workflowID = *agent.id;
        run.ranAt = hoursAgo(2);
        run.periodStart = hoursAgo(3);
        run.periodEnd = run.ranAt;
        run.output = u"Yesterday: billing fixes"_s;
        run.trigger = u"Schedule"_s;
        database->workflows().recordWorkflowRun(run);

        const std::int64_t meeting = database->meetings().insertMeeting(hoursAgo(4), u"en-US"_s);
        database->write([&](Connection& writer) {
            writer.execute("UPDATE meeting SET title = ?, endedAt = ?, summary = ?, decisions = ? WHERE id = ?", u"Planning"_s, hoursAgo(3),
                           u"We planned the budget"_s, u"Ship *Friday*"_s, meeting);
        });

        SkillRecord skill;
        skill.name = u"Deploy"_s;
        skill.description = u"Ship the app"_s;
        // As the builder writes it when no model answers.
        skill.body = u"## When to use\nBefore a release.\n\n## Steps\n1. Run the release script\n"_s;
        skill.createdAt = skill.updatedAt = skill.sourceStart = skill.sourceEnd = hoursAgo(5);
        database->skills().saveSkill(skill);

        database->errors().recordError(u"type-error"_s, u"TypeError: x is undefined"_s, u"org.mozilla.firefox"_s, u"Firefox"_s, hoursAgo(6),
                                       1);
        const QDateTime seen = hoursAgo(8);
        database->errors().recordError(u"cargo"_s, u"error[E0308]: mismatched types"_s, u"org.gnome.Terminal"_s, u"Terminal"_s, seen, 2);
        addCapture(seen.addSecs(10), u"Terminal"_s, u"cargo build"_s, std::nullopt);
        addCapture(seen.addSecs(60), u"Firefox"_s, u"Rust docs"_s, u"https://doc.rust-lang.org/book/"_s);
        addCapture(seen.addSecs(120), u"Terminal"_s, u"cargo test"_s, std::nullopt);
        database->errors().markErrorsFixed(seen.addSecs(120), 99, u"org.gnome.Terminal"_s);
    }

    void addCapture(const QDateTime& at, const QString& app, const QString& title, const std::optional<QString>& url)
    {
        CaptureRecord record;
        record.capturedAt = at;
        record.bundleID = u"org.example."_s + app.toLower();
        record.appName = app;
        record.windowTitle = title;
        record.url = url;
        record.source = TextSource::accessibility;
        record.text = title;
        database->captures().insertCapture({record});
    }

    SeenErrorRecord error(const QString& signature) const { return *database->errors().seenError(signature); }

    QTemporaryDir dir;
    std::shared_ptr<Database> database;
};

class BrainPageModelTest : public ::testing::Test {
protected:
    std::unique_ptr<BrainPageModel> makeModel(bool storageOpen = true)
    {
        BrainPageModel::Services services;
        services.database = [this, storageOpen] { return storageOpen ? m_store.database : nullptr; };
        services.learnsAboutUser = [this] { return m_learns; };
        services.clock = &m_clock;
        services.locale = kEnglish;
        services.timeZone = QTimeZone::utc();
        services.background = [](std::function<void()> work) { work(); };
        services.clipboard = m_clipboard;
        services.pdfSaveDialog = [this](const QString& fileName, const QString&) -> std::optional<QString> {
            m_offeredNames.append(fileName);
            return m_savePath;
        };
        services.showRewindAt = [this](const QDateTime& at) { m_events.append(u"rewind "_s + at.toUTC().toString(Qt::ISODate)); };
        services.askInChat = [this](const QString& question) { m_events.append(u"ask "_s + question); };
        return std::make_unique<BrainPageModel>(std::move(services));
    }

    std::unique_ptr<BrainPageModel> shownModel()
    {
        std::unique_ptr<BrainPageModel> model = makeModel();
        model->appear();
        settle();
        return model;
    }

    static QStringList titles(BrainPageModel& model)
    {
        QStringList list;
        for (int row = 0; row < model.rows()->rowCount(); ++row)
            list.append(model.rows()->index(row).data(BrainRowsModel::TitleRole).toString());
        return list;
    }

    static int rowOf(BrainPageModel& model, const QString& title) { return int(titles(model).indexOf(title)); }

    BrainStore m_store;
    ManualClock m_clock{kNow};
    bool m_learns = true;
    std::shared_ptr<ClipboardWriterFake> m_clipboard = std::make_shared<ClipboardWriterFake>();
    std::optional<QString> m_savePath;
    QStringList m_offeredNames;
    QStringList m_events;
};

TEST_F(BrainPageModelTest, SearchAndKindFilterNarrowTheSelectedTabOnly)
{
    std::unique_ptr<BrainPageModel> model = shownModel();
    ASSERT_EQ(model->tab(), BrainPageModel::Artifacts);
    EXPECT_EQ(titles(*model), (QStringList{u"Busy Monday"_s, u"Standup"_s, u"Planning"_s, u"Deploy"_s}));
    EXPECT_EQ(model->countText(), u"4 items"_s);

    struct Case {
        const char* name;
        BrainPageModel::Tab tab;
        QString query;
        QString filter;
        QStringList titles;
    };
    const Case cases[] = {
        {"title or body, any letter case", BrainPageModel::Artifacts, u"BUDGET"_s, {}, {u"Busy Monday"_s, u"Planning"_s}},
        {"kind and search together", BrainPageModel::Artifacts, u"budget"_s, u"Meeting"_s, {u"Planning"_s}},
        {"the source is not searched", BrainPageModel::Artifacts, u"skill"_s, u"Skill"_s, {}},
        {"a kind alone", BrainPageModel::Artifacts, {}, u"Agent"_s, {u"Standup"_s}},
        {"untrimmed: a trailing blank counts", BrainPageModel::Artifacts, u"the budget "_s, {}, {}},
        {"memories by text", BrainPageModel::Memories, u"TEA"_s, u"Skill"_s, {u"Prefers green tea in the morning"_s}},
        {"errors by app name", BrainPageModel::Errors, u"firefox"_s, {}, {u"TypeError: x is undefined"_s}},
        {"errors by message", BrainPageModel::Errors, u"mismatched"_s, {}, {u"error[E0308]: mismatched types"_s}},
    };
    for (const Case& c : cases) {
        model->setTab(c.tab);
        model->setQuery(c.query);
        model->setFilterName(c.filter);
        EXPECT_EQ(titles(*model), c.titles) << c.name;
        const qsizetype n = c.titles.size();
        EXPECT_EQ(model->countText(), QString::number(n) + (n == 1 ? u" item"_s : u" items"_s)) << c.name;
        // The tab counts are of the whole lists.
        EXPECT_EQ(model->noteCount(), 2);
        EXPECT_EQ(model->itemCount(), 4);
        EXPECT_EQ(model->errorCount(), 2);
    }

    model->setFilterName(u"Meeting"_s);
    EXPECT_EQ(model->kindMenuLabel(), u"Meetings"_s);
    model->setFilterName(u"meeting"_s); // not a kind: cleared
    EXPECT_EQ(model->kindMenuLabel(), u"Everything"_s);
}

TEST_F(BrainPageModelTest, RowsShowAgeSizeSummaryAndTone)
{
    std::unique_ptr<BrainPageModel> model = shownModel();
    auto row = [&](int index, int role) { return model->rows()->index(index).data(role).toString(); };
    const int digest = rowOf(*model, u"Busy Monday"_s);
    // "Reviewed the budget\n\n- Budget call\n- Code review": 48 bytes.
    EXPECT_EQ(row(digest, BrainRowsModel::SubtitleRole), u"digest \u00B7 Mar 10, 2026 \u00B7 1h ago \u00B7 48 bytes"_s);
    EXPECT_EQ(row(digest, BrainRowsModel::SymbolRole), u"sun.max"_s);
    EXPECT_EQ(row(digest, BrainRowsModel::BadgeRole), u"Digest"_s);

    model->setTab(BrainPageModel::Errors);
    const int open = rowOf(*model, u"TypeError: x is undefined"_s);
    EXPECT_EQ(plain(row(open, BrainRowsModel::SubtitleRole)), u"Firefox \u00B7 seen once \u00B7 last Mar 10, 2026, 6:00 AM"_s);
    EXPECT_EQ(model->rows()->index(open).data(BrainRowsModel::ToneRole).toInt(), int(BrainRowsModel::Tone::Warning));
    EXPECT_EQ(row(open, BrainRowsModel::BadgeRole), u"Open"_s);
    const int fixed = rowOf(*model, u"error[E0308]: mismatched types"_s);
    EXPECT_EQ(plain(row(fixed, BrainRowsModel::SubtitleRole)), u"Terminal \u00B7 seen once \u00B7 fixed Mar 10, 2026, 4:02 AM"_s);
    EXPECT_EQ(row(fixed, BrainRowsModel::SymbolRole), u"checkmark.circle"_s);

    model->setTab(BrainPageModel::Memories);
    EXPECT_EQ(row(0, BrainRowsModel::SubtitleRole), u"chat \u00B7 Mar 9, 2026"_s);
}

TEST_F(BrainPageModelTest, EmptyPanelsByTabAndLearning)
{
    std::unique_ptr<BrainPageModel> empty = makeModel(false);
    m_learns = false;
    empty->appear();
    settle();
    struct Case {
        BrainPageModel::Tab tab;
        QString title;
        QString message;
    };
    const Case cases[] = {
        {BrainPageModel::Memories, u"Nothing learned yet"_s, u"Learning is off (learnsAboutUser=true in Tavrik.ini turns it on)."_s},
        {BrainPageModel::Artifacts, u"Nothing written yet"_s, u"Digests, agent runs, meeting summaries and skills show up here."_s},
        {BrainPageModel::Errors, u"No errors seen yet"_s,
         u"Errors on your terminal, editor, emulator or a localhost page appear here, with what fixed them once a build or "
         "test passes."_s},
    };
    for (const Case& c : cases) {
        empty->setTab(c.tab);
        EXPECT_TRUE(empty->emptyShown());
        EXPECT_EQ(empty->emptyTitle(), c.title);
        EXPECT_EQ(empty->emptyMessage(), c.message);
    }
    m_learns = true;
    empty->setTab(BrainPageModel::Memories);
    EXPECT_EQ(empty->emptyMessage(), u"Tavrik keeps short facts from your daily digests here."_s);

    // With content, a search that matches nothing: a panel on Artifacts and
    // Errors, none on Memories.
    std::unique_ptr<BrainPageModel> model = shownModel();
    model->setQuery(u"nothing like this"_s);
    EXPECT_EQ(model->emptyTitle(), u"No match"_s);
    EXPECT_EQ(model->emptyMessage(), u"Nothing Tavrik wrote matches this search."_s);
    model->setTab(BrainPageModel::Errors);
    EXPECT_EQ(model->emptyMessage(), u"No error matches this search."_s);
    model->setTab(BrainPageModel::Memories);
    EXPECT_FALSE(model->emptyShown());
    EXPECT_EQ(model->countText(), u"0 items"_s);
}

TEST_F(BrainPageModelTest, ForgetDeletesTheShownMemoryAndReloads)
{
    std::unique_ptr<BrainPageModel> model = shownModel();
    model->setTab(BrainPageModel::Memories);
    model->setQuery(u"billing"_s);
    model->forget(0);
    settle();
    EXPECT_EQ(model->noteCount(), 1);
    model->setQuery({});
    EXPECT_EQ(titles(*model), QStringList{u"Prefers green tea in the morning"_s});

    // Without storage nothing is deleted and nothing breaks.
    std::unique_ptr<BrainPageModel> closed = makeModel(false);
    closed->setTab(BrainPageModel::Memories);
    closed->forget(0);
    settle();
    EXPECT_EQ(m_store.database->history().profileNotes().size(), 1);
}

TEST_F(BrainPageModelTest, ShowErrorsNextOpensOneShownPageOnErrors)
{
    BrainPageModel::setShowErrorsNext(true);
    std::unique_ptr<BrainPageModel> first = shownModel();
    EXPECT_EQ(first->tab(), BrainPageModel::Errors);
    EXPECT_FALSE(BrainPageModel::showErrorsNext());
    std::unique_ptr<BrainPageModel> later = shownModel();
    EXPECT_EQ(later->tab(), BrainPageModel::Artifacts);
}

TEST_F(BrainPageModelTest, OnlyTheNewestLoadLands)
{
    std::deque<std::function<void()>> queued;
    BrainPageModel::Services services = makeModel()->services();
    services.background = [&queued](std::function<void()> work) { queued.push_back(std::move(work)); };
    BrainPageModel model(services);
    model.load();
    model.load();
    ASSERT_EQ(queued.size(), 2u);
    // The newer read finishes first; the older one, finishing later with
    // what changed in between, must not replace it.
    queued.back()();
    ManualClock clock(kNow);
    m_store.database->history().addProfileNote({u"Reads release notes on Fridays"_s}, u"chat"_s, clock);
    queued.front()();
    settle();
    EXPECT_EQ(model.noteCount(), 2);
    model.load();
    queued.back()();
    settle();
    EXPECT_EQ(model.noteCount(), 3);
}

TEST_F(BrainPageModelTest, ClosingTheErrorSheetReloadsClosingTheItemSheetDoesNot)
{
    std::unique_ptr<BrainPageModel> model = shownModel();
    QSignalSpy loads(model.get(), &BrainPageModel::loaded);
    model->open(rowOf(*model, u"Deploy"_s));
    ASSERT_TRUE(model->opened());
    EXPECT_EQ(model->opened()->title(), u"Deploy"_s);
    model->closeItem();
    settle();
    EXPECT_FALSE(model->opened());
    EXPECT_EQ(loads.count(), 0);

    model->setTab(BrainPageModel::Errors);
    model->openError(rowOf(*model, u"TypeError: x is undefined"_s));
    ASSERT_TRUE(model->openedError());
    // Fixed while the sheet is open: the reload after closing shows it.
    m_store.addCapture(hoursAgo(6).addSecs(5), u"Firefox"_s, u"localhost"_s, std::nullopt);
    m_store.database->errors().markErrorsFixed(hoursAgo(6).addSecs(5), 100, u"org.mozilla.firefox"_s);
    model->openedError()->close();
    settle();
    EXPECT_FALSE(model->openedError());
    EXPECT_EQ(loads.count(), 1);
    const int row = rowOf(*model, u"TypeError: x is undefined"_s);
    EXPECT_EQ(model->rows()->index(row).data(BrainRowsModel::BadgeRole).toString(), u"Fixed"_s);
    EXPECT_EQ(model->rows()->index(row).data(BrainRowsModel::ToneRole).toInt(), int(BrainRowsModel::Tone::Success));
}

TEST(ErrorSummaryTest, CountAndWhichDateBySightingsAndFix)
{
    SeenErrorRecord error;
    error.appName = u"Terminal"_s;
    error.lastSeenAt = QDateTime(QDate(2026, 3, 5), QTime(9, 41), QTimeZone::utc());
    const QDateTime fixed(QDate(2026, 3, 6), QTime(14, 5), QTimeZone::utc());
    struct Case {
        const char* name;
        int count;
        bool isOpen;
        std::optional<QDateTime> fixedAt;
        QString text;
    };
    const Case cases[] = {
        {"none is a number too", 0, true, std::nullopt, u"Terminal \u00B7 seen 0 times \u00B7 last Mar 5, 2026, 9:41 AM"_s},
        {"once", 1, true, std::nullopt, u"Terminal \u00B7 seen once \u00B7 last Mar 5, 2026, 9:41 AM"_s},
        {"many", 12, true, std::nullopt, u"Terminal \u00B7 seen 12 times \u00B7 last Mar 5, 2026, 9:41 AM"_s},
        {"open again after a fix: the last sighting", 2, true, fixed, u"Terminal \u00B7 seen 2 times \u00B7 last Mar 5, 2026, 9:41 AM"_s},
        {"fixed", 2, false, fixed, u"Terminal \u00B7 seen 2 times \u00B7 fixed Mar 6, 2026, 2:05 PM"_s},
        {"closed without a fix time", 1, false, std::nullopt, u"Terminal \u00B7 seen once \u00B7 last Mar 5, 2026, 9:41 AM"_s},
    };
    for (const Case& c : cases) {
        error.count = c.count;
        error.isOpen = c.isOpen;
        error.fixedAt = c.fixedAt;
        EXPECT_EQ(plain(errorSummaryText(error, kEnglish, QTimeZone::utc())), c.text) << c.name;
    }
    // The C locale's short time has seconds; a moment here never does.
    EXPECT_TRUE(errorSummaryText(error, QLocale::c(), QTimeZone::utc()).endsWith(u", 09:41"_s))
        << errorSummaryText(error, QLocale::c(), QTimeZone::utc()).toStdString();
}

TEST(ErrorSummaryTest, StepSubtitleNamesTheHostOnlyWhenThereIsOne)
{
    const QDateTime at(QDate(2026, 3, 5), QTime(9, 41), QTimeZone::utc());
    struct Case {
        const char* name;
        std::optional<QString> url;
        QString subtitle;
    };
    const Case cases[] = {
        {"a web address", u"https://docs.example.com/a?b=1"_s, u"Firefox \u00B7 docs.example.com \u00B7 9:41 AM"_s},
        {"no address", std::nullopt, u"Firefox \u00B7 9:41 AM"_s},
        {"does not parse", u"http://exa mple.com/"_s, u"Firefox \u00B7 9:41 AM"_s},
        {"no host", u"about:blank"_s, u"Firefox \u00B7 9:41 AM"_s},
        {"empty", u""_s, u"Firefox \u00B7 9:41 AM"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plain(fixStepSubtitle(FixStep{at, u"Firefox"_s, {}, c.url, 1}, kEnglish, QTimeZone::utc())), c.subtitle) << c.name;
}

TEST_F(BrainPageModelTest, ErrorSheetStepsAndHandOvers)
{
    std::unique_ptr<BrainPageModel> model = shownModel();
    model->setTab(BrainPageModel::Errors);
    model->openError(rowOf(*model, u"error[E0308]: mismatched types"_s));
    ErrorDetailModel* sheet = model->openedError();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), u"Fixed error"_s);
    EXPECT_EQ(plain(sheet->summary()), u"Terminal \u00B7 seen once \u00B7 fixed Mar 10, 2026, 4:02 AM \u00B7 first seen Mar 10, 2026"_s);
    const QVariantList steps = sheet->stepList();
    ASSERT_EQ(steps.size(), 3);
    EXPECT_EQ(steps[1].toMap()[u"title"_s].toString(), u"Rust docs"_s);
    EXPECT_EQ(plain(steps[1].toMap()[u"subtitle"_s].toString()), u"Firefox \u00B7 doc.rust-lang.org \u00B7 4:01 AM"_s);

    // A step closes the sheet (the page reloads), then opens Rewind at it.
    QSignalSpy loads(model.get(), &BrainPageModel::loaded);
    sheet->openStep(1);
    settle();
    EXPECT_FALSE(model->openedError());
    EXPECT_EQ(loads.count(), 1);
    EXPECT_EQ(m_events, QStringList{u"rewind 2026-03-10T04:01:00Z"_s});

    model->openError(rowOf(*model, u"error[E0308]: mismatched types"_s));
    model->openedError()->askHowFixed();
    settle();
    EXPECT_FALSE(model->openedError());
    EXPECT_EQ(m_events.last(), u"ask How did I fix this error: error[E0308]: mismatched types"_s);

    // Nothing to ask about without a fix; the sheet stays.
    model->openError(rowOf(*model, u"TypeError: x is undefined"_s));
    EXPECT_TRUE(model->openedError()->stepList().isEmpty());
    model->openedError()->askHowFixed();
    EXPECT_TRUE(model->openedError());
    EXPECT_EQ(m_events.size(), 2);

    model->openedError()->forget();
    settle();
    EXPECT_FALSE(model->openedError());
    EXPECT_EQ(model->errorCount(), 1);
    EXPECT_FALSE(m_store.database->errors().seenError(u"type-error"_s));
}

TEST_F(BrainPageModelTest, ErrorSheetWithoutStorageOrIdOnlyCloses)
{
    int closes = 0;
    ErrorDetailModel::Hooks hooks;
    hooks.close = [&closes] { ++closes; };
    const SeenErrorRecord fixed = m_store.error(u"cargo"_s);

    ErrorDetailModel noStorage(fixed, nullptr, hooks, kEnglish, QTimeZone::utc());
    noStorage.loadSteps();
    EXPECT_TRUE(noStorage.steps().isEmpty());
    noStorage.forget();
    EXPECT_EQ(closes, 1);

    SeenErrorRecord unsaved = fixed;
    unsaved.id.reset();
    ErrorDetailModel noId(unsaved, m_store.database, hooks, kEnglish, QTimeZone::utc());
    noId.loadSteps();
    EXPECT_EQ(noId.steps().size(), 3);
    noId.forget();
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(m_store.database->errors().seenError(u"cargo"_s));
}

TEST_F(BrainPageModelTest, ASkillsSheetDrawsItsSectionsAndStepsNotTheirMarks)
{
    std::unique_ptr<BrainPageModel> model = shownModel();
    model->open(rowOf(*model, u"Deploy"_s));
    BrainItemDetailModel* sheet = model->opened();
    ASSERT_TRUE(sheet);
    const QString html = sheet->bodyHtml();
    EXPECT_FALSE(html.contains(u"##"_s)) << html.toStdString();
    EXPECT_TRUE(html.contains(u"When to use"_s) && html.contains(u"<b>"_s)) << html.toStdString();
    EXPECT_TRUE(html.contains(u"<ol><li>"_s)) << html.toStdString();
}

TEST_F(BrainPageModelTest, ItemSheetCopiesTheRawBodyAndACancelledExportWritesNothing)
{
    std::unique_ptr<BrainPageModel> model = shownModel();
    model->open(rowOf(*model, u"Planning"_s));
    BrainItemDetailModel* sheet = model->opened();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(plain(sheet->sourceLine()), u"meeting summary \u00B7 Mar 10, 2026, 9:00 AM"_s);
    EXPECT_TRUE(sheet->bodyHtml().contains(u"<b>Decisions</b>"_s)) << sheet->bodyHtml().toStdString();

    sheet->copyBody();
    EXPECT_EQ(m_clipboard->text, u"We planned the budget\n\n**Decisions**\nShip *Friday*"_s);
    EXPECT_TRUE(m_clipboard->formats.contains(ClipboardWatcher::kOwnContentType));

    QTemporaryDir out;
    sheet->exportPDF(); // cancelled
    EXPECT_EQ(m_offeredNames, QStringList{u"Planning.pdf"_s});
    EXPECT_TRUE(QDir(out.path()).isEmpty());
    m_savePath = out.filePath(u"Planning.pdf"_s);
    sheet->exportPDF();
    EXPECT_TRUE(QFileInfo(*m_savePath).size() > 0);
    EXPECT_EQ(model->opened(), sheet) << "the sheet stays open";
}

// ---- Views --------------------------------------------------------------------

class BrainViewsTest : public BrainPageModelTest {
protected:
    void showPage(BrainPageModel& model)
    {
        m_view = test::createView(m_engine, "import Tavrik.Home\nBrainPage {}", {{u"model"_s, QVariant::fromValue<QObject*>(&model)}});
        ASSERT_TRUE(m_view);
        m_window.resize(1000, 680);
        m_view->setParentItem(m_window.contentItem());
        m_view->setSize({1000, 680});
        m_window.setColor(DS::instance()->background());
        m_window.show();
        settle();
    }

    void TearDown() override
    {
        // The view first: it reads the model until it goes.
        if (m_view)
            m_view->setParentItem(nullptr);
        m_view.reset();
        settle();
    }

    // The page's model, kept by the fixture so it outlives the view.
    BrainPageModel& pageModel(bool storageOpen = true)
    {
        m_page = makeModel(storageOpen);
        return *m_page;
    }

    QQuickItem* find(const char* name) { return test::findVisible(m_window.contentItem(), name); }
    QString text(const char* name)
    {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString() : u"<missing>"_s;
    }

    void click(QQuickItem* item)
    {
        test::pressAndRelease(m_window, *item);
        settle();
    }

    void pressEscape()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_window, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_window, &release);
        settle();
    }

    QStringList tabCounts()
    {
        QStringList counts;
        for (QQuickItem* count : test::findAllVisible(m_window.contentItem(), "brainTabCount"))
            counts.append(count->property("text").toString());
        return counts;
    }

    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<BrainPageModel> m_page;
    std::unique_ptr<QQuickItem> m_view;
};

TEST_F(BrainViewsTest, PageOpensOnArtifactsWithCountsAndTheKindMenuThere)
{
    BrainPageModel* model = &pageModel();
    showPage(*model);
    settle();
    EXPECT_EQ(model->tab(), BrainPageModel::Artifacts) << "shown: appear ran";

    EXPECT_EQ(tabCounts(), (QStringList{u"2"_s, u"4"_s, u"2"_s}));
    EXPECT_EQ(text("brainCount"), u"4 items"_s);
    EXPECT_EQ(test::findAllVisible(m_window.contentItem(), "brainRow").size(), 4);
    EXPECT_FALSE(find("brainEmpty"));
    ASSERT_TRUE(find("brainKindMenu"));
    EXPECT_EQ(text("brainKindMenu"), u"Everything"_s);
    EXPECT_EQ(find("brainSearch")->property("placeholderText").toString(), u"Search what Tavrik wrote\u2026"_s);
    test::writeReference(m_window, "home", "brain-artifacts");

    // The menu's kinds, none checked; choosing one filters.
    click(find("brainKindMenu"));
    test::settle();
    QStringList kinds;
    QQuickItem* meetings = nullptr;
    for (QQuickItem* item : test::findAllVisible(m_window.contentItem(), "brainKindItem")) {
        kinds.append(item->property("text").toString());
        EXPECT_FALSE(item->property("checked").toBool());
        if (kinds.last() == u"Meetings")
            meetings = item;
    }
    EXPECT_EQ(kinds, (QStringList{u"Everything"_s, u"Digests"_s, u"Agents"_s, u"Meetings"_s, u"Skills"_s}));
    ASSERT_TRUE(meetings);
    click(meetings);
    EXPECT_EQ(model->filterName(), u"Meeting"_s);

    // The search stays across tabs; the kind menu does not.
    model->setQuery(u"budget"_s);
    settle();
    EXPECT_EQ(text("brainKindMenu"), u"Meetings"_s);
    EXPECT_EQ(text("brainCount"), u"1 item"_s);
    click(find("brainTabErrors"));
    EXPECT_EQ(model->tab(), BrainPageModel::Errors);
    EXPECT_FALSE(find("brainKindMenu"));
    EXPECT_EQ(find("brainSearch")->property("text").toString(), u"budget"_s);
    EXPECT_EQ(text("brainCount"), u"0 items"_s);
    EXPECT_EQ(tabCounts(), (QStringList{u"2"_s, u"4"_s, u"2"_s}));
    ASSERT_TRUE(find("brainEmpty"));
    EXPECT_EQ(find("brainEmpty")->property("title").toString(), u"No match"_s);

    model->setQuery({});
    settle();
    EXPECT_FALSE(find("brainEmpty"));
    test::writeReference(m_window, "home", "brain-errors");

    click(find("brainTabMemories"));
    EXPECT_FALSE(find("brainKindMenu"));
    EXPECT_EQ(test::findAllVisible(m_window.contentItem(), "brainForget").size(), 2);
    click(find("brainForget"));
    settle();
    EXPECT_EQ(model->noteCount(), 1);
    EXPECT_EQ(tabCounts().first(), u"1"_s);
}

TEST_F(BrainViewsTest, MemoriesPanelWithLearningOff)
{
    m_learns = false;
    BrainPageModel* model = &pageModel(false);
    model->setTab(BrainPageModel::Memories);
    showPage(*model);
    ASSERT_TRUE(find("brainEmpty"));
    EXPECT_EQ(find("brainEmpty")->property("message").toString(), u"Learning is off (learnsAboutUser=true in Tavrik.ini turns it on)."_s);
    EXPECT_EQ(text("brainCount"), u"0 items"_s);
}

TEST_F(BrainViewsTest, ItemSheetShowsTheArtifactAndEscapeClosesIt)
{
    BrainPageModel* model = &pageModel();
    showPage(*model);
    click(test::findAllVisible(m_window.contentItem(), "brainRow").at(rowOf(*model, u"Planning"_s)));
    ASSERT_TRUE(model->opened());
    test::settle();
    EXPECT_EQ(text("itemTitle"), u"Planning"_s);
    EXPECT_EQ(plain(text("itemSource")), u"meeting summary \u00B7 Mar 10, 2026, 9:00 AM"_s);
    QQuickItem* body = find("itemBody");
    ASSERT_TRUE(body);
    // The body's own marks styled: the meeting's heading in bold.
    EXPECT_TRUE(body->property("text").toString().contains(u"font-weight:700;\">Decisions"_s))
        << body->property("text").toString().toStdString();
    test::writeReference(m_window, "home", "brain-item-detail");

    pressEscape();
    EXPECT_FALSE(model->opened());
    EXPECT_FALSE(find("itemTitle"));
}

TEST_F(BrainViewsTest, ErrorSheetShowsStepsOrTheNoticeAndClosesWithReload)
{
    BrainPageModel* model = &pageModel();
    model->setTab(BrainPageModel::Errors);
    showPage(*model);
    click(test::findAllVisible(m_window.contentItem(), "brainRow").at(rowOf(*model, u"error[E0308]: mismatched types"_s)));
    ASSERT_TRUE(model->openedError());
    test::settle();
    EXPECT_EQ(text("errorTitle"), u"Fixed error"_s);
    EXPECT_EQ(text("errorBadge"), u"Fixed"_s);
    EXPECT_EQ(test::findAllVisible(m_window.contentItem(), "errorStep").size(), 3);
    EXPECT_FALSE(find("errorNotFixed"));
    EXPECT_FALSE(find("errorNoSteps"));
    EXPECT_TRUE(find("errorAsk")->isEnabled());
    EXPECT_LE(find("errorSteps")->height(), 260);
    test::writeReference(m_window, "home", "error-detail");

    QSignalSpy loads(model, &BrainPageModel::loaded);
    click(find("errorClose"));
    EXPECT_FALSE(model->openedError());
    EXPECT_EQ(loads.count(), 1);

    click(test::findAllVisible(m_window.contentItem(), "brainRow").at(rowOf(*model, u"TypeError: x is undefined"_s)));
    test::settle();
    EXPECT_EQ(text("errorTitle"), u"Open error"_s);
    ASSERT_TRUE(find("errorNotFixed"));
    EXPECT_FALSE(find("errorFixSection"));
    EXPECT_FALSE(find("errorAsk")->isEnabled());
    pressEscape();
    EXPECT_FALSE(model->openedError());
}

} // namespace
} // namespace tavrik

TAVRIK_QML_TEST_MAIN()
