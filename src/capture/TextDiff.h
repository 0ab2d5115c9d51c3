#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>

namespace tavrik {

// Line-by-line comparison of two screen texts, for showing what changed
// between two moments. A longest-common-subsequence table over at most
// kMaxLines non-blank lines of each text, walked from the top; on a tie the
// removal comes before the addition, so the output is stable for equal input.
// Pure functions, callable from any thread.
struct TextDiff {
    enum class Kind { same, added, removed };

    struct Line {
        std::int64_t id = 0; // position in the list diff() returned
        Kind kind = Kind::same;
        QString text; // trimmed of spaces and tabs

        bool operator==(const Line& other) const = default;
    };

    // Bounds the table at (kMaxLines + 1)²; lines past it are not compared.
    static constexpr qsizetype kMaxLines = 400;

    // `before` is the earlier text, `after` the later one.
    static QList<Line> diff(QStringView before, QStringView after);
    // The changed lines with one line of context on each side; empty when
    // nothing changed.
    static QList<Line> withContext(const QList<Line>& lines);

    // Split at line feeds (a CR LF pair is not a split point), trim spaces
    // and tabs, drop blank lines, keep the first kMaxLines.
    static QList<QString> lines(QStringView text);
};

} // namespace tavrik
