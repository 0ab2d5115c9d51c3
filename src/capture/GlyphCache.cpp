#include "capture/GlyphCache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <tuple>

namespace tavrik {

namespace {

constexpr std::uint64_t kMix1 = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kMix2 = 0xC2B2AE3D27D4EB4Full;
// Symbols needed to tell a grid; fewer tell nothing.
constexpr std::size_t kMinGridSymbols = 12;
// Share of symbols that must fit one to a cell for text to lie on a grid.
constexpr double kGridFit = 0.9;
// Pixels a glyph's ink may reach past its cell (overhangs, a box rounded
// from a reading at twice the size).
constexpr int kSlack = 1;
// What a cell under a word that does not fit the grid learns: nothing at
// all (0 is "nothing read here", a gap between words).
constexpr char16_t kUntaught = 0xFFFF;

std::uint64_t mix(std::uint64_t h, std::uint64_t word)
{
    h ^= word * kMix1;
    h = (h << 31) | (h >> 33);
    return h * kMix2;
}

int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int modulo(int a, int b)
{
    return a - floorDiv(a, b) * b;
}

// The picture's pixels as numbers whose bytes are colour channels (alpha
// left out) or one grey.
struct Pixels {
    const RecognitionImage& image;

    std::uint32_t at(int x, int y) const
    {
        const std::uint8_t* row = image.data + std::size_t(y) * std::size_t(image.bytesPerRow);
        if (image.bytesPerPixel == 1)
            return row[x];
        std::uint32_t pixel;
        std::memcpy(&pixel, row + std::size_t(x) * 4, 4);
        return pixel & (image.alphaFirst ? 0xFFFFFF00u : 0x00FFFFFFu);
    }
};

int channel(std::uint32_t pixel, int c)
{
    return int((pixel >> (8 * c)) & 0xFF);
}

int distance(std::uint32_t a, std::uint32_t b)
{
    int d = 0;
    for (int c = 0; c < 4; ++c)
        d += std::abs(channel(a, c) - channel(b, c));
    return d;
}

// The colour most of a rectangle shows (a majority vote).
std::uint32_t dominant(const Pixels& pixels, int left, int right, int top, int bottom)
{
    std::uint32_t colour = 0;
    int votes = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const std::uint32_t pixel = pixels.at(x, y);
            if (votes == 0)
                colour = pixel;
            votes += pixel == colour ? 1 : -1;
        }
    }
    return colour;
}

std::uint32_t farthest(const Pixels& pixels, std::uint32_t from, int left, int right, int top, int bottom)
{
    std::uint32_t colour = from;
    int most = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const std::uint32_t pixel = pixels.at(x, y);
            if (const int d = distance(pixel, from); d > most) {
                most = d;
                colour = pixel;
            }
        }
    }
    return colour;
}

struct Cell {
    int left = 0;
    int right = 0; // exclusive
    std::uint64_t key = 0; // 0: blank, all the row's background
};

struct CellRow {
    int top = 0;
    int bottom = 0; // exclusive
    std::vector<Cell> cells;
};

// The cell row of `grid` holding picture row `y`, cut to `bounds`, over
// `columns` (picture pixels, [left, right)), with each cell's key.
CellRow cellRow(const Pixels& pixels, const GlyphCache::Grid& grid, const QRect& bounds, int y, int left, int right)
{
    CellRow row;
    const int top = grid.y + floorDiv(y - grid.y, grid.height) * grid.height;
    row.top = std::max(top, bounds.top());
    row.bottom = std::min(top + grid.height, bounds.top() + bounds.height());
    left = std::max(left, bounds.left());
    right = std::min(right, bounds.left() + bounds.width());
    if (row.bottom <= row.top || right <= left)
        return row;
    const std::uint32_t background = dominant(pixels, left, right, row.top, row.bottom);
    for (int x = grid.x + floorDiv(left - grid.x, grid.width) * grid.width; x < right; x += grid.width) {
        Cell cell{std::max(x, left), std::min(x + grid.width, right), 0};
        const std::uint32_t ink = farthest(pixels, background, cell.left, cell.right, row.top, row.bottom);
        if (ink != background) {
            // Each pixel as its share of the way from the background to the
            // ink, in four levels: a glyph in any colour gives one key.
            int toInk[4];
            int length = 0;
            for (int c = 0; c < 4; ++c) {
                toInk[c] = channel(ink, c) - channel(background, c);
                length += toInk[c] * toInk[c];
            }
            std::uint64_t h = mix(std::uint64_t(cell.right - cell.left) << 32 | std::uint64_t(row.bottom - row.top), kMix2);
            std::uint64_t word = 0;
            int packed = 0;
            for (int py = row.top; py < row.bottom; ++py) {
                for (int px = cell.left; px < cell.right; ++px) {
                    const std::uint32_t pixel = pixels.at(px, py);
                    int dot = 0;
                    for (int c = 0; c < 4; ++c)
                        dot += (channel(pixel, c) - channel(background, c)) * toInk[c];
                    int level = std::clamp((6 * dot + length) / (2 * length), 0, 3);
                    // A neighbour's anti-aliasing reaches faintly into the
                    // edge columns: there only ink of half or more counts.
                    if (px == cell.left || px == cell.right - 1)
                        level = 2 * dot >= length ? 3 : 0;
                    word = word << 2 | std::uint64_t(level);
                    if (++packed == 32) {
                        h = mix(h, word);
                        word = 0;
                        packed = 0;
                    }
                }
            }
            h = mix(h, word ^ (std::uint64_t(packed) << 58));
            cell.key = (h ^ (h >> 29)) | 1;
        }
        row.cells.push_back(cell);
    }
    return row;
}

// The first row of each cell row whose middle lies in [top, bottom).
std::vector<int> cellRowsIn(const GlyphCache::Grid& grid, int top, int bottom)
{
    std::vector<int> rows;
    for (int y = grid.y + floorDiv(top - grid.y, grid.height) * grid.height; y < bottom; y += grid.height) {
        const int middle = y + grid.height / 2;
        if (middle >= top && middle < bottom)
            rows.push_back(y);
    }
    return rows;
}

int nonSpaces(const QString& text)
{
    return int(std::count_if(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); }));
}

bool hasSymbols(const RecognizedLine& line)
{
    return !line.symbols.empty() && int(line.symbols.size()) == nonSpaces(line.text);
}

// The horizontal extent a glyph's box is held to: its ink may reach a pixel
// past each side of its cell.
std::pair<int, int> heldColumns(const QRect& box)
{
    if (box.width() > 2 * kSlack + 1)
        return {box.left() + kSlack, box.right() - kSlack};
    return {box.left(), box.right()};
}

} // namespace

std::optional<GlyphCache::Grid> GlyphCache::gridOf(const std::vector<RecognizedLine>& lines)
{
    std::vector<const RecognizedLine*> usable;
    std::size_t symbols = 0;
    for (const RecognizedLine& line : lines) {
        if (hasSymbols(line)) {
            usable.push_back(&line);
            symbols += line.symbols.size();
        }
    }
    if (symbols < kMinGridSymbols)
        return std::nullopt;

    // Across: neighbours within a word stand one cell apart, centre to centre.
    std::vector<int> steps; // twice the distance
    int tallest = 0;
    for (const RecognizedLine* line : usable) {
        std::size_t k = 0;
        bool spaceBefore = false;
        for (const QChar c : line->text) {
            if (c.isSpace()) {
                spaceBefore = true;
                continue;
            }
            const QRect& box = line->symbols[k];
            tallest = std::max(tallest, box.height());
            if (k > 0 && !spaceBefore) {
                const QRect& before = line->symbols[k - 1];
                steps.push_back(box.left() + box.right() - before.left() - before.right());
            }
            spaceBefore = false;
            ++k;
        }
    }
    if (steps.size() < kMinGridSymbols / 2)
        return std::nullopt;
    std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2), steps.end());
    const int typical = (steps[steps.size() / 2] + 1) / 2;
    // The engine's boxes for some characters are wrong (one over three cells,
    // a sliver above the line): the grid is told by those of a glyph's size.
    std::vector<int> heights;
    for (const RecognizedLine* line : usable) {
        for (const QRect& box : line->symbols)
            heights.push_back(box.height());
    }
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
    const int usualHeight = heights[heights.size() / 2];
    const auto glyphLike = [&](const QRect& box) { return box.width() <= typical + 2 && box.height() <= 2 * usualHeight; };
    std::size_t glyphs = 0;
    tallest = 0;
    for (const RecognizedLine* line : usable) {
        for (const QRect& box : line->symbols) {
            if (glyphLike(box)) {
                ++glyphs;
                tallest = std::max(tallest, box.height());
            }
        }
    }
    if (glyphs < kMinGridSymbols || 4 * glyphs < 3 * symbols)
        return std::nullopt;
    Grid best;
    std::size_t bestFit = 0;
    // The middle of the longest run of phases that fit the most boxes, so
    // that the cells' edges fall midway between glyphs.
    const auto middleOfBest = [](const std::vector<std::size_t>& fit) {
        const int width = int(fit.size());
        const std::size_t most = *std::max_element(fit.begin(), fit.end());
        int runStart = 0;
        int runLength = 0;
        for (int start = 0; start < width; ++start) {
            if (fit[std::size_t(start)] != most || fit[std::size_t(modulo(start - 1, width))] == most)
                continue;
            int length = 0;
            while (length < width && fit[std::size_t(modulo(start + length, width))] == most)
                ++length;
            if (length > runLength) {
                runLength = length;
                runStart = start;
            }
        }
        if (runLength == 0) // every phase fits
            runLength = width;
        return std::pair{most, modulo(runStart + runLength / 2, width)};
    };
    for (int width = std::max(3, typical - 1); width <= typical + 1; ++width) {
        // Boxes as they are, and held to their cells with a pixel to spare.
        std::vector<std::size_t> exact(static_cast<std::size_t>(width), 0);
        std::vector<std::size_t> held(static_cast<std::size_t>(width), 0);
        for (int x = 0; x < width; ++x) {
            for (const RecognizedLine* line : usable) {
                for (const QRect& box : line->symbols) {
                    if (!glyphLike(box))
                        continue;
                    const auto [left, right] = heldColumns(box);
                    held[std::size_t(x)] += floorDiv(left - x, width) == floorDiv(right - x, width);
                    exact[std::size_t(x)] += floorDiv(box.left() - x, width) == floorDiv(box.right() - x, width);
                }
            }
        }
        const auto [most, phase] = middleOfBest(held);
        if (most <= bestFit)
            continue;
        bestFit = most;
        best.width = width;
        best.x = phase;
        // Where the glyphs as drawn fit too, their widest ones pin the
        // cells' real edges, which a reversed or selected cell shows.
        if (const auto [exactMost, exactPhase] = middleOfBest(exact); double(exactMost) >= kGridFit * double(glyphs))
            best.x = exactPhase;
    }
    if (double(bestFit) < kGridFit * double(glyphs))
        return std::nullopt;
    // Where the engine tells words, each must span as many cells as it has
    // characters: proportional text, whose narrow letters fit any grid one
    // by one, does not.
    std::size_t words = 0;
    std::size_t spanning = 0;
    for (const RecognizedLine* line : usable) {
        const QStringList tokens = line->text.split(u' ', Qt::SkipEmptyParts);
        if (line->words.size() != std::size_t(tokens.size()))
            continue;
        for (std::size_t i = 0; i < line->words.size(); ++i) {
            // Short words fit a grid by chance.
            if (tokens[qsizetype(i)].size() < 4)
                continue;
            const auto [left, right] = heldColumns(line->words[i]);
            ++words;
            spanning += floorDiv(right - best.x, best.width) - floorDiv(left - best.x, best.width) + 1 == tokens[qsizetype(i)].size();
        }
    }
    // Some words lose a character to the engine (an underscore); most do not.
    if (words > 0 && 4 * spanning < 3 * words)
        return std::nullopt;

    // Down: lines stand whole rows apart, baseline to baseline; the baseline
    // is where most of a line's glyphs end.
    std::vector<int> baselines;
    for (const RecognizedLine* line : usable) {
        // A line of a character or two ("}") tells no baseline.
        std::map<int, int> bottoms;
        for (const QRect& box : line->symbols) {
            if (glyphLike(box))
                ++bottoms[box.bottom()];
        }
        if (std::accumulate(bottoms.begin(), bottoms.end(), 0, [](int n, const auto& b) { return n + b.second; }) < 3)
            continue;
        const int baseline = std::max_element(bottoms.begin(), bottoms.end(), [](const auto& a, const auto& b) {
                                 return a.second < b.second;
                             })->first;
        baselines.push_back(baseline);
    }
    std::sort(baselines.begin(), baselines.end());
    std::vector<int> apart;
    for (std::size_t i = 1; i < baselines.size(); ++i) {
        if (baselines[i] - baselines[i - 1] > kSlack)
            apart.push_back(baselines[i] - baselines[i - 1]);
    }
    if (apart.empty())
        return std::nullopt;
    // The height that most distances between neighbouring baselines are
    // exact multiples of (the largest on a tie), of which nearly every one
    // is a multiple give or take a pixel (a baseline misjudged spoils two).
    int height = 0;
    std::ptrdiff_t mostExact = 0;
    std::vector<int> sortedApart = apart;
    std::sort(sortedApart.begin(), sortedApart.end());
    const int usualApart = sortedApart[sortedApart.size() / 2];
    // A box the engine made taller than a row (a bracket run together with
    // its neighbour's descender) must not rule out the row's own height.
    const int lowest = std::max(4, std::min(tallest, usualApart - kSlack));
    for (int h = std::min(usualApart + kSlack, 3 * tallest); h >= lowest; --h) {
        const auto offBy = [h](int d) {
            const int off = modulo(d, h);
            return std::min(off, h - off);
        };
        const auto nearly = std::count_if(apart.begin(), apart.end(), [&](int d) { return offBy(d) <= kSlack; });
        const auto exact = std::count_if(apart.begin(), apart.end(), [&](int d) { return offBy(d) == 0; });
        if (double(nearly) >= kGridFit * double(apart.size()) && exact > mostExact) {
            mostExact = exact;
            height = h;
        }
    }
    if (height == 0)
        return std::nullopt;
    // The rows' edges where the most boxes (the words', surer than the
    // characters') lie whole inside one row, midway in the run of such
    // phases: between one line's descenders and the next one's ascenders.
    std::vector<std::size_t> inside(static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        for (const RecognizedLine* line : usable) {
            const auto count = [&](const QRect& box) {
                inside[std::size_t(y)] += floorDiv(box.top() - y, height) == floorDiv(box.bottom() - y, height);
            };
            if (!line->words.empty()) {
                std::for_each(line->words.begin(), line->words.end(), count);
                continue;
            }
            for (const QRect& box : line->symbols) {
                if (glyphLike(box))
                    count(box);
            }
        }
    }
    const int top = middleOfBest(inside).second;
    best.height = height;
    best.y = top;
    return best;
}

std::optional<GlyphCache::Grid> GlyphCache::grid(std::int64_t owner) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& [who, grid] : m_grids) {
        if (who == owner)
            return grid;
    }
    return std::nullopt;
}

bool GlyphCache::learn(std::int64_t owner, const std::vector<RecognizedLine>& lines)
{
    const std::optional<Grid> found = gridOf(lines);
    std::lock_guard lock(m_mutex);
    m_grids.remove_if([owner](const auto& g) { return g.first == owner; });
    if (!found)
        return false;
    m_grids.emplace_front(owner, *found);
    if (m_grids.size() > kMaxTables)
        m_grids.pop_back();
    return true;
}

void GlyphCache::forgetGrid(std::int64_t owner)
{
    std::lock_guard lock(m_mutex);
    m_grids.remove_if([owner](const auto& g) { return g.first == owner; });
}

GlyphCache::Table& GlyphCache::tableFor(std::int64_t owner, const Grid& grid)
{
    for (auto it = m_tables.begin(); it != m_tables.end(); ++it) {
        if (it->owner == owner && it->width == grid.width && it->height == grid.height) {
            m_tables.splice(m_tables.begin(), m_tables, it);
            return m_tables.front();
        }
    }
    m_tables.emplace_front();
    m_tables.front().owner = owner;
    m_tables.front().width = grid.width;
    m_tables.front().height = grid.height;
    if (m_tables.size() > kMaxTables)
        m_tables.pop_back();
    return m_tables.front();
}

void GlyphCache::bound(Table& table)
{
    if (table.entries.size() <= kMaxEntries)
        return;
    // Drop the least recently used quarter at once, so that bounding is not
    // paid on every new entry.
    std::vector<std::uint32_t> used;
    used.reserve(table.entries.size());
    for (const auto& [key, entry] : table.entries)
        used.push_back(entry.used);
    const std::size_t drop = table.entries.size() - kMaxEntries * 3 / 4;
    std::nth_element(used.begin(), used.begin() + std::ptrdiff_t(drop - 1), used.end());
    const std::uint32_t oldest = used[drop - 1];
    std::size_t dropped = 0;
    for (auto it = table.entries.begin(); it != table.entries.end();) {
        if (it->second.used <= oldest && dropped < drop) {
            it = table.entries.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
}

namespace {

// The character most often read, the first read on a tie; whether the
// votes are enough to trust it without reading again.
std::tuple<char16_t, bool, int> winner(const std::vector<std::pair<char16_t, std::uint16_t>>& votes)
{
    std::size_t best = 0;
    int total = 0;
    for (std::size_t i = 0; i < votes.size(); ++i) {
        total += votes[i].second;
        if (votes[i].second > votes[best].second)
            best = i;
    }
    const int most = votes[best].second;
    const int others = total - most;
    return {votes[best].first, most >= 2 && most >= 2 * others + 1, total};
}

} // namespace

GlyphCache::Lookup GlyphCache::lookup(std::int64_t owner, const RecognitionImage& image, const QRect& bounds, const QRect& area)
{
    Lookup result;
    const std::optional<Grid> known = grid(owner);
    if (!known || area.isEmpty())
        return result;
    const Grid grid = *known;
    const Pixels pixels{image};
    std::vector<CellRow> rows;
    for (const int y : cellRowsIn(grid, area.top(), area.top() + area.height()))
        rows.push_back(cellRow(pixels, grid, bounds, y, area.left(), area.left() + area.width()));

    std::lock_guard lock(m_mutex);
    Table& table = tableFor(owner, grid);
    ++table.clock;
    int confirming = 0;
    for (const CellRow& row : rows) {
        if (row.cells.empty())
            continue;
        bool known = true;
        bool unsure = false;
        bool ink = false;
        std::vector<char16_t> text(row.cells.size());
        std::vector<Entry*> used;
        for (std::size_t i = 0; i < row.cells.size() && known; ++i) {
            if (row.cells[i].key == 0)
                continue;
            ink = true;
            const auto it = table.entries.find(row.cells[i].key);
            if (it == table.entries.end()) {
                known = false;
                break;
            }
            const auto [character, sure, total] = winner(it->second.votes);
            text[i] = character;
            // Split or few votes: read again once lookups have caught up
            // with the votes, so an entry is confirmed ever more rarely.
            unsure = unsure || (!sure && it->second.lookupsSinceVote >= std::uint32_t(total));
            used.push_back(&it->second);
        }
        if (!ink)
            continue;
        if (known && unsure && confirming < kConfirmRowsPerLookup) {
            ++confirming;
            known = false;
        }
        if (!known) {
            if (!result.unknown.empty() && result.unknown.back().second == row.top)
                result.unknown.back().second = row.bottom;
            else
                result.unknown.emplace_back(row.top, row.bottom);
            continue;
        }
        for (Entry* entry : used) {
            entry->used = table.clock;
            ++entry->lookupsSinceVote;
        }
        ++result.knownRows;
        // Runs of characters, one space for each gap of cells without one,
        // as the recogniser separates words.
        RecognizedLine line;
        int left = -1;
        int right = -1;
        bool gap = false;
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            if (text[i] == 0) {
                gap = !line.text.isEmpty();
                continue;
            }
            if (gap)
                line.text += u' ';
            gap = false;
            line.text += QChar(text[i]);
            line.symbols.push_back(QRect(row.cells[i].left, row.top, row.cells[i].right - row.cells[i].left, row.bottom - row.top));
            if (left < 0)
                left = row.cells[i].left;
            right = row.cells[i].right;
        }
        if (line.text.isEmpty())
            continue;
        line.box = QRect(left, row.top, right - left, row.bottom - row.top);
        result.lines.push_back(std::move(line));
    }
    return result;
}

GlyphCache::Lesson GlyphCache::teach(std::int64_t owner, const RecognitionImage& image, const QRect& bounds, const QRect& area,
                                     const std::vector<std::pair<int, int>>& rows, const std::vector<RecognizedLine>& lines)
{
    Lesson lesson;
    const std::optional<Grid> known = grid(owner);
    if (!known || area.isEmpty())
        return lesson;
    const Grid grid = *known;
    const Pixels pixels{image};
    std::vector<CellRow> cellRows;
    for (const auto& [top, bottom] : rows) {
        for (const int y : cellRowsIn(grid, top, bottom))
            cellRows.push_back(cellRow(pixels, grid, bounds, y, area.left(), area.left() + area.width()));
    }
    const auto rowOf = [&](int y) -> CellRow* {
        for (CellRow& row : cellRows) {
            if (y >= row.top && y < row.bottom)
                return &row;
        }
        return nullptr;
    };
    const auto cellOf = [&](CellRow& row, int x) -> int {
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            if (x >= row.cells[i].left && x < row.cells[i].right)
                return int(i);
        }
        return -1;
    };

    std::lock_guard lock(m_mutex);
    Table& table = tableFor(owner, grid);
    ++table.clock;

    // What each cell learns.
    std::vector<std::vector<char16_t>> votes(cellRows.size());
    std::vector<bool> refusedRow(cellRows.size());
    for (std::size_t r = 0; r < cellRows.size(); ++r)
        votes[r].assign(cellRows[r].cells.size(), 0);
    const auto middle = [](const QRect& box) { return box.top() + box.height() / 2; };
    for (const RecognizedLine& line : lines) {
        // The row most of its words stand in: one tall box (a scrollbar
        // read as "|") can move the line's own middle into the next row.
        std::vector<int> middles;
        for (const QRect& word : line.words)
            middles.push_back(middle(word));
        std::nth_element(middles.begin(), middles.begin() + std::ptrdiff_t(middles.size() / 2), middles.end());
        CellRow* row = rowOf(middles.empty() ? middle(line.box) : middles[middles.size() / 2]);
        if (!row)
            continue;
        const std::size_t r = std::size_t(row - cellRows.data());
        // Cells of this line and what they read, if it fits: by its words'
        // boxes where the engine tells them (a monospaced word fills one
        // cell a character, and its box is surer than its characters'),
        // else by its characters' boxes.
        std::vector<std::pair<int, char16_t>> read;
        const auto within = [&](const QRect& box) { return box.top() >= row->top - kSlack && box.bottom() < row->bottom + kSlack; };
        const QStringList tokens = line.text.split(u' ', Qt::SkipEmptyParts);
        bool fits = true;
        int lastCell = -1;
        if (!line.words.empty() && line.words.size() == std::size_t(tokens.size())) {
            // A word that does not fit (the engine dropped an underscore,
            // read a scrollbar as "|") leaves its own cells untaught.
            int refusedWords = 0;
            // Each word's characters' boxes, where the engine gave one a character.
            const bool symbolsKnown = hasSymbols(line);
            std::size_t symbolAt = 0;
            for (std::size_t i = 0; i < line.words.size(); ++i) {
                const QString& token = tokens[qsizetype(i)];
                const auto [left, right] = heldColumns(line.words[i]);
                const int first = cellOf(*row, left);
                const int last = cellOf(*row, right);
                // A space between words is at least one cell.
                const bool placed = first >= 0 && last >= first && first > lastCell + (lastCell < 0 ? 0 : 1) && within(line.words[i]);
                bool wordFits = placed && last - first + 1 == token.size();
                for (int j = 0; wordFits && j < token.size(); ++j)
                    wordFits = row->cells[std::size_t(first + j)].key != 0 && token[j].unicode() != kUntaught;
                // A box grown by a cursor or a selection beside the word
                // would put every character a cell off: most of the
                // characters' own boxes must stand in the cells they get.
                if (wordFits && symbolsKnown) {
                    int agree = 0;
                    int disagree = 0;
                    for (int j = 0; j < token.size(); ++j) {
                        const QRect& box = line.symbols[symbolAt + std::size_t(j)];
                        const int centre = box.left() + box.width() / 2;
                        const Cell& cell = row->cells[std::size_t(first + j)];
                        if (centre >= cell.left && centre < cell.right)
                            ++agree;
                        else if (box.width() <= cell.right - cell.left + 2)
                            ++disagree;
                    }
                    wordFits = agree > 2 * disagree;
                }
                symbolAt += std::size_t(token.size());
                if (wordFits) {
                    for (int j = 0; j < token.size(); ++j)
                        read.emplace_back(first + j, token[j].unicode());
                } else {
                    ++refusedWords;
                    const int from = std::max(0, cellOf(*row, line.words[i].left()));
                    int to = cellOf(*row, line.words[i].right());
                    if (to < 0)
                        to = int(row->cells.size()) - 1;
                    for (int cell = from; cell <= to; ++cell)
                        read.emplace_back(cell, kUntaught);
                }
                lastCell = std::max(lastCell, last);
            }
            fits = 2 * refusedWords <= int(line.words.size());
            if (!fits) {
                // Most of it off the grid: the line tells nothing of its row.
                ++lesson.refused;
                refusedRow[r] = true;
                continue;
            }
        } else {
            fits = hasSymbols(line);
            std::size_t k = 0;
            bool spaceBefore = false;
            for (const QChar c : line.text) {
                if (!fits)
                    break;
                if (c.isSpace()) {
                    spaceBefore = true;
                    continue;
                }
                const QRect& box = line.symbols[k++];
                const auto [left, right] = heldColumns(box);
                const int cell = cellOf(*row, left);
                fits = cell >= 0 && cell == cellOf(*row, right) && cell > lastCell && row->cells[std::size_t(cell)].key != 0 && within(box)
                    && c.unicode() != kUntaught && (lastCell < 0 || spaceBefore == (cell - lastCell > 1));
                read.emplace_back(cell, c.unicode());
                lastCell = cell;
                spaceBefore = false;
            }
        }
        if (!fits) {
            ++lesson.refused;
            refusedRow[r] = true;
            continue;
        }
        ++lesson.taught;
        for (const auto& [cell, character] : read)
            votes[r][std::size_t(cell)] = character;
    }

    for (std::size_t r = 0; r < cellRows.size(); ++r) {
        // A line that did not fit leaves its row untaught: what it covered
        // is not known to be nothing.
        if (refusedRow[r])
            continue;
        for (std::size_t i = 0; i < cellRows[r].cells.size(); ++i) {
            const std::uint64_t key = cellRows[r].cells[i].key;
            if (key == 0)
                continue;
            const char16_t character = votes[r][i];
            if (character == kUntaught)
                continue;
            Entry& entry = table.entries[key];
            entry.used = table.clock;
            entry.lookupsSinceVote = 0;
            const auto it = std::find_if(entry.votes.begin(), entry.votes.end(), [&](const auto& v) { return v.first == character; });
            if (it == entry.votes.end())
                entry.votes.emplace_back(character, 1);
            else if (it->second < UINT16_MAX)
                ++it->second;
        }
    }
    bound(table);
    return lesson;
}

std::optional<RecognizedLine> GlyphCache::Stack::inPicture(RecognizedLine line) const
{
    const int middle = line.box.top() + line.box.height() / 2;
    for (const Piece& piece : pieces) {
        if (middle < piece.top || middle >= piece.top + piece.rows)
            continue;
        line.translate(left, piece.pictureTop - piece.top);
        return line;
    }
    return std::nullopt;
}

namespace {

// Draws the cells of one cell row of the stack whose background is not the
// row's in the row's colours, by each pixel's share of the way from the
// cell's background to its ink. `cells` are the cells' left edges.
void evenColours(RecognitionImage& stack, int top, int bottom, const std::vector<std::pair<int, int>>& cells)
{
    const Pixels pixels{stack};
    const std::uint32_t background = dominant(pixels, 0, stack.width, top, bottom);
    std::vector<std::pair<int, int>> other; // cells on another background
    for (const auto& [left, right] : cells) {
        if (dominant(pixels, left, right, top, bottom) != background)
            other.emplace_back(left, right);
    }
    if (other.empty())
        return;
    // The row's ink: the farthest colour from its background in its plain cells.
    std::uint32_t ink = background;
    int most = 0;
    for (const auto& [left, right] : cells) {
        if (std::find(other.begin(), other.end(), std::pair{left, right}) != other.end())
            continue;
        const std::uint32_t colour = farthest(pixels, background, left, right, top, bottom);
        if (const int d = distance(colour, background); d > most) {
            most = d;
            ink = colour;
        }
    }
    if (ink == background)
        ink = background ^ (stack.bytesPerPixel == 1 ? 0xFFu : (stack.alphaFirst ? 0xFFFFFF00u : 0x00FFFFFFu));
    const std::size_t pixelBytes = std::size_t(stack.bytesPerPixel);
    auto* data = const_cast<std::uint8_t*>(stack.data);
    for (const auto& [left, right] : other) {
        const std::uint32_t cellBackground = dominant(pixels, left, right, top, bottom);
        const std::uint32_t cellInk = farthest(pixels, cellBackground, left, right, top, bottom);
        int toInk[4];
        int length = 0;
        for (int c = 0; c < 4; ++c) {
            toInk[c] = channel(cellInk, c) - channel(cellBackground, c);
            length += toInk[c] * toInk[c];
        }
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                const std::uint32_t pixel = pixels.at(x, y);
                int dot = 0;
                for (int c = 0; c < 4; ++c)
                    dot += (channel(pixel, c) - channel(cellBackground, c)) * toInk[c];
                const double t = length > 0 ? std::clamp(double(dot) / length, 0.0, 1.0) : 0.0;
                std::uint8_t* at = data + std::size_t(y) * std::size_t(stack.bytesPerRow) + std::size_t(x) * pixelBytes;
                if (pixelBytes == 1) {
                    *at = std::uint8_t(channel(background, 0) + t * (channel(ink, 0) - channel(background, 0)) + 0.5);
                    continue;
                }
                // Channels are bytes of the pixel's number; alpha stays.
                std::uint32_t value;
                std::memcpy(&value, at, 4);
                const std::uint32_t mask = stack.alphaFirst ? 0xFFFFFF00u : 0x00FFFFFFu;
                std::uint32_t out = value & ~mask;
                for (int c = 0; c < 4; ++c) {
                    if (!((mask >> (8 * c)) & 0xFF))
                        continue;
                    const double v = channel(background, c) + t * (channel(ink, c) - channel(background, c));
                    out |= std::uint32_t(std::clamp(int(v + 0.5), 0, 255)) << (8 * c);
                }
                std::memcpy(at, &out, 4);
            }
        }
    }
}

} // namespace

GlyphCache::Stack GlyphCache::stacked(std::int64_t owner, const RecognitionImage& image, const QRect& area,
                                      const std::vector<std::pair<int, int>>& runs) const
{
    Stack stack;
    stack.left = area.left();
    const std::size_t pixel = std::size_t(image.bytesPerPixel);
    const std::size_t rowBytes = std::size_t(area.width()) * pixel;
    int height = kStackPadding;
    for (const auto& [top, bottom] : runs) {
        stack.pieces.push_back({height, top, bottom - top});
        height += bottom - top + kStackPadding;
    }
    stack.bytes.resize(rowBytes * std::size_t(height));
    const auto source = [&](int y) {
        return image.data + std::size_t(y) * std::size_t(image.bytesPerRow) + std::size_t(area.left()) * pixel;
    };
    const auto fill = [&](int from, int to, const std::uint8_t* colour) {
        for (int y = from; y < to; ++y) {
            for (std::size_t x = 0; x < rowBytes; x += pixel)
                std::memcpy(stack.bytes.data() + std::size_t(y) * rowBytes + x, colour, pixel);
        }
    };
    int padFrom = 0;
    for (const Stack::Piece& piece : stack.pieces) {
        // The padding takes the colour of the run's first pixel, a
        // terminal's margin.
        fill(padFrom, piece.top, source(piece.pictureTop));
        for (int y = 0; y < piece.rows; ++y)
            std::memcpy(stack.bytes.data() + std::size_t(piece.top + y) * rowBytes, source(piece.pictureTop + y), rowBytes);
        padFrom = piece.top + piece.rows;
        fill(padFrom, padFrom + kStackPadding, source(piece.pictureTop + piece.rows - 1));
    }
    stack.image = RecognitionImage{stack.bytes.data(), area.width(), height, int(rowBytes), image.bytesPerPixel, image.alphaFirst};

    const std::optional<Grid> known = grid(owner);
    if (!known)
        return stack;
    std::vector<std::pair<int, int>> cells; // in the stack's columns
    for (int x = known->x + floorDiv(area.left() - known->x, known->width) * known->width; x < area.left() + area.width();
         x += known->width)
        cells.emplace_back(std::max(x, area.left()) - area.left(), std::min(x + known->width, area.left() + area.width()) - area.left());
    for (const Stack::Piece& piece : stack.pieces) {
        const int end = piece.pictureTop + piece.rows;
        for (int y = piece.pictureTop; y < end;) {
            const int next = std::min(end, known->y + (floorDiv(y - known->y, known->height) + 1) * known->height);
            evenColours(stack.image, piece.top + (y - piece.pictureTop), piece.top + (next - piece.pictureTop), cells);
            y = next;
        }
    }
    return stack;
}

GlyphCache::Stats GlyphCache::stats() const
{
    std::lock_guard lock(m_mutex);
    Stats stats;
    stats.tables = m_tables.size();
    for (const Table& table : m_tables) {
        stats.entries += table.entries.size();
        // A node, its bucket and its votes.
        for (const auto& [key, entry] : table.entries)
            stats.bytes += sizeof(key) + sizeof(Entry) + 2 * sizeof(void*) + entry.votes.capacity() * sizeof(entry.votes[0]);
    }
    return stats;
}

} // namespace tavrik
