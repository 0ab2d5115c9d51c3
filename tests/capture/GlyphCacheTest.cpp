#include "capture/GlyphCache.h"
#include "capture/IncrementalReader.h"

#include "common/Clock.h"
#include "platform/ocr/TextRecognizerFake.h"
#include "platform/ocr/TextRecognizerTesseract.h"
#include "support/WindowPictures.h"

#include <QImage>
#include <QColor>
#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>
#include <cstring>
#include <random>

// Texts in failures as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tavrik {
namespace {

// A terminal of made-up glyphs, and a recogniser that reads them as a real
// one would (by their ink, in any colour, bold as plain, a reversed cell by
// its own background), telling each character's box. Cells are kCell wide
// and high, from kMargin; each glyph's ink lies in columns 1-6 (7 bold) and
// rows 3-11 of its cell (brackets' from row 1 to 12), and a wide glyph's over
// two cells.
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 14;
constexpr int kMargin = 2;
constexpr int kColumns = 40;
constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kWhite = 0xffe0e0e0;
constexpr char16_t kWide = u'字';

bool plainInk(char16_t c, int x, int y)
{
    // Brackets and strokes reach nearly the whole cell, as in real fonts.
    const bool tall = c == u'(' || c == u')' || c == u'/' || c == u'_';
    if (tall && x == 3 && (y == 1 || y == 12))
        return true;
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
            // Ink begins on a glyph's row 3, a bracket's row 1, or a reversed cell's top.
            std::optional<RecognizedLine> line;
            int rowTop = y;
            for (const int top : {y - 3, y - 1, y}) {
                rowTop = top;
                if (top >= region.top() && top + kCellHeight <= region.bottom() + 1 && (line = readRow(pixel, region, top)))
                    break;
            }
            if (line) {
                if (!line->text.isEmpty())
                    lines.push_back(std::move(*line));
                y = rowTop + kCellHeight;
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
            const bool tall = c == u'(' || c == u')' || c == u'/' || c == u'_';
            line.symbols.push_back(tall ? QRect(left + 1, top + 1, found->second, 12) : QRect(left + 1, top + 3, found->second, 9));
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
    EXPECT_EQ(grid->y, kMargin % kCellHeight);

    // A box the engine made taller than a row (a bracket run into the next
    // line's glyph) leaves the grid as it is.
    std::vector<RecognizedLine> tall = m_glyphs(view, picture.rect(), RecognitionLevel::fast);
    ASSERT_GE(tall.size(), 2u);
    tall[1].symbols.front().setHeight(kCellHeight + kCellHeight / 4);
    const std::optional<GlyphCache::Grid> despite = GlyphCache::gridOf(tall);
    ASSERT_TRUE(despite);
    EXPECT_EQ(*despite, *grid);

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

// The lines terminal-page.png shows, one a row from its top.
const char* const kTerminalPage[] = {
    "share and change all versions of a program--to make sure it remains free",
    "software for all its users.  We, the Free Software Foundation, use the",
    "GNU General Public License for most of our software; it applies also to",
    "any other work released this way by its authors.  You can apply it to",
    "your programs, too.",
    "",
    "  When we speak of free software, we are referring to freedom, not",
    "price.  Our General Public Licenses are designed to make sure that you",
    "have the freedom to distribute copies of free software (and charge for",
    "them if you wish), that you receive source code or can get it if you",
    "want it, that you can change the software or use pieces of it in new",
    "free programs, and that you know you can do these things.",
    "",
    "  To protect your rights, we need to prevent others from denying you",
    "these rights or asking you to surrender the rights.  Therefore, you have",
    "certain responsibilities if you distribute copies of the software, or if",
    "you modify it: responsibilities to respect the freedom of others.",
    "",
    "  For example, if you distribute copies of such a program, whether",
    "gratis or for a fee, you must pass on to the recipients the same",
    "freedoms that you received.  You must make sure that they, too, receive",
    "or can get the source code.  And you must show them these terms so they",
    "know their rights.",
    "",
    "  Developers that use the GNU GPL protect your rights with two steps:",
    "(1) assert copyright on the software, and (2) offer you this License",
    "giving you legal permission to copy, distribute and/or modify it.",
    "",
    "  For the developers' and authors' protection, the GPL clearly explains",
    "that there is no warranty for this free software.  For both users' and",
    "authors' sake, the GPL requires that modified versions be marked as",
    "changed, so that their problems will not be attribu",
};

// Words in a text, with how often each comes.
QMap<QString, int> wordsOf(const QString& text)
{
    QMap<QString, int> words;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        ++words[word];
    return words;
}

// Real terminal pictures through Tesseract, composed from the rows of a real
// xterm page: scrolled and paged, recoloured, a row in bold, a block cursor,
// a selection. Wherever the recogniser alone reads a word of the page right,
// the reading through the glyph cache reads it too.
TEST(GlyphCacheTesseractTest, ReadsTheWordsTheRecogniserReadsRightOverRealTerminalPictures)
{
    const auto engine = TextRecognizerTesseract::shared();
    if (!engine)
        GTEST_SKIP() << "Tesseract language data is missing (Debian packages tesseract-ocr-eng, tesseract-ocr-tur)";
    const std::vector<test::WindowPicture> pictures = test::windowPictures();
    const auto page = std::find_if(pictures.begin(), pictures.end(),
                                   [](const test::WindowPicture& p) { return p.name == QStringLiteral("terminal-page.png"); });
    ASSERT_NE(page, pictures.end());
    // DejaVu Sans Mono: cells of 9 x 19 from (2, 2) of the client area, black on white.
    constexpr int kCell = 9;
    constexpr int kRow = 19;
    constexpr int kTop = 2;
    constexpr int kRows = 12;
    const QImage client = page->image.copy(page->client).convertToFormat(QImage::Format_RGB32);
    const int pageRows = int(std::size(kTerminalPage));
    ASSERT_EQ((client.height() - 2 * kTop) / kRow, pageRows);

    // TAVRIK_TEST_SEED repeats a run.
    const std::uint32_t seed = qEnvironmentVariableIsSet("TAVRIK_TEST_SEED") ? qgetenv("TAVRIK_TEST_SEED").toUInt() : std::random_device()();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const auto below = [&](int n) { return int(random() % std::uint32_t(n)); };

    OCRTextReader ocr(engine);
    ManualClock clock;
    IncrementalReader reader(std::make_shared<OCRTextReader>(engine), clock);
    int first = 0;
    int judged = 0;
    int missed = 0;
    QString misses;
    std::int64_t recognisedPixels = 0;
    for (int step = 0; step < 8; ++step) {
        QString name;
        if (step > 0 && below(2) == 0) {
            first = std::min(first + 1 + below(3), pageRows - kRows);
            name = QStringLiteral("scrolled");
        } else if (step > 0) {
            first = below(pageRows - kRows + 1);
            name = QStringLiteral("paged");
        }
        QImage picture(client.width(), 2 * kTop + kRows * kRow, QImage::Format_RGB32);
        picture.fill(client.pixel(0, 0));
        for (int r = 0; r < kRows; ++r) {
            for (int y = 0; y < kRow; ++y)
                std::memcpy(picture.scanLine(kTop + r * kRow + y), client.constScanLine(kTop + (first + r) * kRow + y),
                            std::size_t(client.width()) * 4);
        }
        const auto cell = [&](int row, int column) { return QRect(kTop + column * kCell, kTop + row * kRow, kCell, kRow); };
        const auto invert = [&](const QRect& area) {
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x)
                    picture.setPixel(x, y, ~picture.pixel(x, y) | 0xff000000);
            }
        };
        if (below(3) == 0) {
            // Bold as xterm draws it without a bold font: struck twice, a pixel apart.
            const int row = below(kRows);
            name += QStringLiteral(" bold");
            for (int y = row * kRow + kTop; y < (row + 1) * kRow + kTop; ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
                for (int x = picture.width() - 1; x > 0; --x)
                    line[x] = qGray(line[x - 1]) < qGray(line[x]) ? line[x - 1] : line[x];
            }
        }
        if (below(2) == 0) {
            name += QStringLiteral(" selection");
            const int row = below(kRows);
            const int from = below(40);
            invert(cell(row, from).united(cell(row, from + 5 + below(30))));
        }
        if (below(2) == 0) {
            name += QStringLiteral(" cursor");
            invert(cell(below(kRows), below(60)));
        }
        if (below(3) == 0) {
            // Another palette: the background and the ink each another colour.
            name += QStringLiteral(" colour");
            const QColor background = QColor::fromHsv(below(360), 80 + below(100), 20 + below(40));
            const QColor ink = QColor::fromHsv(below(360), below(120), 200 + below(56));
            for (int y = 0; y < picture.height(); ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
                for (int x = 0; x < picture.width(); ++x) {
                    const double t = 1.0 - qGray(line[x]) / 255.0;
                    line[x] = qRgb(int(background.red() + t * (ink.red() - background.red())),
                                   int(background.green() + t * (ink.green() - background.green())),
                                   int(background.blue() + t * (ink.blue() - background.blue())));
                }
            }
        }
        SCOPED_TRACE(testing::Message() << "step " << step << ": rows from " << first << name.toStdString());
        QImage storage;
        const RecognitionImage view = OCRTextReader::view(picture, storage);
        const IncrementalReader::Reading reading = reader.readRegion({1, picture.rect()}, view);
        recognisedPixels += reading.recognisedPixels;
        const QMap<QString, int> glyphs = wordsOf(reading.text.text);
        const QString plainText = ocr.recognizeText(view, std::nullopt, false).text;
        const QMap<QString, int> plain = wordsOf(plainText);
        QString shown;
        for (int r = 0; r < kRows; ++r)
            shown += QString::fromUtf8(kTerminalPage[first + r]) + u'\n';
        const QMap<QString, int> source = wordsOf(shown);
        for (auto it = source.begin(); it != source.end(); ++it) {
            const int readRight = std::min(it.value(), plain.value(it.key()));
            judged += readRight;
            if (glyphs.value(it.key()) >= readRight)
                continue;
            missed += readRight - glyphs.value(it.key());
            misses += it.key() + QStringLiteral(" (step ") + QString::number(step) + QStringLiteral(")\nthrough the glyphs:\n")
                + reading.text.text + QStringLiteral("\nthe recogniser alone:\n") + plainText + u'\n';
        }
    }
    EXPECT_GT(judged, 8 * 60) << "the recogniser reads most words right";
    // The recogniser itself reads one glyph two ways now and then (an
    // apostrophe as ' or as a typographic one, by its neighbours), and the
    // cache gives the way it read most: a word in a few hundred may differ.
    EXPECT_LE(missed * 100, judged) << misses.toStdString();
    RecordProperty("judged", judged);
    RecordProperty("missed", missed);
    RecordProperty("recognisedPixels", std::to_string(recognisedPixels));
}

} // namespace
} // namespace tavrik
