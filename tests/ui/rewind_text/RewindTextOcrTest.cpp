#include "ui/rewind/text/RewindText.h"
#include "ui/rewind/text/RewindTextMode.h"

#include "platform/ocr/TextRecognizerTesseract.h"

#include <QDeadlineTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstdlib>

namespace tavrik {
namespace {

using namespace Qt::StringLiterals;

// A frame with two lines drawn at known places; the searched word's box is
// recorded in pixels.
struct DrawnFrame {
    QImage image;
    QRect word;
};

DrawnFrame drawFrame()
{
    DrawnFrame frame;
    frame.image = QImage(900, 240, QImage::Format_RGB32);
    frame.image.fill(Qt::white);
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(26);
    QPainter painter(&frame.image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font);
    painter.drawText(QPoint(40, 70), u"Quarterly revenue report"_s);
    const QString before = u"Lunch at the "_s;
    const QPoint baseline(60, 170);
    painter.drawText(baseline, before + u"Caf\u00e9 tomorrow"_s);
    const QRect word = metrics.tightBoundingRect(u"Caf\u00e9"_s);
    frame.word = word.translated(baseline + QPoint(metrics.horizontalAdvance(before), 0));
    return frame;
}

QRect toPixels(const QRectF& box, const QSize& size)
{
    return QRectF(box.x() * size.width(), box.y() * size.height(), box.width() * size.width(), box.height() * size.height())
        .toAlignedRect();
}

TEST(RewindTextOcrTest, TheSearchedWordsBoxCoversWhereItWasDrawn)
{
    if (!TextRecognizerTesseract::shared())
        GTEST_SKIP() << "Tesseract language data is missing (Debian packages tesseract-ocr-eng, tesseract-ocr-tur)";
    if (!QFontDatabase::families().contains(u"DejaVu Sans"_s))
        GTEST_SKIP() << "the DejaVu Sans font is not installed (Debian package fonts-dejavu-core)";
    const DrawnFrame frame = drawFrame();

    // Through the text state, as Rewind runs it: recognition on the pool,
    // the result back on the main thread.
    RewindTextMode::Services services;
    services.ocr = std::make_shared<const OCRTextReader>();
    RewindTextMode mode(services, [&] { return RewindTextMode::Shown{7, frame.image, false}; }, {});
    mode.updateMatchBoxes(u"CAFE"_s);
    const QDeadlineTimer deadline(60'000);
    while (mode.textLinesForEntry() != 7 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    ASSERT_EQ(mode.textLinesForEntry(), 7);

    ASSERT_EQ(mode.textLines().size(), 2u);
    EXPECT_EQ(mode.textLines()[0].text, u"Quarterly revenue report"_s);
    EXPECT_TRUE(mode.textLines()[1].text.startsWith(u"Lunch at the Caf"_s)) << mode.textLines()[1].text.toStdString();
    ASSERT_EQ(mode.matchBoxes().size(), 1);
    const QRect box = toPixels(mode.matchBoxes()[0], frame.image.size());
    EXPECT_TRUE(box.adjusted(-2, -2, 2, 2).contains(frame.word))
        << "box " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height() << " word " << frame.word.x() << ","
        << frame.word.y() << " " << frame.word.width() << "x" << frame.word.height();
    // The line's box, not the frame's: it starts near the drawn text.
    EXPECT_NEAR(box.left(), 60, 6);
    EXPECT_LT(box.height(), 60);

    // The characters of the word within the recognised line.
    const QString line = mode.textLines()[1].text;
    const auto ranges = rewind::matchRanges(line, rewind::matchTerms(u"cafe"_s));
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(line.mid(ranges[0].start, ranges[0].length).toLower().left(3), u"caf"_s);
}

} // namespace
} // namespace tavrik

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
