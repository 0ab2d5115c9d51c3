#include "capture/FrameReader.h"
#include "database/SegmentStore.h"

#include "CaptureTestSupport.h"
#include "capture/FrameStore.h"
#include "capture/SegmentEncoder.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using test::CaptureFixture;

// Mean absolute difference per colour channel, out of 255, between a decoded
// picture and its BGRA source. The test pictures' sharp blue blocks cost most
// of it (4:2:0 chroma at CRF 30): flat areas come back within about 1, and the
// neighbouring frame's picture differs by about 14.
constexpr double kTolerance = 6.0;

double meanDifference(const QImage& decoded, const PixelBuffer& source)
{
    if (decoded.size() != QSize(source.width(), source.height()))
        return 255;
    double total = 0;
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(decoded.constScanLine(y));
        const std::uint8_t* row = source.row(y);
        for (int x = 0; x < source.width(); ++x) {
            total += std::abs(qBlue(line[x]) - row[4 * x + 0]) + std::abs(qGreen(line[x]) - row[4 * x + 1])
                + std::abs(qRed(line[x]) - row[4 * x + 2]);
        }
    }
    return total / (3.0 * source.width() * source.height());
}

class FrameReaderTest : public CaptureFixture {
protected:
    // One sealed segment of `count` frames one second apart; frame i shows
    // picture(width, height, seed + i).
    std::int64_t storeSegment(int width, int height, int count, int seed = 0)
    {
        FrameStore store(segmentsFolder(), m_database, m_metrics, cipher(), 0, FrameStore::Options{&m_clock, {}});
        std::int64_t id = 0;
        for (int i = 0; i < count; ++i) {
            id = store.append(frame(picture(width, height, seed + i), m_clock.now()))->segmentID;
            m_clock.advance(1s);
        }
        store.finishSegment();
        return id;
    }

    ManualClock m_clock;
};

TEST_F(FrameReaderTest, APictureMatchesItsSourceAndAThumbnailFits360)
{
    const std::int64_t id = storeSegment(721, 451, 35);
    ASSERT_TRUE(m_database->segments().segment(id)->encrypted);
    FrameReader reader(m_database, cipher());

    for (int i : {0, 1, 29, 30, 34}) {
        SCOPED_TRACE(i);
        const std::optional<QImage> image = reader.image(FrameRef{id, double(i)});
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(721, 451)) << "the padding is cropped away";
        EXPECT_LT(meanDifference(*image, *picture(721, 451, i)), kTolerance);
        EXPECT_GT(meanDifference(*image, *picture(721, 451, i + 1)), 2 * kTolerance) << "and it is this frame, not another";
    }

    const std::optional<QImage> thumbnail = reader.thumbnail(FrameRef{id, 3.0});
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), QSize(360, 225));
}

// One reader answers a run of requests from the state its decoder is left in
// (decoding on, its threads holding frames ahead, seeking back); each answer
// must be exactly the picture a decoder opened for that request alone gives,
// decoding from the key frame. 640 x 480 pictures take the mapped path.
TEST_F(FrameReaderTest, AnyOrderOfRequestsGivesTheSamePixelsAsAColdDecodeOfEach)
{
    const std::int64_t id = storeSegment(640, 480, 64);
    FrameReader warm(m_database, cipher());
    struct Row {
        double time;
        int frame; // -1: nothing within the tolerance
    };
    // Onward, across a key frame, back within a group of pictures, far
    // jumps both ways, halfway times, and nothing within the tolerance.
    const Row table[] = {
        {0, 0}, {3, 3},     {3.6, 4},   {28.6, 29}, {29, 29},   {30, 30},  {31, 31},   {12, 12},   {61.5, 62}, {63, 63},
        {5, 5}, {59.9, 60}, {44.5, 45}, {46, 46},   {33.6, 34}, {3.4, -1}, {63.4, -1}, {20.7, 21}, {0.5, 1},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.time);
        const std::optional<QImage> answer = warm.image(FrameRef{id, row.time});
        const std::optional<QImage> cold = FrameReader(m_database, cipher()).image(FrameRef{id, row.time});
        ASSERT_EQ(answer.has_value(), row.frame >= 0);
        ASSERT_EQ(cold.has_value(), row.frame >= 0);
        if (row.frame < 0)
            continue;
        EXPECT_TRUE(*answer == *cold) << "same pixels as the cold decode";
        EXPECT_LT(meanDifference(*answer, *picture(640, 480, row.frame)), kTolerance) << "and the expected frame";
    }
}

// A jump's early decode and the shown moment's own request meet in the
// reader. Requests at once for one picture decode it once. A cancelled
// request gives nothing and caches nothing, wherever between two frames it
// stops, and the decoder it leaves gives the same pixels as a cold one.
TEST_F(FrameReaderTest, RequestsAtOnceShareOneDecodeAndACancelledOneLeavesNoTrace)
{
    const std::int64_t id = storeSegment(640, 480, 32);
    const auto cold = [&](double time) { return FrameReader(m_database, cipher()).image(FrameRef{id, time}); };
    FrameReader reader(m_database, cipher());

    const FrameRef longest{id, 29}; // the last frame of the first group of pictures
    std::vector<std::optional<QImage>> answers(4);
    {
        std::vector<std::jthread> requests;
        for (auto& answer : answers)
            requests.emplace_back([&reader, &answer, longest] { answer = reader.image(longest); });
    }
    EXPECT_EQ(reader.counters().decodes, 1);
    for (const auto& answer : answers) {
        ASSERT_TRUE(answer);
        EXPECT_TRUE(*answer == *answers.front());
    }

    Cancellation before;
    before.cancel();
    EXPECT_FALSE(reader.image(FrameRef{id, 30}, before));
    EXPECT_FALSE(reader.cachedImage(FrameRef{id, 30}));

    // Cancelled while decoding, at whatever frame it has reached.
    reader.clearCaches();
    Cancellation during;
    std::optional<QImage> stopped;
    {
        std::jthread request([&] { stopped = reader.image(FrameRef{id, 28}, during); });
        during.cancel();
    }
    if (stopped)
        EXPECT_TRUE(*stopped == *cold(28)) << "finished before the cancel came";
    else
        EXPECT_FALSE(reader.cachedImage(FrameRef{id, 28}));
    for (double time : {29.0, 28.0, 30.0}) {
        SCOPED_TRACE(time);
        const std::optional<QImage> answer = reader.image(FrameRef{id, time});
        ASSERT_TRUE(answer);
        EXPECT_TRUE(*answer == *cold(time));
    }
}

TEST_F(FrameReaderTest, AFrameIsTheFirstAtOrAfterTheTimeWithinHalfASecond)
{
    const std::int64_t id = storeSegment(64, 48, 3);
    FrameReader reader(m_database, cipher());
    EXPECT_FALSE(reader.image(FrameRef{id, 0.4})) << "the next frame is 0.6 s later";
    const std::optional<QImage> later = reader.image(FrameRef{id, 0.6});
    ASSERT_TRUE(later);
    EXPECT_LT(meanDifference(*later, *picture(64, 48, 1)), kTolerance) << "never an earlier frame";
    EXPECT_FALSE(reader.image(FrameRef{id, 2.6})) << "past the last frame";
}

TEST_F(FrameReaderTest, CachesFollowTheirLimits)
{
    const std::int64_t a = storeSegment(64, 48, 8);
    FrameReader reader(m_database, cipher());

    ASSERT_TRUE(reader.image(FrameRef{a, 0}));
    ASSERT_TRUE(reader.image(FrameRef{a, 0}));
    EXPECT_EQ(reader.counters().decodes, 1) << "the second is cached";

    // A thumbnail of a frame whose full picture is cached is that picture.
    const std::optional<QImage> thumb = reader.thumbnail(FrameRef{a, 0});
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), QSize(64, 48));
    EXPECT_EQ(reader.counters().decodes, 1);

    for (int i = 1; i <= 6; ++i)
        ASSERT_TRUE(reader.image(FrameRef{a, double(i)}));
    EXPECT_EQ(reader.counters().decodes, 7);
    ASSERT_TRUE(reader.image(FrameRef{a, 0}));
    EXPECT_EQ(reader.counters().decodes, 8) << "the seventh picture evicted the first";

    const int before = reader.counters().decodes;
    reader.prefetch({});
    reader.prefetch({FrameRef{a, 0}, FrameRef{a, 6}});
    EXPECT_EQ(reader.counters().decodes, before) << "cached references load nothing";
    reader.prefetch({FrameRef{a, 7}});
    EXPECT_EQ(reader.counters().decodes, before + 1);
    EXPECT_EQ(reader.counters().decryptions, 1) << "one segment, decrypted once";
}

TEST_F(FrameReaderTest, OnlyTheTwoLatestDecryptedSegmentsAreKept)
{
    const std::int64_t ids[] = {storeSegment(64, 48, 2), storeSegment(64, 48, 2), storeSegment(64, 48, 2)};
    FrameReader reader(m_database, cipher());
    for (std::int64_t id : ids)
        ASSERT_TRUE(reader.image(FrameRef{id, 1}));
    EXPECT_EQ(reader.counters().decryptions, 3);
    ASSERT_TRUE(reader.image(FrameRef{ids[0], 0}));
    EXPECT_EQ(reader.counters().decryptions, 4);
}

TEST_F(FrameReaderTest, WhatCannotBeOpenedGivesNothingAndCachesNothing)
{
    const std::int64_t sealed = storeSegment(64, 48, 2);

    FrameReader wrongKey(m_database, cipher(99));
    EXPECT_FALSE(wrongKey.image(FrameRef{sealed, 0}));
    EXPECT_FALSE(wrongKey.thumbnail(FrameRef{sealed, 0}));
    EXPECT_EQ(wrongKey.counters().decryptions, 0);
    EXPECT_EQ(wrongKey.counters().decodersMade, 0);

    FrameReader noCipher(m_database, std::nullopt);
    EXPECT_FALSE(noCipher.image(FrameRef{sealed, 0}));

    FrameReader reader(m_database, cipher());
    EXPECT_FALSE(reader.image(FrameRef{sealed + 100, 0})) << "no such row";
    const std::int64_t missing = m_database->segments().insertSegment(m_clock.now(), 64, 48, 0);
    EXPECT_FALSE(reader.image(FrameRef{missing, 0})) << "no file";
    EXPECT_EQ(reader.counters().decodersMade, 0);
}

TEST_F(FrameReaderTest, APlainSegmentIsShownToo)
{
    // A movie that was finished but not yet sealed.
    const std::int64_t id = m_database->segments().insertSegment(m_clock.now(), 65, 49, 0);
    const QString path = m_database->segments().segment(id)->path;
    {
        SegmentEncoder encoder(path, 65, 49);
        encoder.append(*picture(65, 49, 4), 0);
        encoder.append(*picture(65, 49, 5), 600);
        encoder.finish();
    }
    m_database->segments().finishSegment(id, m_clock.now(), 2, QFile(path).size());

    FrameReader reader(m_database, std::nullopt);
    const std::optional<QImage> second = reader.image(FrameRef{id, 1});
    ASSERT_TRUE(second);
    EXPECT_LT(meanDifference(*second, *picture(65, 49, 5)), kTolerance);
    EXPECT_EQ(reader.counters().decryptions, 0);
}

TEST_F(FrameReaderTest, AFrameOfTheSegmentBeingWrittenCanBeShownAtOnce)
{
    // A moment the store has just taken is shown without waiting for later
    // frames: on a still screen none may come for a long time.
    FrameStore store(segmentsFolder(), m_database, m_metrics, cipher(), 0, FrameStore::Options{&m_clock, {}});
    FrameReader reader(m_database, cipher());
    const auto append = [&](int seed, std::chrono::seconds after) {
        const std::optional<FrameRef> ref = store.append(frame(picture(64, 48, seed), m_clock.now()));
        m_clock.advance(after);
        return ref;
    };
    const std::optional<FrameRef> first = append(1, 3s);
    ASSERT_TRUE(first);
    const std::optional<QImage> shown = reader.image(*first);
    ASSERT_TRUE(shown);
    EXPECT_LT(meanDifference(*shown, *picture(64, 48, 1)), kTolerance);

    // Irregular gaps, as change detection leaves them; the reader opened the
    // file while it was being written and still finds each later frame.
    const std::optional<FrameRef> second = append(2, 1s);
    const std::optional<FrameRef> third = append(3, 1s);
    ASSERT_EQ(third->segmentID, first->segmentID);
    for (const auto& [ref, seed] : {std::pair{*third, 3}, std::pair{*second, 2}}) {
        const std::optional<QImage> later = reader.image(ref);
        ASSERT_TRUE(later) << seed;
        EXPECT_LT(meanDifference(*later, *picture(64, 48, seed)), kTolerance) << seed;
    }
    store.finishSegment();
    const std::optional<QImage> sealed = FrameReader(m_database, cipher()).image(*second);
    ASSERT_TRUE(sealed);
    EXPECT_LT(meanDifference(*sealed, *picture(64, 48, 2)), kTolerance);
}

TEST_F(FrameReaderTest, ASegmentWhoseEncoderRestedShowsEveryFrame)
{
    // A still spell lets the encoder go; the next frame starts another one in
    // the same movie, and every frame reads back, before and after sealing.
    FrameStore store(segmentsFolder(), m_database, m_metrics, cipher(), 0, FrameStore::Options{&m_clock, {}});
    FrameReader reader(m_database, cipher());
    std::vector<std::pair<FrameRef, int>> stored;
    for (int seed : {1, 2, 0, 3, 4, 0, 0, 5}) {
        if (seed == 0) {
            store.rest(); // twice in a row and with nothing new: no harm
            m_clock.advance(20s);
            continue;
        }
        const std::optional<FrameRef> ref = store.append(frame(picture(64, 48, seed), m_clock.now()));
        ASSERT_TRUE(ref) << seed;
        stored.emplace_back(*ref, seed);
        m_clock.advance(1s);
    }
    ASSERT_EQ(stored.front().first.segmentID, stored.back().first.segmentID);
    const auto expectAll = [&](FrameReader& from, const char* when) {
        for (const auto& [ref, seed] : stored) {
            const std::optional<QImage> image = from.image(ref);
            ASSERT_TRUE(image) << when << " " << seed;
            EXPECT_LT(meanDifference(*image, *picture(64, 48, seed)), kTolerance) << when << " " << seed;
        }
    };
    expectAll(reader, "while written");
    store.finishSegment();
    EXPECT_EQ(m_database->segments().segment(stored.front().first.segmentID)->frameCount, 5);
    FrameReader sealed(m_database, cipher());
    expectAll(sealed, "sealed");
}

TEST_F(FrameReaderTest, SegmentFilesAreFoundInTheReadersFolderByNameAlone)
{
    const std::int64_t id = storeSegment(64, 48, 2, 20);
    const QString name = QFileInfo(m_database->segments().segment(id)->path).fileName();
    const auto setPath = [&](const QString& path) {
        m_database->write(
            [&](Connection& connection) { connection.prepare("UPDATE segment SET path = ?1 WHERE id = ?2").bindAll(path, id).step(); });
    };

    // Restored from another machine: the row names that machine's folder.
    setPath(QStringLiteral("/home/someone-else/.local/share/Tavrik/segments/") + name);
    const std::optional<QImage> restored = FrameReader(m_database, cipher(), segmentsFolder()).image(FrameRef{id, 1});
    ASSERT_TRUE(restored);
    EXPECT_LT(meanDifference(*restored, *picture(64, 48, 21)), kTolerance);

    // A row naming a file outside the folder opens nothing there.
    QFile outside(folder() + QStringLiteral("/elsewhere.mov.enc"));
    ASSERT_TRUE(QFile::copy(segmentsFolder() + QLatin1Char('/') + name, outside.fileName()));
    for (const QString& path : {outside.fileName(), segmentsFolder() + QStringLiteral("/.."), QString()}) {
        setPath(path);
        EXPECT_FALSE(FrameReader(m_database, cipher(), segmentsFolder()).image(FrameRef{id, 0})) << path.toStdString();
    }
}

} // namespace
} // namespace tavrik
