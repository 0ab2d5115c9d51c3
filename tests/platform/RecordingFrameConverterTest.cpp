// The NV12 conversion every recording source shares: colours through the
// BT.709 video-range matrix, the letterbox, and pixels read through a stride
// (an area cut from a larger picture) or in either byte order.
#include "platform/desktop/RecordingFrameConverter.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

struct Rgb {
    std::uint8_t red, green, blue;
};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};

std::vector<std::uint8_t> solid(QSize size, Rgb colour, PixelFormat format, int stride = 0)
{
    stride = stride ? stride : size.width() * 4;
    std::vector<std::uint8_t> pixels(std::size_t(stride) * size.height(), 0x55);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            std::uint8_t* p = pixels.data() + std::size_t(y) * stride + std::size_t(x) * 4;
            if (format == PixelFormat::bgra) {
                p[0] = colour.blue, p[1] = colour.green, p[2] = colour.red, p[3] = 255;
            } else {
                p[0] = 255, p[1] = colour.red, p[2] = colour.green, p[3] = colour.blue;
            }
        }
    }
    return pixels;
}

struct Sample {
    int y, u, v;
};

Sample sampleAt(const RecordingFrame& frame, QPoint p)
{
    const int w = frame.size.width();
    const std::uint8_t* uv = frame.nv12.data() + std::size_t(w) * frame.size.height() + std::size_t(p.y() / 2) * w + (p.x() & ~1);
    return {frame.nv12[std::size_t(p.y()) * w + p.x()], uv[0], uv[1]};
}

struct Case {
    const char* name;
    QSize picture;
    QSize output;
    Rgb colour;
    Sample inside; // Y, Cb, Cr of the colour, BT.709 video range
    QRect content; // where the picture lands in the output
};

TEST(RecordingFrameConverterTest, ColoursAndLetterbox)
{
    const Case cases[] = {
        {"white, same size", {64, 36}, {64, 36}, kWhite, {235, 128, 128}, {0, 0, 64, 36}},
        {"black, scaled down", {128, 72}, {64, 36}, kBlack, {16, 128, 128}, {0, 0, 64, 36}},
        {"red", {32, 32}, {32, 32}, kRed, {63, 102, 240}, {0, 0, 32, 32}},
        {"blue", {32, 32}, {32, 32}, kBlue, {32, 240, 118}, {0, 0, 32, 32}},
        {"narrower: bars left and right", {40, 40}, {80, 40}, kWhite, {235, 128, 128}, {20, 0, 40, 40}},
        {"wider: bars above and below", {80, 20}, {80, 40}, kWhite, {235, 128, 128}, {0, 10, 80, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> pixels = solid(c.picture, c.colour, PixelFormat::bgra);
        RecordingFrameConverter converter;
        const RecordingFramePtr frame =
            converter.convert({pixels.data(), c.picture.width() * 4, c.picture, PixelFormat::bgra}, c.output, {});
        ASSERT_EQ(frame->size, c.output);
        ASSERT_EQ(frame->nv12.size(), std::size_t(c.output.width() * c.output.height() * 3 / 2));
        const Sample in = sampleAt(*frame, c.content.center());
        EXPECT_NEAR(in.y, c.inside.y, 2);
        EXPECT_NEAR(in.u, c.inside.u, 2);
        EXPECT_NEAR(in.v, c.inside.v, 2);
        for (const QPoint corner : {QPoint(0, 0), QPoint(c.output.width() - 1, c.output.height() - 1)}) {
            if (c.content.contains(corner))
                continue;
            const Sample bar = sampleAt(*frame, corner);
            EXPECT_EQ(bar.y, 16) << "bars are video-range black";
            EXPECT_EQ(bar.u, 128);
            EXPECT_EQ(bar.v, 128);
        }
    }
}

TEST(RecordingFrameConverterTest, ByteOrderAndStrideDoNotChangeTheFrame)
{
    const QSize size(48, 30);
    const Rgb colour{30, 160, 90};
    const std::vector<std::uint8_t> bgra = solid(size, colour, PixelFormat::bgra);
    const std::vector<std::uint8_t> argb = solid(size, colour, PixelFormat::argb);
    const std::vector<std::uint8_t> wide = solid(size, colour, PixelFormat::bgra, 64 * 4); // padding read as junk if misused
    RecordingFrameConverter converter; // one converter: a change of format must make a new scaler
    const QSize out(64, 36);
    const RecordingFramePtr a = converter.convert({bgra.data(), size.width() * 4, size, PixelFormat::bgra}, out, {});
    const RecordingFramePtr b = converter.convert({argb.data(), size.width() * 4, size, PixelFormat::argb}, out, {});
    const RecordingFramePtr c = converter.convert({wide.data(), 64 * 4, size, PixelFormat::bgra}, out, {});
    EXPECT_EQ(a->nv12, b->nv12);
    EXPECT_EQ(a->nv12, c->nv12);
}

TEST(RecordingFrameConverterTest, RefusesWhatItCannotRead)
{
    const std::vector<std::uint8_t> pixels(16 * 16 * 4);
    RecordingFrameConverter converter;
    EXPECT_THROW(converter.convert({pixels.data(), 64, {16, 16}, PixelFormat::other}, {16, 16}, {}), ScreenCaptureError);
    EXPECT_THROW(converter.convert({pixels.data(), 64, {0, 16}, PixelFormat::bgra}, {16, 16}, {}), ScreenCaptureError);
}

} // namespace
} // namespace tavrik
