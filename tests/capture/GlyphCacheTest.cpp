#include "capture/GlyphCache.h"
#include "capture/IncrementalReader.h"

#include "common/Clock.h"
#include "platform/ocr/TextRecognizerFake.h"
#include "platform/ocr/TextRecognizerTesseract.h"
#include "support/WindowPictures.h"

#include <QImage>
#include <QMap>
#include <gtest/gtest.h>

#include <map>
#include <random>

namespace tavrik {
namespace {

// A terminal of made-up glyphs, and a recogniser that reads them as a real
// one would (by their ink, in any colour, bold as plain, a reversed cell by
// its own background), telling each character's box. Cells are kCell wide
// and high, from kMargin; each glyph's ink lies in columns 1-6 (7 bold) and
// rows 3-11 of its cell, and a wide glyph's over two cells.
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 14;
constexpr int kMargin = 2;
constexpr int kColumns = 40;
constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kWhite = 0xffe0e0e0;
constexpr char16_t kWide = u'字';

bool plainInk(char16_t c, int x, int y)
{
    if (c == u' ' || x < 1 || x > 6 || y < 3 || y > 11)
        return false;
    if (x == 1 && (y == 3 || y == 11)) // every glyph's ink starts on row 3
        return true;
    std::uint32_t v = std::uint32_t(c) * 0x9E3779B1u + std::uint32_t(x) * 0x85EBCA77u + std::uint32_t(y) * 0xC2B2AE3Du;
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    return (v & 7) < 3;
}

bool inkAt(char16_t c, bool bold, int x, int y)
{
    return plainInk(c, x, y) || (bold && plainInk(c, x - 1, y));
}

bool wideInkAt(int x, int y)
{
    return x >= 1 && x <= 14 && y >= 3 && y <= 11 && (x == 1 || y == 3 || y == 11 || (x + y) % 4 == 0);
}

// One row of the screen: its text, and for each column a style ('b' bold,
// 'r' reversed, 'w' the first half of a wide glyph, whose second column the
// text leaves as a space), its ink colour.
struct Row {
    QString text;
    QString style = {};
    QRgb ink = kWhite;
};

QImage drawScreen(const std::vector<Row>& rows, int columns = kColumns)
{
    QImage image(2 * kMargin + columns * kCellWidth, 2 * kMargin + int(rows.size()) * kCellHeight, QImage::Format_RGB32);
    image.fill(kBlack);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        for (int col = 0; col < int(row.text.size()); ++col) {
            const QChar style = col < row.style.size() ? row.style[col] : QChar(u' ');
            const bool reversed = style == u'r';
            const QRgb ink = reversed ? kBlack : row.ink;
            const int left = kMargin + col * kCellWidth;
            const int top = kMargin + int(r) * kCellHeight;
            const int width = style == u'w' ? 2 * kCellWidth : kCellWidth;
            for (int y = 0; y < kCellHeight; ++y) {
                for (int x = 0; x < width; ++x) {
                    const bool on = style == u'w' ? wideInkAt(x, y) : inkAt(row.text[col].unicode(), style == u'b', x, y);
                    if (on || reversed)
                        image.setPixel(left + x, top + y, on ? ink : row.ink);
                }
            }
            if (style == u'w')
                ++col;
        }
    }
    return image;
}

// Reads drawScreen()'s pictures, and stacks of their rows, as an engine
// would: rows found by their ink, cells from kMargin, each read by its
// pattern against its own background.
class GlyphReader {
public:
    static constexpr char16_t kAlphabet[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:;-_/()'\"*=";

    // The first `times` readings of `from` give `as`.
    void misread(char16_t from, char16_t as, int times) { m_misreads[from] = {as, times}; }

    std::vector<RecognizedLine> operator()(const RecognitionImage& image, const QRect& region, RecognitionLevel)
    {
        const auto pixel = [&](int x, int y) {
            QRgb value;
            std::memcpy(&value, image.data + std::size_t(y) * std::size_t(image.bytesPerRow) + std::size_t(x) * 4, 4);
            return value & 0xffffff;
        };
        const QRgb background = pixel(region.left(), region.top());
        std::vector<RecognizedLine> lines;
        for (int y = region.top(); y < region.bottom() + 1;) {
            bool ink = false;
            for (int x = region.left(); x <= region.right() && !ink; ++x)
                ink = pixel(x, y) != background;
            if (!ink) {
                ++y;
                continue;
            }
            // Ink begins on a glyph's row 3, or on a reversed cell's top.
            std::optional<RecognizedLine> line;
            for (const int top : {y - 3, y}) {
                if (top >= region.top() && top + kCellHeight <= region.bottom() + 1 && (line = readRow(pixel, region, top)))
                    break;
            }
            if (line) {
                if (!line->text.isEmpty())
                    lines.push_back(std::move(*line));
                y = line->box.top() - 3 + kCellHeight;
            } else {
                ++y;
            }
        }
        return lines;
    }

private:
    template <typename Pixel>
    std::optional<RecognizedLine> readRow(const Pixel& pixel, const QRect& region, int top)
    {
        RecognizedLine line;
        bool gap = false;
        bool any = false;
        for (int left = kMargin; left + kCellWidth <= region.right() + 1; left += kCellWidth) {
            const QRgb background = pixel(left, top);
            const auto on = [&](int x, int y) { return pixel(left + x, top + y) != background; };
            std::optional<std::pair<char16_t, int>> found; // character, ink width
            bool blank = true;
            for (int y = 0; y < kCellHeight && blank; ++y) {
                for (int x = 0; x < kCellWidth && blank; ++x)
                    blank = !on(x, y);
            }
            if (blank) {
                gap = !line.text.isEmpty();
                continue;
            }
            if (left + 2 * kCellWidth <= region.right() + 1) {
                bool wide = true;
                for (int y = 0; y < kCellHeight && wide; ++y) {
                    for (int x = 0; x < 2 * kCellWidth && wide; ++x)
                        wide = on(x, y) == wideInkAt(x, y);
                }
                if (wide)
                    found = {kWide, 14};
            }
            for (const char16_t c : std::u16string_view(kAlphabet)) {
                for (const bool bold : {false, true}) {
                    bool same = !found;
                    for (int y = 0; y < kCellHeight && same; ++y) {
                        for (int x = 0; x < kCellWidth && same; ++x)
                            same = on(x, y) == inkAt(c, bold, x, y);
                    }
                    if (same)
                        found = {c, bold ? 7 : 6};
                }
            }
            if (!found)
                return std::nullopt;
            any = true;
            char16_t c = found->first;
            if (auto it = m_misreads.find(c); it != m_misreads.end() && it->second.second > 0) {
                --it->second.second;
                c = it->second.first;
            }
            if (gap)
                line.text += u' ';
            gap = false;
            line.text += QChar(c);
            line.symbols.push_back(QRect(left + 1, top + 3, found->second, 9));
            line.box = line.box.isNull() ? line.symbols.back() : line.box.united(line.symbols.back());
            if (c == kWide)
                left += kCellWidth;
        }
        if (!any)
            return RecognizedLine{QString(), QRect(region.left(), top + 3, 1, 1)};
        return line;
    }

    std::map<char16_t, std::pair<char16_t, int>> m_misreads;
};

const std::vector<Row> kPage{
    {"int main(int argc, char** argv)"},
    {"    return run(argc, argv) == 0;"},
    {""},
    {"// the quick brown fox jumps over"},
    {"the lazy dog: PACK MY BOX 1234567"},
    {"five dozen liquor jugs. 890"},
};

class GlyphCacheTest : public ::testing::Test {
protected:
    GlyphCacheTest()
    {
        m_engine->setAnswer([this](const RecognitionImage& image, const QRect& region, RecognitionLevel level) {
            return m_glyphs(image, region, level);
        });
    }

    // A whole reading of the picture, whatever the reader planned.
    IncrementalReader::Reading readWhole(const QImage& picture, std::int64_t owner = 1)
    {
        QImage storage;
        const RecognitionImage view = OCRTextReader::view(picture, storage);
        IncrementalReader::Plan plan = m_reader.plan({owner, picture.rect()}, view);
        plan.whole = true;
        plan.bands = {{0, picture.height()}};
        plan.span = {0, picture.width()};
        plan.kept.clear();
        return m_reader.read(plan, view);
    }

    // What the recogniser alone reads there, words separated by single spaces.
    QString recognised(const QImage& picture)
    {
        GlyphReader fresh;
        QImage storage;
        const RecognitionImage view = OCRTextReader::view(picture, storage);
        return OCRTextReader::compose(fresh(view, picture.rect(), RecognitionLevel::fast), picture.width(), picture.height())
            .text.simplified();
    }

    std::size_t calls() const { return m_engine->calls().size(); }

    // The page read often enough that every glyph on it is confirmed.
    void learnPage()
    {
        const QImage page = drawScreen(kPage);
        for (int k = 0; k < 6; ++k)
            readWhole(page);
        const std::size_t before = calls();
        EXPECT_EQ(readWhole(page).text.text.simplified(), recognised(page));
        ASSERT_EQ(calls(), before);
    }

    GlyphReader m_glyphs;
    std::shared_ptr<TextRecognizerFake> m_engine = std::make_shared<TextRecognizerFake>();
    ManualClock m_clock;
    IncrementalReader m_reader{std::make_shared<OCRTextReader>(m_engine), m_clock};
};

TEST_F(GlyphCacheTest, TheFontHasOneGlyphForEachCharacter)
{
    for (const char16_t a : std::u16string_view(GlyphReader::kAlphabet)) {
        for (const char16_t b : std::u16string_view(GlyphReader::kAlphabet)) {
            if (a == b)
                continue;
            bool same = true;
            for (int y = 0; y < kCellHeight && same; ++y) {
                for (int x = 0; x < kCellWidth && same; ++x)
                    same = inkAt(a, false, x, y) == inkAt(b, false, x, y) && inkAt(a, true, x, y) == inkAt(b, true, x, y);
            }
            EXPECT_FALSE(same) << char(a) << " and " << char(b);
        }
    }
}

TEST_F(GlyphCacheTest, LearnsTheGridFromTheRecognisersBoxes)
{
    const QImage picture = drawScreen(kPage);
    QImage storage;
    const RecognitionImage view = OCRTextReader::view(picture, storage);
    const std::optional<GlyphCache::Grid> grid = GlyphCache::gridOf(m_glyphs(view, picture.rect(), RecognitionLevel::fast));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->width, kCellWidth);
    EXPECT_EQ(grid->height, kCellHeight);
    EXPECT_EQ(grid->x, kMargin % kCellWidth);
    // Between the ink of two rows: glyphs' rows 3-11 lie in one cell.
    EXPECT_GE(grid->y, kMargin);
    EXPECT_LE(grid->y, kMargin + 3);

    // Boxes of the wrong count tell nothing; one line tells no height.
    std::vector<RecognizedLine> lines = m_glyphs(view, picture.rect(), RecognitionLevel::fast);
    EXPECT_FALSE(GlyphCache::gridOf({lines.front()}));
    for (RecognizedLine& line : lines)
        line.symbols.pop_back();
    EXPECT_FALSE(GlyphCache::gridOf(lines));
}

// Rows whose glyphs are known are read without the recogniser, in any
// colour and in any order; what is read is what the recogniser reads.
TEST_F(GlyphCacheTest, ReadsKnownRowsByTheirGlyphsInAnyColour)
{
    const QImage first = drawScreen(kPage);
    const IncrementalReader::Reading learning = readWhole(first);
    EXPECT_EQ(learning.text.text.simplified(), recognised(first));
    EXPECT_EQ(learning.glyphRows, 0);
    ASSERT_EQ(calls(), 1u);
    learnPage();

    struct Case {
        const char* name;
        std::vector<Row> rows;
    };
    std::vector<Row> reordered{kPage[4], kPage[0], kPage[5], kPage[3]};
    std::vector<Row> coloured = kPage;
    const QRgb colours[] = {0xffff4040, 0xff40ff40, 0xff4080ff, 0xffffff00, 0xff808080, 0xffff00ff};
    for (std::size_t i = 0; i < coloured.size(); ++i)
        coloured[i].ink = colours[i];
    const std::vector<Case> cases{{"rows in another order", reordered}, {"in colours", coloured}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = drawScreen(c.rows);
        const std::size_t before = calls();
        const IncrementalReader::Reading reading = readWhole(picture);
        EXPECT_EQ(reading.text.text.simplified(), recognised(picture));
        EXPECT_EQ(calls(), before);
        EXPECT_EQ(reading.recognisedPixels, 0);
        EXPECT_EQ(reading.glyphRows, int(c.rows.size()) - (c.rows.size() == kPage.size() ? 1 : 0));
    }
}

// A row with a glyph never seen goes to the recogniser alone, stacked with
// padding; the rows around it are read by their glyphs.
TEST_F(GlyphCacheTest, SendsOnlyTheRowWithAnUnknownGlyphToTheRecogniser)
{
    learnPage();
    std::vector<Row> rows = kPage;
    rows[3].text += u" QZ";
    const QImage picture = drawScreen(rows);
    const std::size_t before = calls();
    const IncrementalReader::Reading reading = readWhole(picture);
    EXPECT_EQ(reading.text.text.simplified(), recognised(picture));
    ASSERT_EQ(calls(), before + 1);
    const TextRecognizerFake::Call call = m_engine->calls().back();
    EXPECT_EQ(call.height, kCellHeight + 2 * 6) << "one row and its padding";
    EXPECT_EQ(reading.recognisedPixels, std::int64_t(call.width) * call.height);
    EXPECT_EQ(reading.glyphRows, 4);
}

// A glyph read wrong once is read right once the recogniser has read it
// right more often, and then stays so without the recogniser.
TEST_F(GlyphCacheTest, VotesPutAGlyphMisreadOnceRight)
{
    m_glyphs.misread(u'0', u'O', 1);
    const QImage picture = drawScreen({{"value = 0;"}, {"done"}});
    EXPECT_EQ(readWhole(picture).text.text.simplified(), QStringLiteral("value = O; done"));
    for (int k = 0; k < 11; ++k)
        readWhole(picture);
    const std::size_t before = calls();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(readWhole(picture).text.text.simplified(), QStringLiteral("value = 0; done"));
    EXPECT_EQ(calls(), before) << "a confirmed glyph needs no more readings";
}

// Cells drawn another way than the glyphs learned are their own glyphs
// (bold, reversed as a selection shows them) or stay with the recogniser
// (a wide glyph over two cells, whose box fits no one cell).
TEST_F(GlyphCacheTest, BoldReversedAndWideCellsAreTheirOwnOrTheRecognisers)
{
    struct Case {
        const char* name;
        Row row;
        bool learned;
    };
    const std::vector<Case> cases{
        {"bold", {"the lazy dog", "    bbbb"}, true},
        {"selected", {"the lazy dog", "rrrrrrrr"}, true},
        {"wide", {"the 字  dog", "    w"}, false},
    };
    learnPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Row> rows = kPage;
        rows.push_back(c.row);
        const QImage picture = drawScreen(rows);
        const QString expected = recognised(picture);
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const std::size_t before = calls();
            const IncrementalReader::Reading reading = readWhole(picture);
            EXPECT_EQ(reading.text.text.simplified(), expected);
            if (k == 3) {
                EXPECT_EQ(calls() - before, c.learned ? 0u : 1u);
            }
        }
    }
}

// Text off any grid (proportional, its characters of several widths) is
// read by the recogniser, whole, every time.
TEST_F(GlyphCacheTest, TextOffTheGridStaysWithTheRecogniser)
{
    const QImage picture = drawScreen(kPage);
    m_engine->setAnswer([](const RecognitionImage&, const QRect& region, RecognitionLevel) {
        std::vector<RecognizedLine> lines;
        for (int row = 0; row < 4; ++row) {
            RecognizedLine line{QStringLiteral("proportional words here"), QRect(2, 4 + row * 14, 200, 10)};
            int x = 2;
            for (int k = 0; k < 21; ++k) {
                const int width = 5 + (k * 5) % 8;
                line.symbols.push_back(QRect(x, 4 + row * 14, width, 10));
                x += width + 1 + (k % 2);
            }
            lines.push_back(std::move(line));
        }
        return lines;
    });
    for (int k = 0; k < 3; ++k) {
        const IncrementalReader::Reading reading = readWhole(picture);
        EXPECT_EQ(reading.glyphRows, 0);
        EXPECT_EQ(reading.recognisedPixels, std::int64_t(picture.width()) * picture.height());
    }
    EXPECT_EQ(calls(), 3u);
}

// However many glyphs and windows, the cache keeps at most its bound.
TEST(GlyphCacheBoundTest, KeepsAtMostItsTablesAndEntries)
{
    const QImage page = drawScreen(kPage);
    QImage pageStorage;
    GlyphReader reader;
    const std::vector<RecognizedLine> lines = reader(OCRTextReader::view(page, pageStorage), page.rect(), RecognitionLevel::fast);
    // Noise: every cell another glyph that the recogniser reads as nothing.
    QImage noise(2 * kMargin + 120 * kCellWidth, 2 * kMargin + 80 * kCellHeight, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random() % 3 ? kBlack : kWhite);
    }
    QImage storage;
    const RecognitionImage view = OCRTextReader::view(noise, storage);
    GlyphCache cache;
    for (std::int64_t owner = 1; owner <= std::int64_t(GlyphCache::kMaxTables) + 2; ++owner) {
        ASSERT_TRUE(cache.learn(owner, lines));
        cache.teach(owner, view, noise.rect(), noise.rect(), {{0, noise.height()}}, {});
        const GlyphCache::Stats stats = cache.stats();
        EXPECT_LE(stats.tables, GlyphCache::kMaxTables);
        EXPECT_LE(stats.entries, stats.tables * GlyphCache::kMaxEntries);
    }
    EXPECT_EQ(cache.stats().tables, GlyphCache::kMaxTables);
    EXPECT_GT(cache.stats().entries, (GlyphCache::kMaxTables - 1) * GlyphCache::kMaxEntries / 2) << "noise was learned";
    EXPECT_LT(cache.stats().bytes, std::size_t(16) << 20);
    EXPECT_FALSE(cache.grid(1)) << "the oldest window's grid went too";
}

} // namespace
} // namespace tavrik
