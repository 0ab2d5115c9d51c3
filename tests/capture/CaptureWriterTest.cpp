#include "capture/CaptureWriter.h"
#include "database/CaptureStore.h"

#include "CaptureTestSupport.h"

#include <sqlite3.h>

#include <chrono>
#include <functional>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using test::CaptureFixture;

class CaptureWriterTest : public CaptureFixture {
protected:
    void SetUp() override
    {
        CaptureFixture::SetUp();
        m_writer = std::make_unique<CaptureWriter>(m_database, m_metrics, m_clock);
        m_writer->setOnInserted([this](const QList<std::int64_t>& ids) { m_inserted.append(ids); });
    }

    bool enqueue(const QString& bundleID, const QString& title, const QString& text)
    {
        return m_writer->enqueue(record(bundleID, title, text), [this](const CaptureRecord&) {
            ++m_framesStored;
            return std::optional<FrameRef>(FrameRef{7, 1.5});
        });
    }

    std::int64_t rows() { return scalar("SELECT COUNT(*) FROM capture"); }

    // Makes every insert into `capture` fail until healed, as a full disk would;
    // `during` runs inside the failing write, once per insert attempt.
    void breakInserts(std::function<void()> during = [] {})
    {
        m_duringFailure = std::move(during);
        m_database->writeOutsideTransaction([this](Connection& db) {
            sqlite3_create_function(
                db.handle(), "during_failure", 0, SQLITE_UTF8, this,
                [](sqlite3_context* context, int, sqlite3_value**) {
                    static_cast<CaptureWriterTest*>(sqlite3_user_data(context))->m_duringFailure();
                    sqlite3_result_null(context);
                },
                nullptr, nullptr);
            db.executeScript("CREATE TRIGGER fail_insert BEFORE INSERT ON capture "
                             "BEGIN SELECT during_failure(); SELECT RAISE(ABORT, 'database or disk is full'); END;");
        });
    }
    void healInserts()
    {
        m_database->writeOutsideTransaction([](Connection& db) { db.executeScript("DROP TRIGGER fail_insert;"); });
    }

    ManualClock m_clock;
    QList<std::int64_t> m_inserted;
    int m_framesStored = 0;
    std::function<void()> m_duringFailure;
    // Last: its destructor writes what is still buffered and reports it to
    // m_inserted, which must still exist then.
    std::unique_ptr<CaptureWriter> m_writer;
};

TEST_F(CaptureWriterTest, AnUnchangedWindowIsDroppedWithoutStoringItsFrame)
{
    struct Step {
        const char* bundleID;
        const char* title;
        const char* text;
        bool accepted;
    };
    const Step steps[] = {
        {"org.gnome.Terminal", "shell", "A", true},
        {"org.gnome.Terminal", "shell", "A", false},
        {"org.gnome.Terminal", "shell", "B", true},
        {"org.gnome.Terminal", "shell", "A", true}, // only the last hash counts
        {"org.mozilla.firefox", "shell", "A", true}, // same title, other app
        {"org.gnome.Terminal", "editor", "A", true}, // same app, other title
        {"org.mozilla.firefox", "shell", "A", false},
        {"", "", "", true}, // empty parts still form a key
        {"", "", "", false},
    };
    int accepted = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.bundleID) + "/" + step.title + "/" + step.text);
        EXPECT_EQ(enqueue(QString::fromUtf8(step.bundleID), QString::fromUtf8(step.title), QString::fromUtf8(step.text)), step.accepted);
        accepted += step.accepted ? 1 : 0;
        EXPECT_EQ(m_framesStored, accepted);
    }
    const CaptureCounters counters = m_metrics->counters();
    EXPECT_EQ(counters.rowsDeduped, 3);
    EXPECT_EQ(counters.rowsBuffered, accepted);
}

TEST_F(CaptureWriterTest, OnlyThe64MostRecentlyAcceptedWindowsAreRemembered)
{
    auto other = [](int i) { return QStringLiteral("window %1").arg(i); };

    ASSERT_TRUE(enqueue("app", "kept", "same"));
    for (int i = 0; i < 63; ++i)
        ASSERT_TRUE(enqueue("app", other(i), "text"));
    EXPECT_FALSE(enqueue("app", "kept", "same")) << "still one of the 64";
    // The duplicate did not make "kept" recent: one more window evicts it.
    ASSERT_TRUE(enqueue("app", other(63), "text"));
    EXPECT_TRUE(enqueue("app", "kept", "same"));
    // Re-accepting a remembered window with new text evicts nobody.
    ASSERT_TRUE(enqueue("app", other(10), "new text"));
    EXPECT_FALSE(enqueue("app", other(1), "text"));
}

TEST_F(CaptureWriterTest, TheFiftiethRowFlushesAtOnceAndATimedFlushFollowsTheFirstRow)
{
    for (int i = 0; i < 49; ++i)
        enqueue("app", QStringLiteral("w%1").arg(i), "t");
    m_writer->waitForQueuedFlushes();
    EXPECT_EQ(rows(), 0);

    enqueue("app", "w49", "t");
    m_writer->waitForQueuedFlushes();
    EXPECT_EQ(rows(), 50);
    EXPECT_EQ(m_inserted.size(), 50);
    CaptureCounters counters = m_metrics->counters();
    EXPECT_EQ(counters.flushes, 1);
    EXPECT_EQ(counters.rowsWritten, 50);
    EXPECT_EQ(counters.rowsBuffered, 0);
    EXPECT_EQ(counters.lastFlushAt, m_clock.now());

    // The first batch's timer still runs; it finds the row that came since,
    // whose own timer (armed after the flush) then finds nothing.
    m_clock.advance(5s);
    enqueue("app", "late", "t");
    m_clock.advance(5s);
    m_writer->waitForQueuedFlushes();
    EXPECT_EQ(rows(), 51);
    EXPECT_EQ(m_metrics->counters().flushes, 2);
    m_clock.advance(10s);
    m_writer->waitForQueuedFlushes();
    EXPECT_EQ(m_metrics->counters().flushes, 2) << "an empty flush counts nothing";

    // A new batch is written 10 s after its first row, not after its last.
    enqueue("app", "first", "t");
    m_clock.advance(9s);
    enqueue("app", "second", "t");
    m_writer->waitForQueuedFlushes();
    EXPECT_EQ(rows(), 51);
    m_clock.advance(1s);
    m_writer->waitForQueuedFlushes();
    EXPECT_EQ(rows(), 53);
    EXPECT_EQ(m_inserted.size(), 53);
}

TEST_F(CaptureWriterTest, RowsCarryTheirFrameAndIdsArriveInOrder)
{
    m_writer->enqueue(record("app", "with frame", "a"), [](const CaptureRecord&) { return std::optional<FrameRef>(FrameRef{12, 2.5}); });
    m_writer->enqueue(record("app", "no segment", "b"), [](const CaptureRecord&) { return std::optional<FrameRef>(); });
    m_writer->enqueue(record("app", "no action", "c"));
    m_writer->flush();
    m_writer->flush();

    ASSERT_EQ(m_inserted.size(), 3);
    EXPECT_EQ(m_metrics->counters().flushes, 1);
    const std::optional<CaptureRecord> first = m_database->captures().capture(m_inserted[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle, QStringLiteral("with frame"));
    EXPECT_EQ(first->segmentID, 12);
    EXPECT_EQ(first->frameTime, 2.5);
    for (int i : {1, 2}) {
        const std::optional<CaptureRecord> row = m_database->captures().capture(m_inserted[i]);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->segmentID, std::nullopt);
        EXPECT_EQ(row->frameTime, std::nullopt);
    }
}

TEST_F(CaptureWriterTest, AFailedFlushLosesItsBatchButNotTheWindowsItNamed)
{
    enqueue("app", "unchanged", "same text");
    enqueue("app", "other", "text");
    breakInserts();
    m_writer->flush();

    CaptureCounters counters = m_metrics->counters();
    EXPECT_EQ(counters.writeErrors, 1);
    EXPECT_EQ(counters.flushes, 0);
    EXPECT_EQ(counters.rowsWritten, 0);
    EXPECT_EQ(counters.rowsBuffered, 2) << "the lost rows are not subtracted";
    healInserts();
    EXPECT_EQ(rows(), 0);

    // The unchanged window is captured again instead of being dropped as
    // unchanged until its text changes.
    EXPECT_TRUE(enqueue("app", "unchanged", "same text"));
    m_writer->flush();
    EXPECT_EQ(rows(), 1) << "the lost batch is not retried";
    EXPECT_TRUE(m_inserted.size() == 1) << "onInserted is told only of written rows";
    EXPECT_EQ(m_metrics->counters().flushes, 1);
}

TEST_F(CaptureWriterTest, AFailedFlushKeepsAKeyThatMovedOnDuringTheWrite)
{
    enqueue("app", "window", "old text");
    enqueue("app", "other", "text");
    // While the failing batch is being written, the window changes: its key
    // now belongs to a row still to be written and must stay remembered.
    breakInserts([this] { EXPECT_TRUE(enqueue("app", "window", "new text")); });
    m_writer->flush();
    healInserts();

    EXPECT_FALSE(enqueue("app", "window", "new text"));
    EXPECT_TRUE(enqueue("app", "other", "text"));
    m_writer->flush();
    EXPECT_EQ(rows(), 2);
}

TEST_F(CaptureWriterTest, DestroyingTheWriterWritesWhatIsBuffered)
{
    enqueue("app", "a", "1");
    enqueue("app", "b", "2");
    m_writer.reset();
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(m_clock.pendingTimerCount(), 0u);
}

} // namespace
} // namespace tavrik
