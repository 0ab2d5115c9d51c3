// The note model over a real keyed store, its reads and writes held until the
// test runs them: which read may fill the field (the latest opening's, and
// only while nothing was typed), what a save stores, and that the opener
// hears of a note only once the store has committed it.
#include "ui/note/NoteViewModel.h"

#include "database/CaptureStore.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/DatabaseTestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;

// Store work held until the test runs it, first or last, so it decides the
// order in which results land.
class Held {
public:
    std::function<void(std::function<void()>)> runner()
    {
        return [this](std::function<void()> job) { m_jobs.push_back(std::move(job)); };
    }
    std::size_t size() const { return m_jobs.size(); }
    void runFirst()
    {
        run(m_jobs.front(), [this] { m_jobs.pop_front(); });
    }
    void runLast()
    {
        run(m_jobs.back(), [this] { m_jobs.pop_back(); });
    }
    void runAll()
    {
        while (!m_jobs.empty())
            runFirst();
    }

private:
    template <class Pop>
    void run(std::function<void()>& slot, Pop pop)
    {
        std::function<void()> job = std::move(slot);
        pop();
        job();
        QCoreApplication::processEvents();
    }
    std::deque<std::function<void()>> m_jobs;
};

struct Saved {
    std::int64_t id;
    std::optional<QString> note;
    std::optional<QString> committed; // what the store held when the opener heard
};

class NoteViewModelTest : public ::testing::Test {
protected:
    NoteViewModelTest()
    {
        EXPECT_TRUE(m_dir.isValid());
        qputenv("TAVRIK_DATA_DIR", m_dir.path().toUtf8());
        m_db = std::make_shared<Database>(m_dir.filePath(u"tavrik.sqlite"_s), testing::randomKey());
        m_model = std::make_unique<NoteViewModel>(
            NoteViewModel::Services{[this] { return m_open ? m_db : nullptr; }, m_held.runner(), [this] { ++m_closes; }});
    }

    std::int64_t capture(const QString& app, const std::optional<QString>& note = std::nullopt)
    {
        CaptureRecord record;
        record.capturedAt = QDateTime::currentDateTimeUtc();
        record.bundleID = app.toLower();
        record.appName = app;
        record.text = u"screen text of "_s + app + QString::number(++m_texts);
        const std::int64_t id = m_db->captures().insertCapture({record}).front();
        if (note)
            m_db->captures().setNote(id, note);
        return id;
    }

    // Opens as every opener does; the opener records what it hears.
    void open(std::int64_t id, bool isNew = true)
    {
        m_model->open(id, u"Editor"_s, u"Add a note"_s, isNew);
        m_model->setOnSaved([this](std::int64_t savedID, std::optional<QString> note) {
            m_saved.push_back({savedID, note, m_db->captures().note(savedID)});
        });
    }

    QTemporaryDir m_dir; // first: it outlives the store
    std::shared_ptr<Database> m_db;
    bool m_open = true;
    Held m_held;
    int m_closes = 0;
    int m_texts = 0;
    std::vector<Saved> m_saved;
    std::unique_ptr<NoteViewModel> m_model;
};

TEST_F(NoteViewModelTest, OpeningShowsTheStoredNoteAndNeverThePreviousOne)
{
    const std::int64_t a = capture(u"Editor"_s, u"alpha"_s);
    const std::int64_t b = capture(u"Browser"_s);
    open(a);
    EXPECT_EQ(m_model->text(), u""_s) << "empty until the read returns";
    m_held.runAll();
    EXPECT_EQ(m_model->text(), u"alpha"_s);

    open(b);
    EXPECT_EQ(m_model->text(), u""_s) << "A's note is gone at once";
    EXPECT_EQ(m_model->captureID(), b);
    m_held.runAll();
    EXPECT_EQ(m_model->text(), u""_s) << "B has no note";
}

// A then B at once: whichever read lands first, B's note is what shows.
TEST_F(NoteViewModelTest, ALateReadOfAnEarlierMomentIsDropped)
{
    for (const bool lateFirst : {true, false}) {
        SCOPED_TRACE(lateFirst ? "A's read lands first" : "A's read lands last");
        const std::int64_t a = capture(u"Editor"_s, u"note of A"_s);
        const std::int64_t b = capture(u"Browser"_s, u"note of B"_s);
        open(a);
        open(b);
        ASSERT_EQ(m_held.size(), 2u);
        if (lateFirst) {
            m_held.runFirst();
            EXPECT_EQ(m_model->text(), u""_s);
            m_held.runFirst();
        } else {
            m_held.runLast();
            EXPECT_EQ(m_model->text(), u"note of B"_s);
            m_held.runLast();
        }
        EXPECT_EQ(m_model->text(), u"note of B"_s);
    }

    // The same moment opened twice: only the second opening's read counts.
    const std::int64_t c = capture(u"Terminal"_s, u"first"_s);
    open(c);
    m_db->captures().setNote(c, u"second"_s);
    open(c);
    m_held.runLast();
    m_held.runLast();
    EXPECT_EQ(m_model->text(), u"second"_s);
}

TEST_F(NoteViewModelTest, TextTypedBeforeTheReadReturnsIsKeptAndSaved)
{
    const std::int64_t a = capture(u"Editor"_s, u"stored"_s);
    open(a, false);
    m_model->setText(u"typed meanwhile"_s);
    m_held.runAll();
    EXPECT_EQ(m_model->text(), u"typed meanwhile"_s);

    m_model->save();
    m_held.runAll();
    EXPECT_EQ(m_db->captures().note(a), u"typed meanwhile"_s);
}

TEST_F(NoteViewModelTest, SavingStoresTheTrimmedNoteAndTellsTheOpenerAfterTheCommit)
{
    struct Case {
        const char* name;
        QString typed;
        std::optional<QString> stored;
    };
    const Case cases[] = {
        {"words with space around", u"  \n call Dana back \t\n"_s, u"call Dana back"_s},
        {"inner line breaks kept", u"first line\nsecond line\n"_s, u"first line\nsecond line"_s},
        {"only spaces and breaks", u" \n\t \r\n "_s, std::nullopt},
        {"emptied", u""_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_saved.clear();
        const std::int64_t id = capture(u"Editor"_s, u"old note"_s);
        open(id, false);
        m_held.runAll();
        m_model->setText(c.typed);
        m_model->save();
        EXPECT_TRUE(m_saved.empty()) << "not before the write ran";
        EXPECT_EQ(m_db->captures().note(id), u"old note"_s);

        m_held.runAll();
        EXPECT_EQ(m_db->captures().note(id), c.stored) << "a blank note is NULL";
        ASSERT_EQ(m_saved.size(), 1u);
        EXPECT_EQ(m_saved[0].id, id);
        EXPECT_EQ(m_saved[0].note, c.stored);
        EXPECT_EQ(m_saved[0].committed, c.stored) << "told after the commit";
    }
    EXPECT_EQ(m_closes, 0) << "saving alone does not close";
}

TEST_F(NoteViewModelTest, AWriteThatFailsOrNoStoreTellsNobody)
{
    const std::int64_t id = capture(u"Editor"_s, u"kept"_s);
    open(id, false);
    m_held.runAll();

    // The store refuses the change of this column, as a full disk would.
    m_db->write([](Connection& writer) {
        writer.execute("CREATE TRIGGER refuse BEFORE UPDATE OF note ON capture BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    });
    m_model->setText(u"lost"_s);
    m_model->save();
    m_held.runAll();
    EXPECT_TRUE(m_saved.empty());
    EXPECT_EQ(m_db->captures().note(id), u"kept"_s);

    // Storage closed: nothing is read, nothing is written.
    m_open = false;
    open(id, false);
    EXPECT_EQ(m_held.size(), 0u);
    m_model->setText(u"nowhere"_s);
    m_model->save();
    EXPECT_EQ(m_held.size(), 0u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_saved.empty());
}

TEST_F(NoteViewModelTest, SavingBeforeTheStoredNoteArrivedDoesNotClearIt)
{
    const std::int64_t id = capture(u"Editor"_s, u"written last week"_s);
    open(id, false);
    m_model->submit(); // Return at once, on a field still empty
    EXPECT_EQ(m_closes, 1);
    m_held.runAll();
    EXPECT_EQ(m_db->captures().note(id), u"written last week"_s);
    EXPECT_TRUE(m_saved.empty());
}

TEST_F(NoteViewModelTest, ASaveReachesOnlyTheOpenerOfItsMoment)
{
    const std::int64_t a = capture(u"Editor"_s);
    const std::int64_t b = capture(u"Browser"_s);
    std::vector<std::int64_t> first;
    m_model->open(a, u"Editor"_s, u"Add a note"_s, true);
    m_model->setOnSaved([&first](std::int64_t id, std::optional<QString>) { first.push_back(id); });
    m_held.runAll();
    m_model->setText(u"about A"_s);
    m_model->save();

    // Another opener points the window at B before A's write lands.
    open(b);
    m_held.runAll();
    m_model->setText(u"about B"_s);
    m_model->save();
    m_held.runAll();

    EXPECT_EQ(first, std::vector<std::int64_t>{a});
    ASSERT_EQ(m_saved.size(), 1u);
    EXPECT_EQ(m_saved[0].id, b);
    EXPECT_EQ(m_db->captures().note(a), u"about A"_s);
    EXPECT_EQ(m_db->captures().note(b), u"about B"_s);

    // Remember-now sets nobody: the save is stored all the same.
    m_model->open(a, u"Editor"_s, u"Remembered this moment"_s, true);
    m_model->setOnSaved({});
    m_held.runAll();
    m_model->setText(u"again"_s);
    m_model->save();
    m_held.runAll();
    EXPECT_EQ(m_db->captures().note(a), u"again"_s);
    EXPECT_EQ(first.size(), 1u);
}

// Remember-now shows the window while the screen is still being read: a
// note written before the moment is stored reaches its row once it is, and
// one for a moment that was never stored goes with its window.
TEST_F(NoteViewModelTest, ANoteForAMomentStillBeingStoredWaitsForItsRow)
{
    const std::uint64_t first = m_model->openPending(u"Editor"_s, u"Remembered this moment"_s);
    EXPECT_EQ(m_model->captureID(), 0);
    EXPECT_TRUE(m_model->isNew());
    EXPECT_EQ(m_held.size(), 0u) << "a new moment has no note to read";
    m_model->setText(u"  invoice numbers for Dana \n"_s);
    m_model->submit();
    EXPECT_EQ(m_closes, 1);
    EXPECT_EQ(m_held.size(), 0u) << "nothing to write to yet";

    const std::int64_t id = capture(u"Editor"_s);
    m_model->attach(first, id);
    EXPECT_EQ(m_model->captureID(), id);
    m_held.runAll();
    EXPECT_EQ(m_db->captures().note(id), u"invoice numbers for Dana"_s);

    // A second moment, stored while the window is still open: saves go straight to it.
    const std::uint64_t second = m_model->openPending(u"Terminal"_s, u"Remembered this moment"_s);
    const std::int64_t other = capture(u"Terminal"_s);
    m_model->attach(second, other);
    m_model->setText(u"build log"_s);
    m_model->save();
    m_held.runAll();
    EXPECT_EQ(m_db->captures().note(other), u"build log"_s);

    // A third that fails: its window closes and its note is never written.
    const int closes = m_closes;
    const std::uint64_t third = m_model->openPending(u"Files"_s, u"Remembered this moment"_s);
    m_model->setText(u"lost"_s);
    m_model->save();
    m_model->drop(third);
    EXPECT_EQ(m_closes, closes + 1);
    m_model->attach(third, other);
    m_held.runAll();
    EXPECT_EQ(m_db->captures().note(other), u"build log"_s) << "a dropped moment's note reaches no row";

    // A late answer for an earlier opening leaves the shown moment alone.
    const std::int64_t shown = capture(u"Mail"_s, u"kept"_s);
    const std::uint64_t fourth = m_model->openPending(u"Mail"_s, u"Remembered this moment"_s);
    open(shown, false);
    m_model->attach(fourth, other);
    EXPECT_EQ(m_model->captureID(), shown);
    m_model->drop(fourth);
    EXPECT_EQ(m_closes, closes + 1) << "the window shows another moment now";
}

TEST_F(NoteViewModelTest, UnchangedValuesNotifyNobodyAndIsNewPicksTheTexts)
{
    const std::int64_t id = capture(u"Editor"_s);
    open(id, true);
    m_held.runAll();
    EXPECT_EQ(m_model->placeholder(), u"What is this about? (optional)"_s);
    EXPECT_EQ(m_model->dismissTitle(), u"Skip"_s);

    int changes = 0;
    for (auto signal : {&NoteViewModel::captureIDChanged, &NoteViewModel::appNameChanged, &NoteViewModel::headlineChanged,
                        &NoteViewModel::isNewChanged, &NoteViewModel::textChanged})
        QObject::connect(m_model.get(), signal, m_model.get(), [&changes] { ++changes; });
    open(id, true);
    m_held.runAll();
    EXPECT_EQ(changes, 0);

    open(id, false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(m_model->placeholder(), u"Note"_s);
    EXPECT_EQ(m_model->dismissTitle(), u"Cancel"_s);
    m_model->dismiss();
    EXPECT_EQ(m_closes, 1);
}

} // namespace
} // namespace tavrik
