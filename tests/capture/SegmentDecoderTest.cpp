#include "capture/SegmentDecoder.h"

#include "CaptureTestSupport.h"
#include "capture/FrameStore.h"
#include "database/SegmentStore.h"
#include "storage/SegmentLoader.h"

#include <QCryptographicHash>
#include <QFile>

#include <chrono>
#include <vector>

namespace tavrik {
namespace {

using namespace std::chrono_literals;
using test::CaptureFixture;

QByteArray checksum(const QImage& image)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(image.constScanLine(y), qsizetype(image.width()) * 4));
    return hash.result();
}

class SegmentDecoderTest : public CaptureFixture {
protected:
    // The plain bytes of one sealed segment of `count` frames one second apart.
    SegmentLoader storeSegment(QSize size, int count)
    {
        FrameStore store(segmentsFolder(), m_database, m_metrics, cipher(), 0, FrameStore::Options{&m_clock, {}});
        std::int64_t id = 0;
        for (int i = 0; i < count; ++i) {
            id = store.append(frame(picture(size.width(), size.height(), i), m_clock.now()))->segmentID;
            m_clock.advance(1s);
        }
        store.finishSegment();
        QFile file(m_database->segments().segment(id)->path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        m_segmentID = id;
        return SegmentLoader(cipher().open(file.readAll(), id));
    }

    ManualClock m_clock;
    std::int64_t m_segmentID = 0;
};

// Frames and pictures written into reused memory must come out exactly as
// in FFmpeg's own buffers and fresh pictures: from a decoder just opened
// (after the first, the one closed before it, flushed), and from one
// decoding on, at full size (padded odd size, cropped) and scaled down.
// The reused pictures are kept while the fresh ones are decoded, so a block
// handed back too early would show as changed pixels.
TEST_F(SegmentDecoderTest, ReusedMemoryGivesTheSamePixelsAsFreshMemory)
{
    const QSize recorded(721, 451);
    const SegmentLoader loader = storeSegment(recorded, 60);
    const int frames[] = {0, 1, 29, 30, 59};
    for (const std::optional<QSize> maximum : {std::optional<QSize>(), std::optional(QSize(360, 360))}) {
        SCOPED_TRACE(maximum ? "scaled" : "full size");
        const auto open = [&](SegmentDecoder::Memory memory) {
            return SegmentDecoder::openLoader(loader, m_segmentID, recorded, maximum, memory);
        };
        const auto onward = open(SegmentDecoder::Memory::reused);
        ASSERT_TRUE(onward);
        std::vector<QImage> kept;
        for (int i : frames) {
            const auto cold = open(SegmentDecoder::Memory::reused);
            ASSERT_TRUE(cold);
            for (SegmentDecoder* from : {cold.get(), onward.get()}) {
                const std::optional<QImage> image = from->frameAt(i);
                ASSERT_TRUE(image);
                kept.push_back(*image);
            }
            // Rewind closing half-way: what is in use stays intact.
            if (i == 29)
                SegmentDecoder::releaseIdleMemory();
        }
        std::vector<QByteArray> fresh;
        for (int i : frames) {
            const std::optional<QImage> image = open(SegmentDecoder::Memory::fresh)->frameAt(i);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->size(), SegmentDecoder::fitted(recorded, maximum));
            fresh.push_back(checksum(*image));
        }
        for (std::size_t n = 0; n < std::size(frames); ++n) {
            SCOPED_TRACE(frames[n]);
            EXPECT_EQ(checksum(kept[2 * n]), fresh[n]) << "cold decoder";
            EXPECT_EQ(checksum(kept[2 * n + 1]), fresh[n]) << "decoding on";
        }
    }
}

} // namespace
} // namespace tavrik
