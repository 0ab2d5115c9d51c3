#include "capture/IncrementalReader.h"

#include "common/Clock.h"
#include "platform/ocr/TextRecognizerFake.h"
#include "platform/ocr/TextRecognizerTesseract.h"
#include "support/WindowPictures.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <sstream>

namespace tavrik {
namespace {

// A window drawn at kOrigin in a larger picture: text rows kPitch apart, each
// an ink pattern whose colour is the row's number (0: an empty row), on
// white, with what windows draw beside their text: from the left a frame, a
// coloured side bar with text of its own that never changes, a scrollbar as
// xterm draws it (a white trough with a stippled thumb and a dark edge) and a
// grey line-number gutter whose numbers are ink too.
constexpr QPoint kOrigin(30, 20);
constexpr int kPitch = 15;
constexpr int kInkHeight = 11;
constexpr int kWidth = 350;
constexpr int kSideBarWidth = 72;
constexpr int kScrollbarWidth = 15;
constexpr int kGutterWidth = 34;

struct Window {
    std::vector<int> rows = {};
    bool border = false;
    bool sideBar = false;
    int thumbTop = -1; // region rows; -1: no scrollbar
    int thumbHeight = 0;
    int firstNumber = 0; // the gutter's number for the first row; 0: no gutter
    int height = 0; // of the region; 0: the rows and a blank margin below
};

Window plain(std::vector<int> rows)
{
    return Window{std::move(rows)};
}

int heightOf(const Window& window)
{
    return window.height > 0 ? window.height : 4 + int(window.rows.size()) * kPitch;
}

QRect regionOf(const Window& window)
{
    return QRect(kOrigin, QSize(kWidth, heightOf(window)));
}

void drawInk(QImage& image, int left, int top, int length, int id)
{
    for (int y = 0; y < kInkHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(top + y));
        for (int x = 0; x < length; ++x) {
            if (((x + 8 + id) * (y + 3)) % 7 < 3)
                line[left + x] = qRgb(0, 0, id);
        }
    }
}

QImage draw(const Window& window)
{
    QImage image(420, 260, QImage::Format_RGB32);
    image.fill(Qt::lightGray);
    const QRect region = regionOf(window);
    const auto fill = [&](int left, int width, QRgb colour) {
        for (int y = 0; y < region.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(region.top() + y));
            std::fill(line + region.left() + left, line + region.left() + left + width, colour);
        }
    };
    fill(0, kWidth, qRgb(255, 255, 255));
    int left = 0;
    if (window.border)
        left += 1;
    if (window.sideBar) {
        fill(left, kSideBarWidth, qRgb(70, 110, 160));
        for (int k = 0; 6 + k * 19 + kInkHeight <= region.height() - 2; ++k)
            drawInk(image, region.left() + left + 6, region.top() + 6 + k * 19, 30 + (k % 3) * 10, 150 + k);
        left += kSideBarWidth;
    }
    if (window.thumbTop >= 0) {
        fill(left + kScrollbarWidth - 1, 1, qRgb(90, 90, 90));
        for (int y = window.thumbTop; y < std::min(region.height(), window.thumbTop + window.thumbHeight); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(region.top() + y));
            for (int x = 0; x < kScrollbarWidth - 1; ++x)
                line[region.left() + left + x] = (x + y) % 2 ? qRgb(80, 80, 80) : qRgb(220, 220, 220);
        }
        left += kScrollbarWidth;
    }
    if (window.firstNumber > 0) {
        fill(left, kGutterWidth, qRgb(232, 232, 232));
        for (std::size_t k = 0; k < window.rows.size(); ++k)
            drawInk(image, region.left() + left + 6, region.top() + 4 + int(k) * kPitch, 18, 200 + (window.firstNumber + int(k)) % 50);
        left += kGutterWidth;
    }
    for (std::size_t k = 0; k < window.rows.size(); ++k) {
        if (const int id = window.rows[k])
            drawInk(image, region.left() + left + 8, region.top() + 4 + int(k) * kPitch, 60 + (id % 7) * 20, id);
    }
    if (window.border) {
        for (int y = 0; y < region.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(region.top() + y));
            line[region.left()] = line[region.right()] = qRgb(128, 128, 128);
            if (y == 0 || y == region.height() - 1)
                std::fill(line + region.left(), line + region.left() + kWidth, qRgb(128, 128, 128));
        }
    }
    return image;
}

// Reads what draw() draws as an engine lays out a page: blocks of columns
// apart from each other by a gap with no ink, and in each block every run of
// rows with ink is a line named by its ink's colour, so the text follows the
// pixels as a real engine's does. Its boxes reach `reach` rows above the ink,
// as Tesseract's often take in the line above's descenders. A line the
// region's lower edge cuts reads as cut, its box `cutShort` rows short of
// the edge, as an engine leaves out the stubs of cut letters.
std::vector<RecognizedLine> readInk(const RecognitionImage& image, const QRect& region, int reach = 0, int cutShort = 0)
{
    constexpr int kBlockGap = 6;
    const auto pixel = [&](int x, int y) { return reinterpret_cast<const QRgb*>(image.data + std::size_t(y) * image.bytesPerRow)[x]; };
    const auto isInk = [&](int x, int y) { return qRed(pixel(x, y)) == 0 && qGreen(pixel(x, y)) == 0; };
    std::vector<bool> inkColumn(std::size_t(region.width()));
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x)
            inkColumn[std::size_t(x - region.left())] = inkColumn[std::size_t(x - region.left())] || isInk(x, y);
    }
    std::vector<std::pair<int, int>> blocks; // columns, [first, last]
    for (int x = 0; x < region.width(); ++x) {
        if (!inkColumn[std::size_t(x)])
            continue;
        if (!blocks.empty() && x - blocks.back().second <= kBlockGap)
            blocks.back().second = x;
        else
            blocks.push_back({x, x});
    }
    std::vector<RecognizedLine> lines;
    for (const auto& [first, last] : blocks) {
        const auto ink = [&](int y, int& left, int& right, int& id) {
            left = -1;
            for (int x = region.left() + first; x <= region.left() + last; ++x) {
                if (isInk(x, y)) {
                    if (left < 0)
                        left = x;
                    right = x;
                    id = qBlue(pixel(x, y));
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
            const int boxTop = std::max(region.top(), top - reach);
            const bool cut = y > region.bottom() && y - top < kInkHeight;
            lines.push_back({(cut ? QStringLiteral("line %1 cut") : QStringLiteral("line %1")).arg(id),
                             QRect(left, boxTop, right - left + 1, std::max(1, y - boxTop - (cut ? cutShort : 0)))});
        }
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

std::string rowsOf(const Window& window)
{
    std::ostringstream out;
    for (const int id : window.rows)
        out << id << ' ';
    out << "(thumb " << window.thumbTop << '+' << window.thumbHeight << ", first number " << window.firstNumber << ')';
    return out.str();
}

class IncrementalReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_engine->setAnswer(
            [this](const RecognitionImage& image, const QRect& region, RecognitionLevel) { return readInk(image, region, m_reach, m_cutShort); });
    }

    IncrementalReader::Reading read(const Window& window) { return read(m_reader, window); }
    IncrementalReader::Reading read(IncrementalReader& reader, const Window& window)
    {
        const QImage picture = draw(window);
        return reader.readRegion({7, regionOf(window)}, OCRTextReader::view(picture, m_storage));
    }
    QString whole(const Window& window) const
    {
        const QImage picture = draw(window);
        QImage storage;
        const RecognitionImage view = OCRTextReader::view(picture, storage);
        return OCRTextReader::compose(readInk(view, regionOf(window), m_reach, m_cutShort), picture.width(), picture.height()).text;
    }
    std::vector<QRect> regionsReadSince(std::size_t call)
    {
        std::vector<QRect> regions;
        const auto calls = m_engine->calls();
        for (std::size_t i = call; i < calls.size(); ++i)
            regions.push_back(calls[i].region);
        return regions;
    }

    int m_reach = 0;
    int m_cutShort = 0;
    ManualClock m_clock;
    std::shared_ptr<TextRecognizerFake> m_engine = std::make_shared<TextRecognizerFake>();
    IncrementalReader m_reader{std::make_shared<OCRTextReader>(m_engine), m_clock};
    QImage m_storage;
};

TEST_F(IncrementalReaderTest, ReadsOnlyTheRowsThatAreNewAndGivesTheWholeReadingsText)
{
    const auto with = [](Window window, auto change) {
        change(window);
        return window;
    };
    const Window before = plain(numbered(1, 12));
    const Window scrollbar = with(before, [](Window& w) {
        w.thumbTop = 60;
        w.thumbHeight = 124;
    });
    const Window gutter = with(before, [](Window& w) { w.firstNumber = 1; });
    const Window everything = with(before, [](Window& w) {
        w.border = w.sideBar = true;
        w.thumbTop = 90;
        w.thumbHeight = 60;
        w.firstNumber = 1;
    });
    const auto printed = [&](const Window& window, int lines, auto change) {
        return with(window, [&](Window& w) {
            for (int& id : w.rows)
                id += lines;
            if (w.firstNumber > 0)
                w.firstNumber += lines;
            change(w);
        });
    };
    const auto nothingElse = [](Window&) {};
    // Rows A K M B C D E F G H P Q by their numbers, the last touching the
    // region's lower edge, scrolled by two so that P Q shows twice.
    const Window repeatedBefore{.rows = {1, 11, 13, 2, 3, 4, 5, 6, 7, 8, 16, 17}, .height = 4 + 11 * kPitch + kInkHeight};
    const struct {
        const char* name;
        Window before;
        Window after;
        std::vector<int> recognisedRows; // the lines read again, by their colour
    } table[] = {
        {"one line printed", before, printed(before, 1, nothingElse), {13}},
        {"three lines printed", before, printed(before, 3, nothingElse), {13, 14, 15}},
        {"a line changed in place", before, plain({1, 2, 3, 4, 5, 99, 7, 8, 9, 10, 11, 12}), {99}},
        {"scrolled and the prompt line changed",
         before,
         plain([] {
             auto rows = numbered(3, 14);
             rows[9] = 77;
             return rows;
         }()),
         {77, 13, 14}},
        {"scrolled above a prompt that stays",
         before,
         plain([] {
             auto rows = numbered(3, 14);
             rows.back() = 12;
             return rows;
         }()),
         {13}},
        {"a line gone blank", before, plain({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}), {}},
        {"nothing changed", before, before, {}},
        // Q touched the edge before, which may have cut it: read again where it moved to.
        {"repeated lines scrolled against the edge",
         repeatedBefore,
         with(repeatedBefore, [](Window& w) { w.rows = {13, 2, 3, 4, 5, 6, 7, 8, 16, 17, 16, 17}; }),
         {17}},
        {"a scrollbar whose thumb shrinks as a line is printed",
         scrollbar,
         printed(scrollbar, 1,
                 [](Window& w) {
                     w.thumbTop = 70;
                     w.thumbHeight = 114;
                 }),
         {13}},
        {"a scrollbar whose thumb moves down as two lines scroll in",
         scrollbar,
         printed(scrollbar, 2,
                 [](Window& w) {
                     w.thumbTop = 40;
                     w.thumbHeight = 40;
                 }),
         {13, 14}},
        {"a line-number gutter scrolled with its text", gutter, printed(gutter, 2, nothingElse), {13, 213, 14, 214}},
        {"a one-pixel border",
         with(before, [](Window& w) { w.border = true; }),
         printed(with(before, [](Window& w) { w.border = true; }), 1, nothingElse),
         {13}},
        {"a side bar with its own text beside a line changed",
         with(before, [](Window& w) { w.sideBar = true; }),
         with(before,
              [](Window& w) {
                  w.sideBar = true;
                  w.rows[4] = 98;
              }),
         {98}},
        {"a side bar, a scrollbar, a gutter and a border",
         everything,
         printed(everything, 1, [](Window& w) { w.thumbTop = 96; }),
         {13, 213}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        IncrementalReader reader(std::make_shared<OCRTextReader>(m_engine), m_clock);
        read(reader, row.before);
        const std::size_t call = m_engine->calls().size();

        const IncrementalReader::Reading reading = read(reader, row.after);
        EXPECT_FALSE(reading.whole);
        EXPECT_EQ(reading.text.text.toStdString(), whole(row.after).toStdString());
        const QImage after = draw(row.after);
        QImage storage;
        std::vector<std::string> reread;
        for (const QRect& region : regionsReadSince(call)) {
            EXPECT_TRUE(regionOf(row.after).contains(region));
            for (const RecognizedLine& line : readInk(OCRTextReader::view(after, storage), region)) {
                EXPECT_TRUE(region.contains(line.box.adjusted(0, -1, 0, 1).intersected(regionOf(row.after)))) << "a band cuts a line";
                reread.push_back(line.text.toStdString());
            }
        }
        std::vector<std::string> expected;
        for (const int id : row.recognisedRows)
            expected.push_back("line " + std::to_string(id));
        std::sort(reread.begin(), reread.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(reread, expected);
        EXPECT_LE(reading.recognisedPixels, std::int64_t(kWidth) * 20 * std::max<std::size_t>(1, row.recognisedRows.size()));
    }
}

// A window reaching past the screen's edge: its newest line shows cut there,
// misread. Scrolled into view it is read again, not kept as it was read; a
// border on the edge row, with a blank row between it and the line, cuts
// nothing.
TEST_F(IncrementalReaderTest, ReadsALineCutByThePicturesEdgeAgainWhereItShowsWhole)
{
    m_cutShort = 2;
    for (const bool border : {false, true}) {
        SCOPED_TRACE(border ? "a border" : "cut");
        // Twelve rows, the last showing 7 of its 11 rows of ink, or whole
        // above a border.
        const Window before{.rows = numbered(1, 12), .border = border, .height = 4 + 11 * kPitch + (border ? kInkHeight + 3 : 7)};
        Window after = before;
        for (int& id : after.rows)
            ++id;
        IncrementalReader reader(std::make_shared<OCRTextReader>(m_engine), m_clock);
        read(reader, before);
        EXPECT_EQ(whole(before).contains(QStringLiteral("line 12 cut")), !border);
        const IncrementalReader::Reading reading = read(reader, after);
        EXPECT_FALSE(reading.whole);
        EXPECT_EQ(reading.text.text.toStdString(), whole(after).toStdString());
        EXPECT_LE(reading.recognisedPixels, std::int64_t(kWidth) * 20 * (border ? 1 : 2)) << "the new line, and the cut one again";
    }
}

// Scrolls by any number of rows either way, prompts that stay, lines changed,
// blanked and repeated, beside everything windows draw around text and with
// boxes that overlap the line above: every incremental reading gives the whole
// reading's text, most readings are incremental, and their bands hold a few
// text rows on average.
TEST_F(IncrementalReaderTest, ReadsAsTheWholeReadingThroughRandomScrollsAndChanges)
{
    std::mt19937 random(20260611);
    const auto pick = [&](int below) { return int(random() % unsigned(below)); };
    const struct {
        const char* name;
        Window layout;
        int reach;
    } layouts[] = {
        {"plain", plain({}), 0},
        {"the last line against the edge", Window{.height = 4 + 11 * kPitch + kInkHeight}, 0},
        {"a scrollbar", Window{.thumbTop = 0}, 0},
        {"a gutter", Window{.firstNumber = 100}, 0},
        {"a border", Window{.border = true}, 0},
        {"a side bar", Window{.sideBar = true}, 0},
        {"all of them", Window{.border = true, .sideBar = true, .thumbTop = 0, .firstNumber = 100}, 0},
        {"boxes over the line above", Window{.thumbTop = 0, .firstNumber = 100}, kPitch - kInkHeight + 2},
    };
    constexpr int kSteps = 600;
    for (const auto& [name, layout, reach] : layouts) {
        SCOPED_TRACE(name);
        m_reach = reach;
        IncrementalReader reader(std::make_shared<OCRTextReader>(m_engine), m_clock);
        const auto line = [&](const std::vector<int>& rows) {
            const int kind = pick(10);
            if (kind < 2)
                return 0;
            if (kind < 4)
                return rows[std::size_t(pick(int(rows.size())))];
            return 1 + pick(40);
        };
        Window window = layout;
        window.rows.resize(12);
        for (int& id : window.rows)
            id = line({1, 2, 3});
        int history = 0;
        const auto placeThumb = [&](Window& w) {
            if (w.thumbTop < 0)
                return;
            const int height = heightOf(w);
            w.thumbHeight = std::max(6, height * 12 / (12 + history));
            w.thumbTop = height - w.thumbHeight;
        };
        placeThumb(window);
        int incremental = 0;
        int rowsRead = 0;
        for (int step = 0; step < kSteps; ++step) {
            Window next = window;
            std::vector<int>& rows = next.rows;
            const int kind = pick(10);
            if (kind < 4) { // printed, the prompt staying or not
                const int by = std::array{1, 1, 2, 3, 5, 11}[std::size_t(pick(6))];
                const bool prompt = pick(3) == 0;
                std::vector<int> printed(rows.begin() + by, rows.end() - (prompt ? 1 : 0));
                while (printed.size() < rows.size() - (prompt ? 1 : 0))
                    printed.push_back(line(rows));
                if (prompt)
                    printed.push_back(rows.back());
                rows = printed;
                history += by;
                next.firstNumber += next.firstNumber > 0 ? by : 0;
            } else if (kind < 5) { // scrolled back
                const int by = 1 + pick(3);
                rows.erase(rows.end() - by, rows.end());
                for (int k = 0; k < by; ++k)
                    rows.insert(rows.begin(), line(rows));
                next.firstNumber = next.firstNumber > 0 ? std::max(1, next.firstNumber - by) : 0;
            } else if (kind < 8) { // a line changed, blanked or repeated
                rows[std::size_t(pick(int(rows.size())))] = line(rows);
            } else if (kind < 9) { // two lines repeated elsewhere
                const int from = pick(11);
                const int to = pick(11);
                const std::vector<int> copy(rows.begin() + from, rows.begin() + from + 2);
                std::copy(copy.begin(), copy.end(), rows.begin() + to);
            }
            placeThumb(next);
            const std::size_t call = m_engine->calls().size();
            const IncrementalReader::Reading reading = read(reader, next);
            if (!reading.whole) {
                ++incremental;
                for (const QRect& band : regionsReadSince(call))
                    rowsRead += band.height();
            }
            if (reading.text.text != whole(next)) {
                ADD_FAILURE() << "step " << step << "\nbefore: " << rowsOf(window) << "\nafter:  " << rowsOf(next) << "\nread:\n"
                              << reading.text.text.toStdString() << "\nwhole:\n"
                              << whole(next).toStdString();
                break;
            }
            window = next;
        }
        EXPECT_GT(incremental, kSteps * 3 / 4);
        EXPECT_LT(rowsRead, incremental * 3 * kPitch);
    }
}

TEST_F(IncrementalReaderTest, ReadsWholeWhenTheMatchIsPoorAndEverySoOften)
{
    const auto wholeReadsOf = [&](const std::vector<Window>& windows) {
        std::vector<bool> whole;
        for (const Window& window : windows)
            whole.push_back(read(window).whole);
        return whole;
    };
    // Most rows changed: whole. A picture of another size is another region.
    EXPECT_EQ(wholeReadsOf({plain(numbered(1, 12)), plain(numbered(21, 32)), plain(numbered(22, 33))}),
              (std::vector<bool>{true, true, false}));

    // Every kWholeReadEvery-th reading that recognised something, and after two minutes.
    int line = 34;
    int incremental = 0;
    while (!read(plain(numbered(line - 11, line))).whole) {
        ++line;
        ++incremental;
    }
    EXPECT_EQ(incremental, IncrementalReader::kWholeReadEvery - 2);
    EXPECT_FALSE(read(plain(numbered(line - 10, line + 1))).whole);
    m_clock.advance(IncrementalReader::kWholeReadAfter);
    // Its two minutes are up, but a still window is not read whole: there is
    // nothing new that a whole reading could put right, and it would cost
    // as much as twenty-five new lines.
    const std::size_t calls = m_engine->calls().size();
    const IncrementalReader::Reading still = read(plain(numbered(line - 10, line + 1)));
    EXPECT_FALSE(still.whole);
    EXPECT_EQ(still.recognisedPixels, 0);
    EXPECT_EQ(m_engine->calls().size(), calls);
    EXPECT_TRUE(read(plain(numbered(line - 9, line + 2))).whole) << "its next change is read whole";

    // A failed reading leaves nothing to build on.
    m_engine->setFails(true);
    EXPECT_THROW(read(plain(numbered(line - 8, line + 3))), TextRecognitionError);
    m_engine->setFails(false);
    EXPECT_TRUE(read(plain(numbered(line - 8, line + 3))).whole);
}

TEST_F(IncrementalReaderTest, KeepsAFewRegionsAndTellsThemApart)
{
    const Window window = plain(numbered(1, 12));
    const QImage picture = draw(window);
    QImage storage;
    const RecognitionImage view = OCRTextReader::view(picture, storage);
    for (std::int64_t owner = 0; owner < 20; ++owner)
        m_reader.readRegion({owner, regionOf(window)}, view);
    EXPECT_EQ(m_reader.regionCount(), IncrementalReader::kMaxRegions);
    EXPECT_FALSE(m_reader.readRegion({19, regionOf(window)}, view).whole);
    EXPECT_TRUE(m_reader.readRegion({0, regionOf(window)}, view).whole) << "the oldest went";
    EXPECT_TRUE(m_reader.readRegion({19, regionOf(window).adjusted(0, 0, -2, 0)}, view).whole) << "another rectangle is another region";

    // One region per owner: a window resized twenty times pushes no other
    // window's memory out.
    for (int narrower = 3; narrower < 23; ++narrower)
        m_reader.readRegion({19, regionOf(window).adjusted(0, 0, -narrower, 0)}, view);
    EXPECT_EQ(m_reader.regionCount(), IncrementalReader::kMaxRegions);
    EXPECT_FALSE(m_reader.readRegion({13, regionOf(window)}, view).whole) << "another window's memory went";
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
