#include "capture/IncrementalReader.h"

#include "common/Clock.h"
#include "platform/ocr/TextRecognizerFake.h"
#include "platform/ocr/TextRecognizerTesseract.h"
#include "support/WindowPictures.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace tavrik {
namespace {

// A terminal drawn at kOrigin in a larger picture: text rows kPitch apart,
// each an ink pattern whose colour is the row's number (0: an empty row), on
// white.
constexpr QPoint kOrigin(40, 30);
constexpr int kPitch = 15;
constexpr int kInkHeight = 11;
constexpr int kWidth = 300;

QImage terminal(const std::vector<int>& rows)
{
    QImage image(420, 260, QImage::Format_RGB32);
    image.fill(Qt::lightGray);
    const int height = 4 + int(rows.size()) * kPitch;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(kOrigin.y() + y));
        for (int x = 0; x < kWidth; ++x)
            line[kOrigin.x() + x] = qRgb(255, 255, 255);
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int id = rows[k];
        if (id == 0)
            continue; // an empty row
        const int length = 60 + (id % 7) * 20;
        for (int y = 0; y < kInkHeight; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(kOrigin.y() + 4 + int(k) * kPitch + y));
            for (int x = 8; x < 8 + length; ++x) {
                if (((x + id) * (y + 3)) % 7 < 3)
                    line[kOrigin.x() + x] = qRgb(0, 0, id);
            }
        }
    }
    return image;
}

QRect terminalRect(std::size_t rows)
{
    return QRect(kOrigin, QSize(kWidth, 4 + int(rows) * kPitch));
}

// Reads what terminal() draws: each run of rows with ink in the region is a
// line named by its ink's colour, so the text follows the pixels as a real
// engine's does.
std::vector<RecognizedLine> readInk(const RecognitionImage& image, const QRect& region, RecognitionLevel)
{
    std::vector<RecognizedLine> lines;
    const auto pixel = [&](int x, int y) { return reinterpret_cast<const QRgb*>(image.data + std::size_t(y) * image.bytesPerRow)[x]; };
    const auto ink = [&](int y, int& left, int& right, int& id) {
        left = -1;
        for (int x = region.left(); x <= region.right(); ++x) {
            const QRgb p = pixel(x, y);
            if (qRed(p) == 0 && qGreen(p) == 0) {
                if (left < 0)
                    left = x;
                right = x;
                id = qBlue(p);
            }
        }
        return left >= 0;
    };
    for (int y = region.top(); y <= region.bottom();) {
        int left = 0, right = 0, id = 0;
        if (!ink(y, left, right, id)) {
            ++y;
            continue;
        }
        const int top = y;
        int l = 0, r = 0, i = 0;
        while (y <= region.bottom() && ink(y, l, r, i)) {
            left = std::min(left, l);
            right = std::max(right, r);
            ++y;
        }
        lines.push_back({QStringLiteral("line %1").arg(id), QRect(left, top, right - left + 1, y - top)});
    }
    return lines;
}

std::vector<int> numbered(int first, int last)
{
    std::vector<int> rows;
    for (int i = first; i <= last; ++i)
        rows.push_back(i);
    return rows;
}

class IncrementalReaderTest : public ::testing::Test {
protected:
    void SetUp() override { m_engine->setAnswer(readInk); }

    IncrementalReader::Reading read(const QImage& image, std::size_t rows = 12)
    {
        m_storage = image;
        return m_reader.readRegion({7, terminalRect(rows)}, OCRTextReader::view(image, m_storage));
    }
    QString whole(const QImage& image, std::size_t rows = 12)
    {
        QImage storage;
        const RecognitionImage view = OCRTextReader::view(image, storage);
        return OCRTextReader::compose(readInk(view, terminalRect(rows), RecognitionLevel::fast), image.width(), image.height()).text;
    }
    std::vector<QRect> regionsReadSince(std::size_t call)
    {
        std::vector<QRect> regions;
        const auto calls = m_engine->calls();
        for (std::size_t i = call; i < calls.size(); ++i)
            regions.push_back(calls[i].region);
        return regions;
    }

    ManualClock m_clock;
    std::shared_ptr<TextRecognizerFake> m_engine = std::make_shared<TextRecognizerFake>();
    IncrementalReader m_reader{std::make_shared<OCRTextReader>(m_engine), m_clock};
    QImage m_storage;
};

TEST_F(IncrementalReaderTest, ReadsOnlyTheRowsThatAreNewAndGivesTheWholeReadingsText)
{
    const std::vector<int> before = numbered(1, 12);
    const struct {
        const char* name;
        std::vector<int> after;
        std::vector<int> recognisedRows; // the text rows read again, by their number
    } table[] = {
        {"one line printed", numbered(2, 13), {13}},
        {"three lines printed", numbered(4, 15), {13, 14, 15}},
        {"a line changed in place", {1, 2, 3, 4, 5, 99, 7, 8, 9, 10, 11, 12}, {99}},
        {"scrolled and the prompt line changed", [] {
             auto rows = numbered(3, 14);
             rows[9] = 77;
             return rows;
         }(),
         {77, 13, 14}},
        {"scrolled above a prompt that stays", [] {
             auto rows = numbered(3, 14);
             rows.back() = 12;
             return rows;
         }(),
         {13}},
        {"a line gone blank", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}, {}},
        {"nothing changed", before, {}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        IncrementalReader reader(std::make_shared<OCRTextReader>(m_engine), m_clock);
        QImage storage = terminal(before);
        QImage first = terminal(before);
        reader.readRegion({7, terminalRect(12)}, OCRTextReader::view(first, storage));
        const std::size_t call = m_engine->calls().size();

        const QImage after = terminal(row.after);
        const IncrementalReader::Reading reading = reader.readRegion({7, terminalRect(12)}, OCRTextReader::view(after, storage));
        EXPECT_FALSE(reading.whole);
        EXPECT_EQ(reading.text.text, whole(after));
        std::vector<QString> reread;
        for (const QRect& region : regionsReadSince(call)) {
            EXPECT_EQ(region.left(), kOrigin.x());
            EXPECT_EQ(region.width(), kWidth);
            for (const RecognizedLine& line : readInk(OCRTextReader::view(after, storage), region, RecognitionLevel::fast)) {
                EXPECT_TRUE(region.contains(line.box.adjusted(0, -1, 0, 1))) << "a band cuts a line";
                reread.push_back(line.text);
            }
        }
        std::vector<QString> expected;
        for (const int id : row.recognisedRows)
            expected.push_back(QStringLiteral("line %1").arg(id));
        EXPECT_EQ(reread, expected);
        EXPECT_LT(reading.recognisedPixels, std::int64_t(kWidth) * 60);
    }
}

TEST_F(IncrementalReaderTest, ReadsWholeWhenTheMatchIsPoorAndEverySoOften)
{
    const auto wholeReadsOf = [&](const std::vector<QImage>& pictures) {
        std::vector<bool> whole;
        for (const QImage& picture : pictures)
            whole.push_back(read(picture).whole);
        return whole;
    };
    // Most rows changed: whole. A picture of another size is another region.
    EXPECT_EQ(wholeReadsOf({terminal(numbered(1, 12)), terminal(numbered(21, 32)), terminal(numbered(22, 33))}),
              (std::vector<bool>{true, true, false}));

    // Every kWholeReadEvery-th reading that recognised something, and after two minutes.
    int line = 34;
    int incremental = 0;
    while (!read(terminal(numbered(line - 11, line))).whole) {
        ++line;
        ++incremental;
    }
    EXPECT_EQ(incremental, IncrementalReader::kWholeReadEvery - 2);
    EXPECT_FALSE(read(terminal(numbered(line - 10, line + 1))).whole);
    m_clock.advance(IncrementalReader::kWholeReadAfter);
    EXPECT_TRUE(read(terminal(numbered(line - 10, line + 1))).whole) << "nothing new, but its two minutes are up";

    // A failed reading leaves nothing to build on.
    m_engine->setFails(true);
    EXPECT_THROW(read(terminal(numbered(line - 9, line + 2))), TextRecognitionError);
    m_engine->setFails(false);
    EXPECT_TRUE(read(terminal(numbered(line - 9, line + 2))).whole);
}

TEST_F(IncrementalReaderTest, KeepsAFewRegionsAndTellsThemApart)
{
    const QImage picture = terminal(numbered(1, 12));
    QImage storage;
    const RecognitionImage view = OCRTextReader::view(picture, storage);
    for (std::int64_t owner = 0; owner < 20; ++owner)
        m_reader.readRegion({owner, terminalRect(12)}, view);
    EXPECT_EQ(m_reader.regionCount(), IncrementalReader::kMaxRegions);
    EXPECT_FALSE(m_reader.readRegion({19, terminalRect(12)}, view).whole);
    EXPECT_TRUE(m_reader.readRegion({0, terminalRect(12)}, view).whole) << "the oldest went";
    EXPECT_TRUE(m_reader.readRegion({19, terminalRect(12).adjusted(0, 0, -2, 0)}, view).whole) << "another rectangle is another region";
}

// Real window pictures through Tesseract: a terminal scrolled by whole text
// rows, and one with a line changed, read incrementally give their whole
// readings, row for row.
TEST(IncrementalReaderTesseractTest, ScrolledAndChangedTerminalsReadAsTheirWholeReadings)
{
    const auto engine = TextRecognizerTesseract::shared();
    if (!engine)
        GTEST_SKIP() << "Tesseract language data is missing (Debian packages tesseract-ocr-eng, tesseract-ocr-tur)";
    const std::vector<test::WindowPicture> pictures = test::windowPictures();
    const auto page = std::find_if(pictures.begin(), pictures.end(),
                                   [](const test::WindowPicture& p) { return p.name == QStringLiteral("terminal-page.png"); });
    ASSERT_NE(page, pictures.end());
    // xterm's rows are 19 pixels apart; a window of 24 rows scrolls over the page.
    constexpr int kRow = 19;
    const QImage client = page->image.copy(page->client);
    const auto window = [&](int firstRow) { return client.copy(0, firstRow * kRow, client.width(), 24 * kRow + 4); };
    QImage changed = window(4);
    {
        // A line of the window replaced by another line of the page, as a prompt changes.
        QPainter painter(&changed);
        painter.drawImage(QPoint(0, 10 * kRow), client.copy(0, 27 * kRow, client.width(), kRow));
    }

    OCRTextReader ocr(engine);
    ManualClock clock;
    IncrementalReader reader(std::make_shared<OCRTextReader>(engine), clock);
    const std::vector<std::pair<const char*, QImage>> steps{
        {"first", window(0)}, {"one row scrolled", window(1)}, {"three rows scrolled", window(4)}, {"a row changed", changed}};
    for (const auto& [name, picture] : steps) {
        SCOPED_TRACE(name);
        QImage storage;
        const RecognitionImage view = OCRTextReader::view(picture, storage);
        const IncrementalReader::Reading reading = reader.readRegion({1, picture.rect()}, view);
        EXPECT_EQ(reading.whole, std::string(name) == "first");
        EXPECT_EQ(reading.text.text.split(u'\n'), ocr.recognizeText(view, std::nullopt, false).text.split(u'\n'));
        if (!reading.whole) {
            EXPECT_LT(reading.recognisedPixels, std::int64_t(picture.width()) * 5 * kRow);
        }
    }
}

} // namespace
} // namespace tavrik
