#include "DatabaseFixture.h"
#include "database/CaptureStore.h"
#include "database/RetentionStore.h"
#include "database/SegmentStore.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

using namespace tavrik;
using namespace Qt::Literals::StringLiterals;

namespace {

class CaptureRowsTest : public test::DatabaseFixture {};

} // namespace

TEST_F(CaptureRowsTest, BatchInsertReturnsIdsInOrderAndReadsBackEqualRecords)
{
    QList<CaptureRecord> batch;
    for (int i = 0; i < 3; ++i) {
        CaptureRecord record = captureAt(at(i).addMSecs(123), u"text %1"_s.arg(i));
        record.textHash = -42 - i;
        record.displayID = i;
        if (i == 1) {
            record.url = u"https://example.org"_s;
            record.segmentID = 5;
            record.frameTime = 1.25;
        }
        batch.append(record);
    }
    const QList<std::int64_t> ids = db().captures().insertCapture(batch);
    ASSERT_EQ(ids.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        CaptureRecord expected = batch[i];
        expected.id = ids[i];
        EXPECT_EQ(db().captures().capture(ids[i]), expected);
        EXPECT_FALSE(db().captures().isPinned(ids[i]));
        EXPECT_EQ(db().captures().note(ids[i]), std::nullopt);
    }
    EXPECT_TRUE(db().captures().insertCapture({}).isEmpty());
}

TEST_F(CaptureRowsTest, LargeBatchKeepsEveryIdWithItsRecordAcrossStatements)
{
    // After the newest row is deleted its id is not reused.
    db().retention().deleteCapture(insert(captureAt(at(0), u"gone"_s)));
    QList<CaptureRecord> batch;
    for (int i = 0; i < 1201; ++i)
        batch.append(captureAt(at(i), u"row %1"_s.arg(i)));
    const QList<std::int64_t> ids = db().captures().insertCapture(batch);
    ASSERT_EQ(ids.size(), batch.size());
    EXPECT_EQ(ids.front(), 2);
    for (const int i : {0, 499, 500, 999, 1000, 1200})
        EXPECT_EQ(db().captures().captureText(ids[i]), u"row %1"_s.arg(i)) << i;
    EXPECT_EQ(db().captures().searchCaptures(u"row"_s, {}, 2000).size(), 1201);
}

TEST_F(CaptureRowsTest, FailedBatchLeavesNoRowBehind)
{
    const auto existing = insert(captureAt(at(0), u"existing"_s));
    CaptureRecord clash = captureAt(at(2), u"clash"_s);
    clash.id = existing;
    EXPECT_THROW(db().captures().insertCapture({captureAt(at(1), u"a"_s), clash, captureAt(at(3), u"b"_s)}), DatabaseError);
    EXPECT_EQ(scalar("SELECT count(*) FROM capture"), 1);
    // Nor in the full-text index.
    EXPECT_TRUE(db().captures().searchCaptures(u"a"_s, {}, 10).isEmpty());
}

TEST_F(CaptureRowsTest, RememberedMomentIsPinnedWithATrimmedNote)
{
    const struct {
        const char* name;
        std::optional<QString> note;
        std::optional<QString> stored;
    } cases[] = {
        {"trimmed", u"  idea \n"_s, u"idea"_s},
        {"inner space kept", u"\tsee  this\r\n"_s, u"see  this"_s},
        {"only white space", u"  \n\t\u00a0"_s, std::nullopt},
        {"none", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t id = db().captures().pinCapture(captureAt(at(0), u"moment"_s), c.note);
        EXPECT_TRUE(db().captures().isPinned(id));
        EXPECT_EQ(db().captures().note(id), c.stored);
        EXPECT_EQ(db().captures().captureText(id), u"moment"_s);
    }
}

TEST_F(CaptureRowsTest, PinsAndNotes)
{
    const auto id = insert(captureAt(at(0), u"text"_s));
    db().captures().setPinned(id, true);
    EXPECT_TRUE(db().captures().isPinned(id));
    db().captures().setPinned(id, false);
    EXPECT_FALSE(db().captures().isPinned(id));

    db().captures().setNote(id, u" x "_s);
    EXPECT_EQ(db().captures().note(id), u" x "_s);
    db().captures().setNote(id, u""_s);
    EXPECT_EQ(db().captures().note(id), std::nullopt);
    EXPECT_EQ(scalar<bool>("SELECT note IS NULL FROM capture WHERE id = ?", id), true);

    // A note is searchable as soon as it is saved.
    db().captures().setNote(id, u"serendipity"_s);
    EXPECT_EQ(db().captures().searchCaptures(u"serendipity"_s, {}, 10).size(), 1);

    // Unknown ids: no error, nothing found.
    db().captures().setPinned(9999, true);
    db().captures().setNote(9999, u"n"_s);
    EXPECT_FALSE(db().captures().isPinned(9999));
    EXPECT_EQ(db().captures().note(9999), std::nullopt);
    EXPECT_EQ(db().captures().captureText(9999), std::nullopt);
    EXPECT_EQ(db().captures().capture(9999), std::nullopt);
}

TEST_F(CaptureRowsTest, OldestCaptureAndVisitingEveryCapture)
{
    EXPECT_EQ(db().captures().oldestCapture(), std::nullopt);
    int calls = 0;
    db().captures().allCaptures([&](const CaptureRecord&) { ++calls; });
    EXPECT_EQ(calls, 0);

    QList<CaptureRecord> batch;
    for (int i = 0; i < 10; ++i)
        batch.append(captureAt(at(10 - i), u"t%1"_s.arg(i)));
    const QList<std::int64_t> ids = db().captures().insertCapture(batch);
    EXPECT_EQ(db().captures().oldestCapture(), at(1));

    QList<std::int64_t> visited;
    db().captures().allCaptures([&](const CaptureRecord& record) { visited.append(*record.id); });
    EXPECT_EQ(visited, ids);

    calls = 0;
    EXPECT_THROW(db().captures().allCaptures([&](const CaptureRecord&) {
        if (++calls == 4)
            throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(calls, 4);
}

TEST_F(CaptureRowsTest, SegmentLifecycle)
{
    const std::int64_t first = db().segments().insertSegment(at(0), 1920, 1080, 1);
    const std::optional<SegmentRecord> open = db().segments().segment(first);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->path, QDir(folder()).absoluteFilePath(u"segments/%1.mov"_s.arg(first)));
    EXPECT_EQ(open->startedAt, at(0));
    EXPECT_EQ(open->endedAt, std::nullopt);
    EXPECT_EQ(open->width, 1920);
    EXPECT_EQ(open->height, 1080);
    EXPECT_EQ(open->displayID, 1);
    EXPECT_EQ(open->frameCount, 0);
    EXPECT_EQ(open->bytes, 0);
    EXPECT_FALSE(open->encrypted);

    const std::int64_t second = db().segments().insertSegment(at(5), 800, 600, 0);
    const std::int64_t third = db().segments().insertSegment(at(10), 800, 600, 0);
    db().segments().finishSegment(third, at(15), 30, 3000);
    db().segments().finishSegment(first, at(5), 10, 1000);
    EXPECT_EQ(db().segments().unsealedSegments().size(), 2);
    EXPECT_EQ(db().segments().unsealedSegments().value(0).id, first);
    EXPECT_EQ(db().segments().unsealedSegments().value(1).id, third);

    db().segments().markSegmentEncrypted(first, u"/sealed/1.mov.enc"_s, 1100);
    const QList<SegmentRecord> waiting = db().segments().unsealedSegments();
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting[0].id, third);
    const SegmentRecord sealed = *db().segments().segment(first);
    EXPECT_TRUE(sealed.encrypted);
    EXPECT_EQ(sealed.path, u"/sealed/1.mov.enc"_s);
    EXPECT_EQ(sealed.bytes, 1100);
    EXPECT_EQ(sealed.frameCount, 10);
    EXPECT_EQ(db().segments().segment(second)->endedAt, std::nullopt);
    EXPECT_EQ(db().segments().segment(9999), std::nullopt);
}

TEST_F(CaptureRowsTest, ClosingOpenSegmentsUsesTheirCapturesAndFileSize)
{
    QDir(folder()).mkdir(u"segments"_s);
    const std::int64_t withFrames = db().segments().insertSegment(at(0), 10, 10, 0);
    const std::int64_t empty = db().segments().insertSegment(at(1), 10, 10, 2);
    const std::int64_t finished = db().segments().insertSegment(at(2), 10, 10, 0);
    db().segments().finishSegment(finished, at(3), 7, 70);

    QFile file(db().segments().segment(withFrames)->path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4321, 'x'));
    file.close();
    for (const int seconds : {0, 2, 4}) {
        CaptureRecord record = captureAt(at(0).addSecs(seconds), u"frame"_s);
        record.segmentID = withFrames;
        insert(record);
    }

    db().segments().closeOpenSegments();
    const SegmentRecord closed = *db().segments().segment(withFrames);
    EXPECT_EQ(closed.endedAt, at(0).addSecs(4));
    EXPECT_EQ(closed.frameCount, 3);
    EXPECT_EQ(closed.bytes, 4321);
    const SegmentRecord bare = *db().segments().segment(empty);
    EXPECT_EQ(bare.endedAt, at(1));
    EXPECT_EQ(bare.frameCount, 0);
    EXPECT_EQ(bare.bytes, 0);
    EXPECT_EQ(db().segments().segment(finished)->frameCount, 7);
    EXPECT_EQ(db().segments().unsealedSegments().size(), 3);

    db().segments().closeOpenSegments();
    EXPECT_EQ(*db().segments().segment(withFrames), closed);
}
