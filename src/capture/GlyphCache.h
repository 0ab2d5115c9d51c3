#pragma once

#include "platform/ocr/TextRecognizer.h"

#include <QRect>

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavrik {

// Reads text on a fixed cell grid (a terminal, monospace text on a grid) by
// its glyphs, so that a glyph the recogniser read once is read again by
// lookup.
//
// A terminal draws every character of its grid from one glyph, in whole-pixel
// cells. The grid (cell size and origin) is learned from the recogniser's own
// character boxes. Each cell is keyed by its pixels normalised to its row's
// background and the cell's ink (each pixel as one of four levels between
// the two), so one glyph in red and in white is one entry, while a reversed
// or selected cell (its background is not the row's) is an entry of its own,
// as are bold and underlined glyphs, whose pixels differ. A neighbour's
// anti-aliasing reaching into a cell makes another entry of the same
// character, which learns on its own.
//
// An entry keeps the votes of every reading of its glyph (a character, or
// "nothing read here" for ink the recogniser left out: a cursor, a rule, a
// box-drawing line) and gives the character most often read. A row of cells
// is read from the cache when every cell with ink is known; any other row is
// recognised, and teaches its cells. An entry with few or split votes sends
// its row to the recogniser again now and then (at most
// kConfirmRowsPerLookup rows a lookup), so that a glyph misread once is put
// right once it is read right more often.
//
// A line teaches by its words' boxes, which the recogniser gives surer than
// its characters' (on code, Tesseract's character boxes are often a cell
// off or span three): a word teaches where its box spans one cell for each
// of its characters, most of its characters' own boxes stand in the cells
// they get, and a blank cell at least stands between words. A word that
// does not fit (an underscore the recogniser dropped, a scrollbar read as
// "|", a wide character, a ligature over two cells) leaves its cells
// untaught, so its row stays with the recogniser; a line mostly off the grid
// leaves its whole row untaught, and a grid that most lines do not fit is
// dropped. Proportional text never yields a grid: its words do not span a
// cell a character.
//
// Tables are kept per owner (a window) and cell size (its font size), in
// memory only: kMaxTables of them, each of at most kMaxEntries entries,
// least recently used dropped first. An entry holds a 64-bit hash of its
// pixels and its votes, never the pixels.
//
// Safe from any thread.
class GlyphCache {
public:
    static constexpr std::size_t kMaxTables = 8;
    static constexpr std::size_t kMaxEntries = 8192;
    static constexpr int kConfirmRowsPerLookup = 2;

    struct Grid {
        int width = 0; // pixels a cell
        int height = 0;
        int x = 0; // a cell's left edge and top, picture pixels, modulo the cell's size
        int y = 0;
        bool operator==(const Grid&) const = default;
    };

    struct Lookup {
        std::vector<RecognizedLine> lines; // rows read from the cache, picture pixels
        std::vector<std::pair<int, int>> unknown; // rows of cell rows to recognise, [top, bottom), top first
        int knownRows = 0; // cell rows with ink read from the cache
    };

    struct Lesson {
        int taught = 0; // lines that fit the grid
        int refused = 0; // lines with characters that did not
    };

    // Runs of rows for the recogniser, one below the other with rows of
    // background between, so that one recognition reads them all. Each cell
    // shows in its row's colours: a selected or reversed cell, or one under
    // a block cursor, reads as its neighbours do (its own key still tells it
    // apart in the cache).
    struct Stack {
        struct Piece {
            int top = 0; // in the stack
            int pictureTop = 0;
            int rows = 0;
        };
        std::vector<std::uint8_t> bytes;
        RecognitionImage image;
        std::vector<Piece> pieces;
        int left = 0; // the picture's column of the stack's first

        // A line of the stack in picture pixels; none when it lies in the padding.
        std::optional<RecognizedLine> inPicture(RecognizedLine line) const;
    };
    static constexpr int kStackPadding = 6;

    struct Stats {
        std::size_t tables = 0;
        std::size_t entries = 0;
        std::size_t bytes = 0;
    };

    // The grid the lines' character boxes lie on; none when there are too few
    // of them or they do not lie on one.
    static std::optional<Grid> gridOf(const std::vector<RecognizedLine>& lines);

    std::optional<Grid> grid(std::int64_t owner) const;
    // Learns the owner's grid from a reading; false (and no grid) when the
    // lines do not lie on one.
    bool learn(std::int64_t owner, const std::vector<RecognizedLine>& lines);
    void forgetGrid(std::int64_t owner);

    // The cell rows whose middle lies in `area`'s rows, over its columns,
    // each taken whole within `bounds` (both picture pixels).
    Lookup lookup(std::int64_t owner, const RecognitionImage& image, const QRect& bounds, const QRect& area);
    // Teaches the cells of the cell rows whose middle lies in `rows` (picture
    // rows, [top, bottom)) over `area`'s columns from the lines the
    // recogniser read there (picture pixels).
    Lesson teach(std::int64_t owner, const RecognitionImage& image, const QRect& bounds, const QRect& area,
                 const std::vector<std::pair<int, int>>& rows, const std::vector<RecognizedLine>& lines);

    // `runs` of picture rows over `area`'s columns, as the owner's grid cuts
    // them into cells (without a grid, as they are).
    Stack stacked(std::int64_t owner, const RecognitionImage& image, const QRect& area, const std::vector<std::pair<int, int>>& runs) const;

    Stats stats() const;

private:
    struct Entry {
        std::vector<std::pair<char16_t, std::uint16_t>> votes; // character (0: nothing read), count
        std::uint32_t used = 0; // the table's clock at the last use
        std::uint32_t lookupsSinceVote = 0;
    };
    struct Table {
        std::int64_t owner = 0;
        int width = 0;
        int height = 0;
        std::unordered_map<std::uint64_t, Entry> entries;
        std::uint32_t clock = 0;
    };

    Table& tableFor(std::int64_t owner, const Grid& grid); // under the lock
    static void bound(Table& table);

    mutable std::mutex m_mutex;
    std::list<std::pair<std::int64_t, Grid>> m_grids; // most recently used first
    std::list<Table> m_tables; // most recently used first
};

} // namespace tavrik
