// The Memory page's card models and the search by meaning card over a real
// encrypted store, with their store work held until the test runs it: the
// digests listed and written by the real scheduler, the writer's badge per
// back end, the watch list's rules, the facts typed by hand, forgetting what
// was learned, and the indexing line.
#include "ui/connect/DigestsCardModel.h"
#include "ui/connect/LearnedCardModel.h"
#include "ui/connect/ProfileCardModel.h"
#include "ui/connect/SemanticSearchCardModel.h"
#include "ui/connect/WatchListCardModel.h"

#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"
#include "database/EmbeddingStore.h"
#include "database/HistoryStore.h"
#include "database/LibraryStore.h"
#include "database/SkillStore.h"
#include "insights/DigestScheduler.h"
#include "models/LocalModel.h"
#include "skills/SkillsChanged.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

const QTimeZone kIstanbul("Europe/Istanbul");
const Calendar kCalendar{kIstanbul, Qt::Monday};
// A Wednesday afternoon.
const QDateTime kNow(QDate(2025, 3, 12), QTime(15, 0), kIstanbul);

class MemoryCardModelsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The scheduler's block writer counts half hours on the process's clock.
        ::setenv("TZ", "Europe/Istanbul", 1);
        ::tzset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
    }

    template <class Services>
    Services services()
    {
        Services s;
        s.database = [this] { return m_open ? m_db : nullptr; };
        s.background = [this](std::function<void()> work) { m_held.append(std::move(work)); };
        return s;
    }

    DigestsCardModel::Services digestServices()
    {
        auto s = services<DigestsCardModel::Services>();
        s.clock = &m_clock;
        s.calendar = [] { return kCalendar; };
        s.dailyDigest.read = [] { return true; };
        s.model = &m_model;
        return s;
    }

    // Runs the held store work in order, and what it posted back, until
    // nothing is left.
    void settle()
    {
        while (!m_held.isEmpty()) {
            for (const std::function<void()>& work : std::exchange(m_held, {}))
                work();
            QCoreApplication::processEvents();
        }
    }

    void saveDigest(QDate day, const QString& headline, const QString& highlights = {})
    {
        DigestRecord digest;
        digest.day = QDateTime(day, QTime(0, 0), kIstanbul);
        digest.headline = headline;
        digest.summary = u"Summary of "_s + headline;
        digest.highlights = highlights;
        digest.generatedAt = kNow;
        m_db->history().saveDigest(digest);
    }

    std::int64_t capture(const QDateTime& at, const QString& text)
    {
        CaptureRecord record;
        record.capturedAt = at;
        record.bundleID = u"org.mozilla.firefox"_s;
        record.appName = u"Firefox"_s;
        record.windowTitle = u"Quarterly budget"_s;
        record.text = text;
        return m_db->captures().insertCapture({record}).front();
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Database> m_db;
    bool m_open = true;
    ManualClock m_clock{kNow};
    LocalModel m_model;
    QList<std::function<void()>> m_held;
};

// ---- Digests --------------------------------------------------------------------

QStringList headlines(const DigestsCardModel& model)
{
    QStringList shown;
    for (const DigestRecord& digest : model.records())
        shown << digest.headline;
    return shown;
}

TEST_F(MemoryCardModelsTest, DigestsListsTheFourteenNewestDaysNewestFirst)
{
    DigestsCardModel model(digestServices());
    model.load();
    settle();
    EXPECT_TRUE(model.digests().isEmpty());

    for (int back = 15; back >= 0; --back)
        saveDigest(kNow.date().addDays(-back), u"Day "_s + QString::number(back));
    model.load();
    settle();
    ASSERT_EQ(model.records().size(), 14);
    EXPECT_EQ(headlines(model).first(), u"Day 0"_s);
    EXPECT_EQ(headlines(model).last(), u"Day 13"_s);
    const QVariantList rows = model.digests();
    EXPECT_EQ(rows.at(0).toMap().value(u"dayTitle"_s).toString(), u"Today"_s);
    EXPECT_EQ(rows.at(1).toMap().value(u"dayTitle"_s).toString(), u"Yesterday"_s);

    // Storage closed: nothing is read and the list stays.
    m_open = false;
    model.load();
    EXPECT_TRUE(m_held.isEmpty());
    EXPECT_EQ(model.records().size(), 14);
}

TEST_F(MemoryCardModelsTest, DigestsOpenOneAtATimeAndDropBlankHighlightLines)
{
    saveDigest(kNow.date(), u"Today's work"_s, u"First\n\n  \nSecond\n"_s);
    saveDigest(kNow.date().addDays(-1), u"Yesterday's work"_s);
    DigestsCardModel model(digestServices());
    model.load();
    settle();
    const qint64 today = *model.records().at(0).id;
    const qint64 yesterday = *model.records().at(1).id;
    const auto expanded = [&model] {
        QList<bool> open;
        for (const QVariant& row : model.digests())
            open << row.toMap().value(u"expanded"_s).toBool();
        return open;
    };

    model.toggleRow(today);
    EXPECT_EQ(expanded(), (QList<bool>{true, false}));
    // A line of spaces is not blank: only empty pieces go.
    EXPECT_EQ(model.digests().at(0).toMap().value(u"highlights"_s).toStringList(), (QStringList{u"First"_s, u"  "_s, u"Second"_s}));
    model.toggleRow(yesterday);
    EXPECT_EQ(expanded(), (QList<bool>{false, true}));
    model.toggleRow(yesterday);
    EXPECT_EQ(expanded(), (QList<bool>{false, false}));

    // An open digest that left the list is no longer open.
    model.toggleRow(yesterday);
    m_db->history().forgetLearned();
    model.load();
    settle();
    EXPECT_FALSE(model.expanded());
}

TEST_F(MemoryCardModelsTest, DigestButtonsWriteWithTheSchedulerAndSayWhenNothingWasRecorded)
{
    DigestScheduler::Services schedulerServices(m_model, m_clock);
    schedulerServices.calendar = [] { return kCalendar; };
    schedulerServices.texts = {[](const QString&) { return u"English"_s; }, [] { return QString(); }};
    schedulerServices.locale = QLocale::c();
    auto scheduler = std::make_shared<DigestScheduler>(m_db, std::move(schedulerServices));
    capture(kNow.addSecs(-3600), u"Quarterly budget review for the design team"_s);

    auto s = digestServices();
    s.writer = [scheduler]() -> DigestsCardModel::DigestWriter {
        return [scheduler](const QDateTime& moment) { return scheduler->generateDigest(moment); };
    };
    DigestsCardModel model(std::move(s));
    model.write(0);
    EXPECT_TRUE(model.generating());
    model.write(1); // the buttons are off meanwhile
    ASSERT_EQ(m_held.size(), 1);
    settle();
    EXPECT_FALSE(model.generating());
    EXPECT_EQ(model.status(), QString());
    ASSERT_EQ(model.records().size(), 1);
    EXPECT_EQ(model.records().front().day, kCalendar.startOfDay(kNow));
    EXPECT_EQ(model.digests().front().toMap().value(u"dayTitle"_s).toString(), u"Today"_s);

    model.write(1);
    settle();
    EXPECT_EQ(model.status(), DigestsCardModel::kNothingRecorded);
    EXPECT_EQ(model.records().size(), 1);
}

TEST_F(MemoryCardModelsTest, DigestButtonsDoNothingWithoutAScheduler)
{
    auto s = digestServices();
    s.writer = [] { return DigestsCardModel::DigestWriter(); };
    DigestsCardModel model(std::move(s));
    QSignalSpy generating(&model, &DigestsCardModel::generatingChanged);
    model.write(1);
    EXPECT_TRUE(m_held.isEmpty());
    EXPECT_FALSE(model.generating());
    EXPECT_EQ(generating.count(), 0);
    EXPECT_EQ(model.status(), QString());
}

TEST_F(MemoryCardModelsTest, BadgeTellsWhoWritesADigestForEachBackEnd)
{
    struct Case {
        ModelBackend backend;
        bool answers; // a chat package, a cloud key, a reachable server
        const char* badge;
    } cases[] = {
        {ModelBackend::apple, false, "Extractive (no model)"},   {ModelBackend::builtIn, true, "On-device model"},
        {ModelBackend::builtIn, false, "Extractive (no model)"}, {ModelBackend::ollama, true, "On-device model"},
        {ModelBackend::ollama, false, "Extractive (no model)"},  {ModelBackend::anthropic, true, "Claude \u00B7 claude-sonnet-5"},
        {ModelBackend::openai, true, "OpenAI \u00B7 gpt-5"},     {ModelBackend::openai, false, "Extractive (no model)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.backend).toStdString() + (c.answers ? " answering" : " silent"));
        LocalModel::Backends backends;
        backends.installed = [&c](ModelPackage::Kind) -> std::optional<InstalledModel> {
            if (!c.answers)
                return std::nullopt;
            return InstalledModel{ModelPackage::catalogue().front(), u"model.gguf"_s};
        };
        backends.cloudConfigured = [&c](ModelBackend) { return c.answers; };
        backends.background = [](std::function<void()>) {};
        m_model.setBackends(backends);
        LocalModel::Choice choice;
        choice.backend = c.backend;
        m_model.setChoice(choice);
        m_model.setOllamaReachable(c.answers);
        EXPECT_EQ(DigestsCardModel(digestServices()).badge(), QString::fromUtf8(c.badge));
    }
}

// ---- Watch list -----------------------------------------------------------------

TEST_F(MemoryCardModelsTest, WatchListAddsTrimmedTermsAndRefusesShortOnesAndDuplicates)
{
    struct Case {
        QString draft;
        bool canAdd;
        bool added;
    } cases[] = {
        {u"x"_s, true, false},     {u"e\u0301"_s, true, false}, // one letter of two code points
        {u"\n\n"_s, true, false}, // only spaces and tabs disable the button
        {u" \t "_s, false, false}, {u"  Jira-142  "_s, true, true}, {u"ACME corp"_s, true, false}, // listed in other letters
        {u"Ö2"_s, true, true},
    };
    QStringList terms{u"Acme Corp"_s};
    WatchListCardModel model({[&terms] { return terms; }, [&terms](const QStringList& list) { terms = list; }, [] { return true; }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draft.toStdString());
        const QStringList before = terms;
        model.setDraft(c.draft);
        EXPECT_EQ(model.canAdd(), c.canAdd);
        model.add();
        if (c.added) {
            EXPECT_EQ(terms, before + QStringList{c.draft.trimmed()});
            EXPECT_EQ(model.draft(), QString());
        } else {
            EXPECT_EQ(terms, before);
            EXPECT_EQ(model.draft(), c.draft) << "a refused draft stays in the field";
        }
    }
}

TEST_F(MemoryCardModelsTest, WatchListRemovesOnlyExactSpellings)
{
    QStringList terms{u"Acme"_s, u"acme"_s, u"Beta"_s, u"Acme"_s};
    bool notifications = true;
    WatchListCardModel model(
        {[&terms] { return terms; }, [&terms](const QStringList& list) { terms = list; }, [&notifications] { return notifications; }});
    model.remove(u"Acme"_s);
    EXPECT_EQ(terms, (QStringList{u"acme"_s, u"Beta"_s}));
    EXPECT_FALSE(model.notificationsOff());
    notifications = false;
    EXPECT_TRUE(model.notificationsOff());
}

// ---- Profile --------------------------------------------------------------------

TEST_F(MemoryCardModelsTest, ProfileAddsFactsOfSixCharactersFromYouNewestFirst)
{
    m_clock.setNow(kNow.addSecs(-60));
    m_db->history().addProfileNote({u"Uses Qt at work"_s}, u"digest"_s, m_clock);
    m_clock.setNow(kNow);
    auto s = services<ProfileCardModel::Services>();
    s.clock = &m_clock;
    s.learnsAboutUser.read = [] { return true; };
    ProfileCardModel model(std::move(s));

    struct Case {
        QString draft;
        bool canAdd;
    } cases[] = {{u"abcde"_s, false}, {u"abcdef"_s, true}, {u"abcdef   "_s, true}, {u" \tabcde\t "_s, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draft.toStdString());
        model.setDraft(c.draft);
        EXPECT_EQ(model.canAdd(), c.canAdd);
    }

    model.setDraft(u"abcde"_s);
    model.add();
    EXPECT_EQ(model.draft(), u"abcde"_s);
    EXPECT_TRUE(m_held.isEmpty());

    model.setDraft(u"  Works on Tavrik\t"_s);
    model.add();
    EXPECT_EQ(model.draft(), QString());
    settle();
    ASSERT_EQ(model.records().size(), 2);
    EXPECT_EQ(model.records().front().text, u"Works on Tavrik"_s);
    EXPECT_EQ(model.records().front().source, u"you"_s);

    // Word for word again: the field clears, the list does not grow.
    model.setDraft(u"Works on Tavrik"_s);
    model.add();
    EXPECT_EQ(model.draft(), QString());
    settle();
    EXPECT_EQ(model.records().size(), 2);
}

TEST_F(MemoryCardModelsTest, ProfileNoteFollowsLearningUntilAFactIsForgotten)
{
    bool learns = true;
    auto s = services<ProfileCardModel::Services>();
    s.learnsAboutUser = {[&learns] { return learns; }, [&learns](bool on) { learns = on; }};
    ProfileCardModel model(std::move(s));
    model.load();
    settle();
    EXPECT_EQ(model.emptyText(), u"Nothing learned yet. Facts appear after the first digest."_s);
    model.setLearns(false);
    EXPECT_EQ(model.emptyText(), u"Learning is off."_s);

    m_db->history().addProfileNote({u"Prefers short answers"_s}, u"digest"_s);
    model.load();
    settle();
    EXPECT_EQ(model.emptyText(), QString()) << "facts listed, no note";
    model.forget(*model.records().front().id);
    settle();
    EXPECT_TRUE(model.records().isEmpty());
    EXPECT_EQ(model.emptyText(), u"Learning is off."_s);
}

// ---- What was learned -----------------------------------------------------------

TEST_F(MemoryCardModelsTest, ForgettingWhatWasLearnedKeepsCapturesAndTellsSkillListsOnce)
{
    const std::int64_t kept = capture(kNow.addSecs(-600), u"Release notes"_s);
    m_db->history().addProfileNote({u"Works on Tavrik"_s}, u"you"_s);
    saveDigest(kNow.date(), u"A day"_s);
    SkillRecord skill;
    skill.name = u"Ship a release"_s;
    skill.sourceStart = kNow.addSecs(-3600);
    skill.sourceEnd = kNow;
    skill.createdAt = kNow;
    skill.updatedAt = kNow;
    m_db->skills().saveSkill(skill);
    m_db->history().recordAsk(u"What shipped?"_s, u"The release"_s);
    ActivityBlockRecord block;
    block.start = QDateTime(kNow.date(), QTime(14, 0), kIstanbul);
    block.end = block.start.addSecs(1800);
    block.title = u"Release"_s;
    block.generatedAt = kNow;
    m_db->library().insertBlock(block);

    LearnedCardModel model(services<StoreCardServices>());
    EXPECT_EQ(model.countsText(), QString()) << "nothing shown before the counts are read";
    model.load();
    settle();
    EXPECT_EQ(model.countsText(),
              u"1 fact about you \u00B7 1 daily digest \u00B7 1 skill \u00B7 0 workflow outputs \u00B7 1 question"_s);

    // Written while the card is shown: the counts follow without a restart.
    saveDigest(kNow.date().addDays(-1), u"Another day"_s);
    m_db->history().recordAsk(u"What is next?"_s, u"Rest"_s);
    QCoreApplication::processEvents(); // the notices
    settle();
    EXPECT_EQ(model.countsText(),
              u"1 fact about you \u00B7 2 daily digests \u00B7 1 skill \u00B7 0 workflow outputs \u00B7 2 questions"_s);

    QSignalSpy skillsChanged(&SkillsChanged::shared(), &SkillsChanged::changed);
    model.forgetAll();
    settle();
    EXPECT_EQ(model.counts(), LearnedCounts{});
    EXPECT_EQ(skillsChanged.count(), 1);
    EXPECT_TRUE(m_db->library().activityBlocks(block.start.addDays(-1), block.end.addDays(1)).isEmpty());
    EXPECT_EQ(m_db->captures().captures({kept}).size(), 1) << "the memories stay";
}

TEST_F(MemoryCardModelsTest, WithoutADatabaseTheLearnedCardReadsAndForgetsNothing)
{
    m_open = false;
    LearnedCardModel model(services<StoreCardServices>());
    QSignalSpy skillsChanged(&SkillsChanged::shared(), &SkillsChanged::changed);
    model.load();
    model.forgetAll();
    settle();
    EXPECT_FALSE(model.counts());
    EXPECT_EQ(skillsChanged.count(), 0);
}

// ---- Search by meaning ----------------------------------------------------------

TEST_F(MemoryCardModelsTest, SemanticSearchLineTellsTheSettingTheModelAndTheProgress)
{
    const QString tag = u"builtin:embeddinggemma/v1"_s;
    bool on = true;
    bool installed = false;
    auto s = services<SemanticSearchCardModel::Services>();
    s.semanticSearch = {[&on] { return on; }, [&on](bool value) { on = value; }};
    s.installed = [&installed] { return installed; };
    s.embeddingModel = [&installed, tag] { return installed ? tag : QString(); };
    SemanticSearchCardModel model(std::move(s));

    model.refresh();
    EXPECT_TRUE(m_held.isEmpty()) << "no model, nothing to count";
    EXPECT_EQ(model.statusLine(), u"Download the model above to turn it on. Until then search matches words only."_s);
    // Nothing searches by meaning yet: the switch reads off and cannot be pressed.
    EXPECT_FALSE(model.switchOn());
    EXPECT_FALSE(model.switchEnabled());
    model.setSwitchOn(false);
    EXPECT_TRUE(on) << "the wish stays for when the model comes";
    on = false;
    EXPECT_EQ(model.statusLine(), u"Off. Download the model above, then turn it on. Until then search matches words only."_s);
    on = true;

    // The model arrives while the card is open; still no captures.
    installed = true;
    model.noteModelsChanged();
    settle();
    EXPECT_EQ(model.statusLine(), u"Ready."_s);
    EXPECT_TRUE(model.switchOn());

    QList<EmbeddingStore::EmbeddingRow> vectors;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t id = capture(kNow.addSecs(-60 * (i + 1)), u"Text "_s + QString::number(i));
        if (i < 2)
            vectors.append({id, tag, 1.0f, QByteArray(8, char(i + 1))});
    }
    m_db->embeddings().saveEmbedding(vectors);
    model.refresh();
    settle();
    EXPECT_EQ(model.statusLine(), u"2 of 3 memories indexed; the rest are being indexed in the background."_s);
    m_db->embeddings().saveEmbedding({{model.stats().total, tag, 1.0f, QByteArray(8, 'c')}});
    model.refresh();
    settle();
    EXPECT_EQ(model.statusLine(), u"3 of 3 memories indexed."_s);

    model.setSwitchOn(false);
    EXPECT_FALSE(on);
    EXPECT_EQ(model.statusLine(), u"Off. Search matches words only."_s);
}

TEST_F(MemoryCardModelsTest, SemanticSearchOffersARowForEveryEmbeddingPackage)
{
    QList<ModelPackage> catalogue = ModelPackage::catalogue();
    ASSERT_FALSE(catalogue.isEmpty());
    ModelPackage second = catalogue.constFirst();
    second.id = u"second-embedding"_s;
    second.kind = ModelPackage::Kind::embedding;
    catalogue.append(second);
    QStringList embedding;
    for (const ModelPackage& package : catalogue) {
        if (package.kind == ModelPackage::Kind::embedding)
            embedding << package.id;
    }

    SemanticSearchCardModel rows(services<SemanticSearchCardModel::Services>(), catalogue, ModelPackageRowModel::Services{});
    QStringList shown;
    for (QObject* row : rows.rows())
        shown << qobject_cast<ModelPackageRowModel*>(row)->package().id;
    EXPECT_EQ(shown, embedding) << "the embedding packages, in catalogue order, and nothing else";

    SemanticSearchCardModel bare(services<SemanticSearchCardModel::Services>(), catalogue);
    EXPECT_TRUE(bare.rows().isEmpty()) << "without a way to the model store, no rows";
}

} // namespace
} // namespace tavrik
