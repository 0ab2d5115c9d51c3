#include "capture/CaptureMetrics.h"
#include "capture/FrameChangeDetector.h"
#include "capture/FrameDetail.h"
#include "capture/FrameFingerprint.h"
#include "capture/FramePipeline.h"
#include "capture/FrameReceiver.h"
#include "support/LogCapture.h"
#include "support/StillWindowChanges.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>

namespace tavrik {
namespace {

using Decision = FrameChangeDetector::Decision;

std::shared_ptr<PixelBuffer> solid(int width, int height, std::uint8_t grey, PixelFormat format = PixelFormat::bgra)
{
    auto buffer = std::make_shared<PixelBuffer>(width, height, format);
    for (int y = 0; y < height; ++y)
        std::memset(buffer->row(y), grey, std::size_t(width) * 4);
    return buffer;
}

// The pixel the fingerprint reads for a cell.
QPoint samplePoint(const PixelBuffer& b, int row, int column)
{
    const qint64 w = b.width();
    const qint64 h = b.height();
    return QPoint(int(std::min((w * column + w / 2) / 48, w - 1)), int(std::min((h * row + h / 2) / 30, h - 1)));
}

void setGrey(PixelBuffer& b, QPoint p, std::uint8_t grey)
{
    std::memset(b.row(p.y()) + p.x() * 4, grey, 4);
}

// A copy of `base` with the first `cells` sample points set to `grey`.
std::shared_ptr<PixelBuffer> withChangedCells(const PixelBuffer& base, int cells, std::uint8_t grey, int firstCell = 0)
{
    auto copy = std::make_shared<PixelBuffer>(base.width(), base.height(), base.format());
    std::memcpy(copy->data(), base.data(), std::size_t(base.bytesPerRow()) * base.height());
    for (int i = firstCell; i < firstCell + cells; ++i)
        setGrey(*copy, samplePoint(*copy, i / 48, i % 48), grey);
    return copy;
}

TEST(FrameFingerprintTest, ReadsOneCentredPixelPerCell)
{
    auto b = solid(480, 300, 0);
    std::uint8_t* p = b->row(5) + 5 * 4; // cell 0: x = 240 / 48, y = 150 / 30
    p[0] = 200, p[1] = 100, p[2] = 50; // blue, green, red
    const QPoint last = samplePoint(*b, 29, 47);
    EXPECT_EQ(last, QPoint(475, 295));
    setGrey(*b, last, 255);

    const auto f = FrameFingerprint::make(*b);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->cells().size(), 1440u);
    EXPECT_EQ(f->cells()[0], (77 * 50 + 151 * 100 + 28 * 200) >> 8);
    EXPECT_EQ(f->cells()[1439], 255);
    EXPECT_EQ(f->cells()[1], 0);
}

TEST(FrameFingerprintTest, ArgbOrderOtherFormatsAndTinyPictures)
{
    auto argb = std::make_shared<PixelBuffer>(48, 30, PixelFormat::argb);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 48; ++x) {
            std::uint8_t* p = argb->row(y) + x * 4;
            p[0] = 255, p[1] = 50, p[2] = 100, p[3] = 200; // alpha, red, green, blue
        }
    }
    const auto f = FrameFingerprint::make(*argb);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->cells()[700], (77 * 50 + 151 * 100 + 28 * 200) >> 8);

    EXPECT_FALSE(FrameFingerprint::make(*solid(64, 64, 9, PixelFormat::other)));

    const auto one = FrameFingerprint::make(*solid(1, 1, 77));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->cells()[1439], 77); // every cell clamps to the one pixel
}

TEST(FrameFingerprintTest, ChangedFractionCountsCellsBeyondTheTolerance)
{
    const FrameFingerprint base(std::vector<std::uint8_t>(1440, 100));
    std::vector<std::uint8_t> cells(1440, 100);
    cells[0] = 112; // exactly 12 away: unchanged
    cells[1] = 87; // 13 away: changed
    cells[2] = 113; // 13 away: changed
    EXPECT_DOUBLE_EQ(FrameFingerprint(cells).changedFraction(base, 12), 2.0 / 1440);
    EXPECT_EQ(FrameFingerprint({}).changedFraction(base, 12), 1.0);
    EXPECT_EQ(FrameFingerprint(std::vector<std::uint8_t>(10, 100)).changedFraction(base, 12), 1.0);
}

TEST(FrameChangeDetectorTest, DecisionTexts)
{
    EXPECT_EQ(Decision::keep(1.0).text(), u"keep(dirtyFraction: 1.0)");
    EXPECT_EQ(Decision::dropTinyChange(0.0015).text(), u"dropTinyChange(dirtyFraction: 0.0015)");
    EXPECT_EQ(Decision::dropSimilar(0.5).text(), u"dropSimilar(changedFraction: 0.5)");
    EXPECT_EQ(Decision::dropIdle().text(), u"dropIdle");
    EXPECT_EQ(Decision::dropIncomplete().text(), u"dropIncomplete");
    EXPECT_EQ(Decision::keep(0.5), Decision::keep(0.5));
    EXPECT_NE(Decision::keep(0.5), Decision::keep(1.0));
    EXPECT_NE(Decision::keep(0.5), Decision::dropTinyChange(0.5));
}

class FrameReceiverTest : public ::testing::Test {
protected:
    FrameReceiverTest()
    {
        pipeline.setProcessor([this](const CapturedFrame& frame) {
            std::lock_guard lock(mutex);
            processed.push_back(frame);
            return FramePipeline::RetryAfter();
        });
    }

    ScreenSample complete(std::shared_ptr<PixelBuffer> buffer, std::optional<std::vector<QRectF>> dirty = std::nullopt)
    {
        ScreenSample s;
        s.status = ScreenSample::complete;
        s.contentRect = QRectF(0, 0, buffer->width(), buffer->height());
        s.pixelBuffer = std::move(buffer);
        s.dirtyRects = std::move(dirty);
        return s;
    }

    static ScreenSample withStatus(int status)
    {
        ScreenSample s;
        s.status = status;
        return s;
    }

    std::size_t processedCount()
    {
        pipeline.processingQueue().waitUntilIdle();
        std::lock_guard lock(mutex);
        return processed.size();
    }

    ManualClock clock;
    CaptureMetrics metrics{clock};
    // Before the pipeline, whose processor writes here until it stops.
    std::mutex mutex;
    std::vector<CapturedFrame> processed;
    FramePipeline pipeline{metrics};
    FrameReceiver receiver{metrics, pipeline, 7, QRectF(1920, 0, 1280, 1024), clock};
    std::shared_ptr<PixelBuffer> base = solid(1000, 1000, 100);
};

TEST_F(FrameReceiverTest, TheFirstSampleIsNeverATinyChange)
{
    receiver.handleSample(complete(base, std::vector<QRectF>{QRectF(0, 0, 1, 1)}));
    const CaptureCounters c = metrics.counters();
    EXPECT_EQ(c.kept, 1);
    EXPECT_EQ(c.lastDirtyFraction, 1.0);
    EXPECT_TRUE(receiver.lastFingerprint().has_value());
    ASSERT_EQ(processedCount(), 1u);
    EXPECT_EQ(processed[0].displayID, 7u);
    EXPECT_EQ(processed[0].displayBounds, QRectF(1920, 0, 1280, 1024));
    EXPECT_EQ(processed[0].capturedAt, clock.now());
    EXPECT_EQ(processed[0].pixelBuffer, base);
}

// The windows a kept frame is read with are those of the moment it was kept,
// whatever the list says by the time the frame is processed.
TEST_F(FrameReceiverTest, AKeptFrameCarriesTheWindowListOfItsMoment)
{
    auto windows = std::make_shared<WindowListFake>();
    const DesktopWindow editor{1, 7, QStringLiteral("editor"), QStringLiteral("Editor"), QStringLiteral("Notes"), QRect(0, 0, 900, 600), 0};
    windows->setWindows({editor});
    windows->setActiveWindow(editor);
    FrameReceiver listing{metrics, pipeline, 0, QRectF(), clock, windows};
    listing.handleSample(complete(base));
    windows->setActiveWindow(std::nullopt);
    ASSERT_EQ(processedCount(), 1u);
    ASSERT_TRUE(processed[0].windows);
    EXPECT_EQ(processed[0].windows->active, std::optional<DesktopWindow>(editor));
    EXPECT_EQ(processed[0].windows->windows, std::vector<DesktopWindow>{editor});
    receiver.handleSample(complete(base));
    ASSERT_EQ(processedCount(), 2u);
    EXPECT_FALSE(processed[1].windows) << "without a list: asked when processed, as on Wayland";
}

// A run of samples through one receiver, each with the decision it must get.
TEST_F(FrameReceiverTest, DecisionsInOrder)
{
    test::LogCapture log;
    const auto tiny = std::vector<QRectF>{QRectF(0, 0, 10, 10)}; // 0.0001 of the picture
    const auto edge = std::vector<QRectF>{QRectF(0, 0, 40, 50)}; // exactly 0.002
    const auto overlapping = std::vector<QRectF>{QRectF(0, 0, 1000, 800), QRectF(0, 0, 1000, 800)};
    const auto seven = withChangedCells(*base, 7, 200);
    const auto eight = withChangedCells(*base, 8, 200);
    const auto eightMore = withChangedCells(*eight, 8, 10, 100);
    const auto drift1 = withChangedCells(*eightMore, 4, 60, 500);
    const auto drift2 = withChangedCells(*drift1, 4, 60, 504);

    const struct Step {
        const char* name;
        ScreenSample sample;
        Decision expected;
    } steps[] = {
        {"idle first", withStatus(ScreenSample::idle), Decision::dropIdle()},
        {"tiny change, no longer first", complete(base, tiny), Decision::dropTinyChange(0.0001)},
        {"blank", withStatus(ScreenSample::blank), Decision::dropIncomplete()},
        {"complete without picture", withStatus(ScreenSample::complete), Decision::dropIncomplete()},
        {"idle status whatever the rects",
         [&] {
             auto s = complete(base, tiny);
             s.status = ScreenSample::idle;
             return s;
         }(),
         Decision::dropIdle()},
        {"first fingerprint", complete(base, std::vector<QRectF>{}), Decision::keep(1.0)},
        {"same picture, share exactly 0.002", complete(base, edge), Decision::dropSimilar(0.0)},
        {"seven cells", complete(seven, std::nullopt), Decision::dropSimilar(7.0 / 1440)},
        {"eight cells", complete(eight, overlapping), Decision::keep(1.0)},
        {"eight more cells", complete(eightMore, std::vector<QRectF>{QRectF(0, 0, 500, 500)}), Decision::keep(0.25)},
        {"drift of four", complete(drift1, std::nullopt), Decision::dropSimilar(4.0 / 1440)},
        {"drift of four more: eight since the last kept", complete(drift2, std::nullopt), Decision::keep(1.0)},
    };
    std::int64_t kept = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const CaptureCounters before = metrics.counters();
        receiver.handleSample(step.sample);
        const CaptureCounters after = metrics.counters();
        EXPECT_EQ(after.received, before.received + 1);
        switch (step.expected.kind()) {
        case Decision::Kind::keep:
            EXPECT_EQ(after.kept, before.kept + 1);
            EXPECT_EQ(after.lastDirtyFraction, step.expected.value());
            ++kept;
            break;
        case Decision::Kind::dropTinyChange:
            EXPECT_EQ(after.droppedTinyChange, before.droppedTinyChange + 1);
            EXPECT_DOUBLE_EQ(after.lastDirtyFraction, step.expected.value());
            break;
        case Decision::Kind::dropSimilar:
            EXPECT_EQ(after.droppedSimilar, before.droppedSimilar + 1);
            EXPECT_DOUBLE_EQ(after.lastPixelChange, step.expected.value());
            break;
        case Decision::Kind::dropIdle:
            EXPECT_EQ(after.droppedIdle, before.droppedIdle + 1);
            break;
        case Decision::Kind::dropIncomplete:
            EXPECT_EQ(after.droppedIncomplete, before.droppedIncomplete + 1);
            break;
        }
    }
    EXPECT_EQ(receiver.framesSinceStart(), std::int64_t(std::size(steps)));
    // A line per frame belongs to the debug setting only.
    for (const test::LogCapture::Line& line : log.atLeast(QtInfoMsg))
        EXPECT_FALSE(line.message.startsWith(QStringLiteral("frame "))) << line.message.toStdString();
    // Kept frames reach the processor unless the two-slot queue pushed them out.
    EXPECT_EQ(std::int64_t(processedCount()) + metrics.counters().queueDropped, kept);
    EXPECT_EQ(metrics.counters().lastPixelChange, 8.0 / 1440);
}

// A new line of text in a still window: strokes between the fingerprint's
// sample rows move no sample point, but the reported area holds a run of
// changed blocks. A blinking cursor's few blocks do not count, nor does a
// line the screen did not report.
TEST_F(FrameReceiverTest, ANewLineOfTextIsKeptAndABlinkingCursorIsNot)
{
    using test::kStillWindowChanges;
    // Strokes of rows 400-412, between the sample rows at 383 and 416.
    const auto withText = [](const PixelBuffer& from, const test::StillWindowChange& change) {
        auto copy = std::make_shared<PixelBuffer>(from.width(), from.height(), from.format());
        std::memcpy(copy->data(), from.data(), std::size_t(from.bytesPerRow()) * from.height());
        for (const QRect& column : test::strokeColumns(change.strokes)) {
            for (int y = column.top(); y <= column.bottom(); ++y)
                setGrey(*copy, QPoint(column.x(), y), test::kStrokeGrey);
        }
        return copy;
    };
    const test::StillWindowChange& typed = kStillWindowChanges[0];
    const test::StillWindowChange& blinking = kStillWindowChanges[1];
    ASSERT_TRUE(typed.kept && !blinking.kept);
    const auto line = withText(*base, typed);
    const auto cursor = withText(*base, blinking);
    const auto lineArea = std::vector<QRectF>{QRectF(typed.reported)}; // 0.0026 of the picture
    const auto cursorArea = std::vector<QRectF>{QRectF(blinking.reported)};

    receiver.handleSample(complete(base, std::vector<QRectF>{}));
    ASSERT_EQ(metrics.counters().kept, 1);
    receiver.handleSample(complete(line, std::nullopt));
    EXPECT_EQ(metrics.counters().droppedSimilar, 1) << "not reported: the fingerprint alone decides";
    receiver.handleSample(complete(cursor, cursorArea));
    EXPECT_EQ(metrics.counters().droppedSimilar, 2) << "a cursor's blocks";
    EXPECT_EQ(metrics.counters().lastPixelChange, 0.0);
    receiver.handleSample(complete(line, lineArea));
    EXPECT_EQ(metrics.counters().kept, 2);
    EXPECT_DOUBLE_EQ(metrics.counters().lastDirtyFraction, 0.0024 + 0.0026) << "the area changed since the last kept frame";
    // The kept line is now what later frames are compared with.
    receiver.handleSample(complete(line, lineArea));
    EXPECT_EQ(metrics.counters().droppedSimilar, 3);
}

// Typing reports a few letters a sample, each far under the tiny-change
// share; what changed since the last kept frame adds up, and the line is
// kept once it spans a few words.
TEST_F(FrameReceiverTest, ChangesSinceTheLastKeptFrameAddUp)
{
    receiver.handleSample(complete(base, std::vector<QRectF>{}));
    auto typed = base;
    for (int letter = 0; letter < 24; ++letter) {
        auto next = std::make_shared<PixelBuffer>(base->width(), base->height(), base->format());
        std::memcpy(next->data(), typed->data(), std::size_t(base->bytesPerRow()) * base->height());
        const int left = 100 + 8 * letter;
        for (int y = 400; y <= 412; ++y) {
            for (int x = left; x < left + 6; x += 2)
                setGrey(*next, QPoint(x, y), 20);
        }
        typed = next;
        receiver.handleSample(complete(typed, std::vector<QRectF>{QRectF(left, 400, 8, 13)})); // 0.0001 each
        if (letter == 7) {
            // Eight letters touch four blocks: a cursor's worth.
            EXPECT_EQ(metrics.counters().kept, 1);
            EXPECT_EQ(metrics.counters().droppedTinyChange, 8);
        }
    }
    // The line is kept as it grows, each time five more blocks changed.
    EXPECT_EQ(metrics.counters().kept, 1 + 2);
}

TEST(FrameDetailTest, CountsChangedBlocksInTheRegionsOnly)
{
    const auto base = solid(100, 50, 100);
    const std::optional<FrameDetail> detail = FrameDetail::make(*base);
    ASSERT_TRUE(detail);
    auto changed = solid(100, 50, 100);
    for (int y = 0; y < 50; ++y)
        std::memset(changed->row(y), 200, 4 * 40); // columns 0-39: blocks 0, 1 and part of 2
    const std::vector<QRectF> all{QRectF(0, 0, 100, 50)};
    EXPECT_EQ(detail->changedBlocks(*changed, all, 12), 3 * 4) << "three block columns, four block rows (the last one partial)";
    EXPECT_EQ(detail->changedBlocks(*changed, {QRectF(0, 0, 16, 16), QRectF(8, 8, 8, 8)}, 12), 1) << "overlapping regions count once";
    EXPECT_EQ(detail->changedBlocks(*changed, {QRectF(48, 0, 52, 50)}, 12), 0);
    EXPECT_EQ(detail->changedBlocks(*changed, {QRectF(200, 200, 10, 10)}, 12), 0) << "outside the picture";
    EXPECT_EQ(detail->changedBlocks(*solid(60, 50, 200), all, 12), 0) << "another size";
    EXPECT_FALSE(FrameDetail::make(*solid(10, 10, 1, PixelFormat::other)));
}

TEST_F(FrameReceiverTest, AnUnreadablePictureIsKeptWithoutTouchingTheFingerprint)
{
    receiver.handleSample(complete(base, std::nullopt));
    const auto before = receiver.lastFingerprint();
    receiver.handleSample(complete(solid(1000, 1000, 3, PixelFormat::other), std::vector<QRectF>{QRectF(0, 0, 100, 100)}));
    EXPECT_EQ(receiver.lastFingerprint(), before);
    EXPECT_EQ(metrics.counters().kept, 2);
    EXPECT_EQ(metrics.counters().lastDirtyFraction, 0.01);
}

TEST_F(FrameReceiverTest, StopActionIsCalledUntilCleared)
{
    int calls = 0;
    std::optional<QString> seen;
    receiver.setOnStop([&](const std::optional<QString>& e) {
        ++calls;
        seen = e;
    });
    receiver.streamDidStop(QStringLiteral("gone"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, QStringLiteral("gone"));
    receiver.setOnStop({});
    receiver.streamDidStop(std::nullopt);
    EXPECT_EQ(calls, 1);
}

TEST(FramePipelineTest, KeepsTheTwoNewestWhileTheProcessorIsBusy)
{
    CaptureMetrics metrics;
    FramePipeline pipeline(metrics);
    std::mutex mutex;
    std::vector<QDateTime> seen;
    pipeline.setProcessor([&](const CapturedFrame& f) {
        std::lock_guard lock(mutex);
        seen.push_back(f.capturedAt);
        return FramePipeline::RetryAfter();
    });

    // Hold the pipeline queue so three frames arrive before any drain.
    std::mutex gateMutex;
    std::condition_variable gate;
    bool open = false;
    pipeline.processingQueue().async([&] {
        std::unique_lock lock(gateMutex);
        gate.wait(lock, [&] { return open; });
    });
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    for (int i = 0; i < 3; ++i) {
        CapturedFrame f;
        f.capturedAt = t0.addSecs(i);
        pipeline.submit(f);
    }
    EXPECT_EQ(pipeline.waitingCount(), 2u);
    EXPECT_EQ(metrics.counters().queueDropped, 1);
    {
        std::lock_guard lock(gateMutex);
        open = true;
    }
    gate.notify_all();
    pipeline.processingQueue().waitUntilIdle();
    EXPECT_EQ(seen, (std::vector<QDateTime>{t0.addSecs(1), t0.addSecs(2)}));
    EXPECT_EQ(metrics.counters().processed, 2);
}

TEST(FramePipelineTest, FramesWithoutAProcessorAreCountedAndReleased)
{
    CaptureMetrics metrics;
    FramePipeline pipeline(metrics);
    auto buffer = solid(8, 8, 1);
    CapturedFrame f;
    f.pixelBuffer = buffer;
    pipeline.submit(f);
    f.pixelBuffer.reset();
    pipeline.processingQueue().waitUntilIdle();
    EXPECT_EQ(metrics.counters().processed, 1);
    EXPECT_EQ(buffer.use_count(), 1);

    // A frame still waiting when the streams stop is released unprocessed.
    std::promise<void> release;
    pipeline.processingQueue().async([future = release.get_future().share()] { future.wait(); });
    CapturedFrame waiting;
    waiting.pixelBuffer = buffer;
    pipeline.submit(waiting);
    waiting.pixelBuffer.reset();
    pipeline.discardWaiting();
    EXPECT_EQ(pipeline.waitingCount(), 0u);
    EXPECT_EQ(buffer.use_count(), 1);
    release.set_value();
    pipeline.processingQueue().waitUntilIdle();
    EXPECT_EQ(metrics.counters().processed, 1);
}

// A processor with a recognition gate: a frame that comes within `gate` of the
// last one it read is refused and asked back for when the gate opens.
class GatedPipelineTest : public ::testing::Test {
protected:
    static constexpr std::chrono::milliseconds kGate{2000};

    GatedPipelineTest()
    {
        pipeline.setProcessor([this](const CapturedFrame& f) -> FramePipeline::RetryAfter {
            std::lock_guard lock(mutex);
            const auto now = clock.monotonicNow();
            if (lastRead && now - *lastRead < kGate)
                return std::chrono::duration_cast<Clock::Duration>(kGate - (now - *lastRead));
            lastRead = now;
            read.push_back({f.displayID, f.capturedAt, f.pixelBuffer ? f.pixelBuffer->row(0)[0] : -1});
            return std::nullopt;
        });
    }

    void submit(int colour, std::uint32_t displayID = 0)
    {
        CapturedFrame f;
        f.pixelBuffer = solid(4, 4, std::uint8_t(colour));
        f.capturedAt = clock.now();
        f.displayID = displayID;
        pipeline.submit(f);
        pipeline.processingQueue().waitUntilIdle();
    }
    void advance(std::chrono::milliseconds by)
    {
        clock.advance(by);
        pipeline.processingQueue().waitUntilIdle();
    }
    std::vector<int> colours()
    {
        std::lock_guard lock(mutex);
        std::vector<int> result;
        for (const Read& r : read)
            result.push_back(r.colour);
        return result;
    }

    struct Read {
        std::uint32_t displayID;
        QDateTime at;
        int colour;
    };
    ManualClock clock;
    CaptureMetrics metrics{clock};
    std::mutex mutex;
    std::optional<Clock::MonotonicTime> lastRead;
    std::vector<Read> read;
    FramePipeline pipeline{metrics, clock};
};

TEST_F(GatedPipelineTest, ARefusedFrameOnAStillScreenIsReadOnceTheGateOpens)
{
    submit(10);
    advance(std::chrono::milliseconds(1000));
    submit(20); // refused: the window that appeared a second later
    EXPECT_EQ(colours(), std::vector<int>{10});
    EXPECT_EQ(pipeline.deferredCount(), 1u);
    advance(std::chrono::milliseconds(999));
    EXPECT_EQ(colours(), std::vector<int>{10});
    advance(std::chrono::milliseconds(1));
    EXPECT_EQ(colours(), (std::vector<int>{10, 20}));
    EXPECT_EQ(pipeline.deferredCount(), 0u);
    // Stamped with the moment it was read: the screen still showed it then.
    EXPECT_EQ(read.back().at, clock.now());
    EXPECT_EQ(metrics.counters().processed, 3);
    advance(std::chrono::seconds(10));
    EXPECT_EQ(colours().size(), 2u);
}

TEST_F(GatedPipelineTest, ANewerFrameOfTheSameDisplayReplacesTheRefusedOne)
{
    submit(10);
    advance(std::chrono::milliseconds(500));
    submit(20); // refused
    advance(std::chrono::milliseconds(500));
    submit(30); // refused too, and replaces the one before
    advance(std::chrono::milliseconds(500));
    submit(40, 7); // another display's frame leaves this display's alone (and is itself refused)
    EXPECT_EQ(pipeline.deferredCount(), 2u);
    advance(std::chrono::seconds(1));
    EXPECT_EQ(colours(), (std::vector<int>{10, 30}));
    // The other display's frame was refused again by the read just made, and waits on.
    EXPECT_EQ(pipeline.deferredCount(), 1u);
    advance(std::chrono::seconds(2));
    EXPECT_EQ(colours(), (std::vector<int>{10, 30, 40}));
    EXPECT_EQ(read.back().displayID, 7u);
}

TEST_F(GatedPipelineTest, StoppingTheStreamsDropsTheRefusedFrame)
{
    submit(10);
    submit(20);
    ASSERT_EQ(pipeline.deferredCount(), 1u);
    pipeline.discardWaiting();
    EXPECT_EQ(pipeline.deferredCount(), 0u);
    advance(std::chrono::seconds(5));
    EXPECT_EQ(colours(), std::vector<int>{10});
}

// A still screen sends no further frame: what the processor could not read
// yet comes back for as long as its frame is the display's newest, however
// many tries that takes. Only a frame with nothing at all to read backs off,
// so that a blank screen is not read every two seconds all day.
TEST(FramePipelineTest, ARefusedFrameComesBackForAsLongAsItIsTheNewest)
{
    using std::chrono::seconds;
    const struct {
        const char* name;
        FramePipeline::Retry answer;
        int refusals; // then read
        std::vector<int> tries; // seconds after the frame came
    } table[] = {
        {"refused for the budget", FramePipeline::Retry(seconds(7)), 12, {0, 7, 14, 21, 28, 35, 42, 49, 56, 63, 70, 77, 84}},
        {"nothing to read", FramePipeline::Retry(seconds(2), true), 1000, {0, 2, 6, 14, 30, 62, 122, 182, 242}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        ManualClock clock;
        CaptureMetrics metrics{clock};
        FramePipeline pipeline(metrics, clock);
        const Clock::MonotonicTime start = clock.monotonicNow();
        std::vector<int> tries;
        pipeline.setProcessor([&](const CapturedFrame&) -> FramePipeline::RetryAfter {
            tries.push_back(int(std::chrono::duration_cast<seconds>(clock.monotonicNow() - start).count()));
            return int(tries.size()) <= row.refusals ? FramePipeline::RetryAfter(row.answer) : std::nullopt;
        });
        CapturedFrame f;
        f.capturedAt = clock.now();
        pipeline.submit(f);
        pipeline.processingQueue().waitUntilIdle();
        for (int second = 0; second < 300; ++second) {
            clock.advance(seconds(1));
            pipeline.processingQueue().waitUntilIdle();
        }
        EXPECT_EQ(tries, row.tries);
    }
}

TEST(BoundedQueueTest, DropsTheOldest)
{
    BoundedQueue<int> q(2);
    EXPECT_EQ(q.push(1), 0);
    EXPECT_EQ(q.push(2), 0);
    EXPECT_EQ(q.push(3), 1);
    EXPECT_EQ(q.pop(), 2);
    EXPECT_EQ(q.pop(), 3);
    EXPECT_EQ(q.pop(), std::nullopt);
}

} // namespace
} // namespace tavrik
