#include "storage/SegmentLoader.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using namespace tavrik;

namespace {

QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

} // namespace

TEST(SegmentLoader, AnswersRangesOfAMillionByteSegment)
{
    const QByteArray data = patterned(1'000'000);
    const SegmentLoader loader(data);

    const SegmentLoader::ContentInformation info = loader.contentInformation();
    EXPECT_EQ(info.contentType, QLatin1StringView("video/quicktime"));
    EXPECT_EQ(info.contentLength, 1'000'000);
    EXPECT_TRUE(info.byteRangeAccessSupported);

    const struct {
        const char* name;
        qint64 offset;
        std::optional<qint64> length; // absent: to the end
        qsizetype expectedOffset;
        qsizetype expectedLength; // 0: nothing
    } cases[] = {
        {"first two bytes", 0, 2, 0, 2},
        {"last ten to the end", 999'990, std::nullopt, 999'990, 10},
        {"whole segment", 0, std::nullopt, 0, 1'000'000},
        {"length past the end is clipped", 999'999, 100, 999'999, 1},
        {"at the end", 1'000'000, std::nullopt, 0, 0},
        {"at the end with a length", 1'000'000, 5, 0, 0},
        {"past the end", 2'000'000, 5, 0, 0},
        {"zero length", 10, 0, 0, 0},
        {"negative length", 10, -1, 0, 0},
        {"negative offset", -1, 2, 0, 0},
        {"most negative offset", std::numeric_limits<qint64>::min(), std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArrayView bytes = loader.range(c.offset, c.length);
        EXPECT_EQ(bytes.size(), c.expectedLength);
        if (c.expectedLength > 0) {
            EXPECT_TRUE(bytes == QByteArrayView(data).sliced(c.expectedOffset, c.expectedLength));
        }
    }
}

TEST(SegmentLoader, UrlNamesTheSegment)
{
    EXPECT_EQ(SegmentLoader::url(0), QStringLiteral("tavrik-seg://segment/0.mov"));
    EXPECT_EQ(SegmentLoader::url(42), QStringLiteral("tavrik-seg://segment/42.mov"));
}

TEST(SegmentLoader, BytesThatAreNoMovieAreRefused)
{
    for (const QByteArray& data : {QByteArray(), patterned(4096)}) {
        SCOPED_TRACE(data.size());
        EXPECT_THROW(SegmentLoader(data).openFormat(1), std::runtime_error);
    }
}
