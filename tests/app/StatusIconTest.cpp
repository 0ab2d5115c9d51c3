// The tray icon's picture, drawn offscreen: the pixels that tell the states
// apart, the pip, the recolouring, and the canvas at several scales. With
// TAVRIK_WRITE_REFERENCE=1 it also writes each state, light and dark, to
// tests/ui/reference/status-icon/ for review.
#include "app/StatusIcon.h"

#include "capture/CaptureIntent.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>

namespace tavrik {
namespace {

using StatusIcon::State;

constexpr qreal kScale = 4;

QRgb pixelAt(const QImage& image, QPointF points)
{
    return image.pixel(int(points.x() * kScale), int(points.y() * kScale));
}

bool covered(const QImage& image, QPointF points)
{
    return qAlpha(pixelAt(image, points)) > 128;
}

// The topmost row, in points, with any drawing left of the pip.
qreal shapeTop(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < int(17 * kScale); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return y / kScale;
    return StatusIcon::kHeight;
}

TEST(StatusIconTest, StatesFollowTheCaptureIntent)
{
    struct Case {
        CaptureIntent intent;
        State state;
    };
    const Case cases[] = {
        {CaptureIntent::running(2), State::awake},
        {CaptureIntent::running(0.5), State::awake},
        {CaptureIntent::paused(PauseReason::excludedApp), State::private_},
        {CaptureIntent::paused(PauseReason::privateWindow), State::private_},
        {CaptureIntent::paused(PauseReason::secureField), State::private_},
        {CaptureIntent::paused(PauseReason::disabled), State::paused},
        {CaptureIntent::paused(PauseReason::snoozed), State::paused},
        {CaptureIntent::paused(PauseReason::asleep), State::paused},
        {CaptureIntent::paused(PauseReason::idle), State::paused},
        {CaptureIntent::paused(PauseReason::noPermission), State::paused},
        {CaptureIntent::paused(PauseReason::screenLocked), State::paused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intent.description().toStdString());
        EXPECT_EQ(StatusIcon::stateFor(c.intent), c.state);
    }
}

TEST(StatusIconTest, EachStateDrawsItsShapeAndPipInTheLabelColour)
{
    struct Case {
        const char* name;
        State state;
        bool pip;
        bool pupilCentred; // the open eye looks ahead
        bool pupilAside; // the open eye looks away
        qreal topMin, topMax; // the shape's top edge, points
    };
    const Case cases[] = {
        {"awake", State::awake, true, true, false, 3.5, 4.5},
        {"awake-no-pip", State::awake, false, true, false, 3.5, 4.5},
        {"private", State::private_, false, false, true, 3.5, 4.5},
        {"paused", State::paused, false, false, false, 6.5, 7.6},
    };
    const QString referenceDir = QString::fromUtf8(TAVRIK_SOURCE_DIR) + QStringLiteral("/tests/ui/reference/status-icon");
    const bool writeReference = qEnvironmentVariableIntValue("TAVRIK_WRITE_REFERENCE") == 1;
    if (writeReference)
        QDir().mkpath(referenceDir);

    for (bool dark : {false, true}) {
        const QColor label = StatusIcon::labelColor(dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            const QImage drawn = StatusIcon::render(c.state, c.pip, label, kScale);
            // Plain ARGB, so pixel() answers the colour, not premultiplied bytes.
            const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(image.size(), QSize(23 * kScale, 18 * kScale));

            EXPECT_EQ(covered(image, {9, 9}), c.pupilCentred);
            EXPECT_EQ(covered(image, {5.6, 9}), c.pupilAside);
            const qreal top = shapeTop(image);
            EXPECT_GE(top, c.topMin);
            EXPECT_LE(top, c.topMax);

            // Recoloured: every drawn pixel of the shape is the label colour,
            // never more opaque than it.
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < int(17 * kScale); ++x) {
                    const QColor pixel = QColor::fromRgba(image.pixel(x, y));
                    if (pixel.alpha() < 64 || (c.pip && y >= 11 * kScale))
                        continue;
                    ASSERT_LE(std::abs(pixel.red() - label.red()), 2) << x << "," << y;
                    ASSERT_LE(pixel.alpha(), label.alpha() + 1);
                }
            }

            // The pip: a yellow disc at the lower right with a label-coloured
            // rim that reaches the canvas's right edge; nothing there without it.
            const QRgb centre = pixelAt(image, {19.75, 14.25});
            const QRgb rim = pixelAt(image, {22.3, 14.25});
            if (c.pip) {
                EXPECT_EQ(QColor::fromRgba(centre), QColor::fromRgb(StatusIcon::kPipColor));
                EXPECT_GT(qAlpha(rim), 128);
                EXPECT_LE(std::abs(qRed(rim) - label.red()), 40);
            } else {
                EXPECT_EQ(qAlpha(centre), 0);
                EXPECT_EQ(qAlpha(rim), 0);
            }
            // Above the pip the strip right of the shape's square stays clear.
            EXPECT_EQ(qAlpha(pixelAt(image, {20, 5})), 0);

            if (writeReference && c.name != std::string("awake-no-pip")) {
                EXPECT_TRUE(drawn.save(referenceDir
                                       + QStringLiteral("/%1-%2.png")
                                             .arg(QString::fromUtf8(c.name), dark ? QStringLiteral("dark") : QStringLiteral("light"))));
            }
        }
    }
}

TEST(StatusIconTest, CanvasIsTwentyThreeByEighteenPointsAtAnyScale)
{
    for (qreal scale : {1.0, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        const QImage image = StatusIcon::render(State::awake, true, StatusIcon::labelColor(false), scale);
        EXPECT_EQ(image.size(), QSize(std::lround(23 * scale), std::lround(18 * scale)));
        EXPECT_EQ(image.devicePixelRatio(), scale);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }
}

} // namespace
} // namespace tavrik
