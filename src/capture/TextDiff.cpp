#include "capture/TextDiff.h"

#include "common/Text.h"

#include <algorithm>
#include <vector>

namespace tavrik {

QList<QString> TextDiff::lines(QStringView text)
{
    QList<QString> result;
    qsizetype start = 0;
    auto take = [&](qsizetype end) {
        const QStringView piece = trimmedSpacesAndTabs(text.sliced(start, end - start));
        if (!piece.isEmpty())
            result.append(piece.toString());
    };
    for (qsizetype i = 0; i < text.size() && result.size() < kMaxLines; ++i) {
        // A CR LF pair is one character to the splitter, so it never splits.
        if (text[i] != u'\n' || (i > 0 && text[i - 1] == u'\r'))
            continue;
        take(i);
        start = i + 1;
    }
    if (result.size() < kMaxLines)
        take(text.size());
    return result;
}

QList<TextDiff::Line> TextDiff::diff(QStringView before, QStringView after)
{
    const QList<QString> a = lines(before);
    const QList<QString> b = lines(after);
    const qsizetype n = a.size();
    const qsizetype m = b.size();

    // Canonically equivalent lines (precomposed or combining accents) compare
    // equal; the output keeps each line as it was written.
    std::vector<QString> na(n), nb(m);
    for (qsizetype i = 0; i < n; ++i)
        na[i] = a[i].normalized(QString::NormalizationForm_D);
    for (qsizetype j = 0; j < m; ++j)
        nb[j] = b[j].normalized(QString::NormalizationForm_D);

    const qsizetype width = m + 1;
    std::vector<int> table((n + 1) * width, 0);
    auto at = [&](qsizetype i, qsizetype j) -> int& { return table[i * width + j]; };
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j)
            at(i, j) = na[i] == nb[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    }

    QList<Line> result;
    result.reserve(n + m);
    auto append = [&result](Kind kind, const QString& text) { result.append(Line{result.size(), kind, text}); };
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n && j < m) {
        if (na[i] == nb[j]) {
            append(Kind::same, a[i]);
            ++i;
            ++j;
        } else if (at(i + 1, j) < at(i, j + 1)) {
            append(Kind::added, b[j]);
            ++j;
        } else {
            append(Kind::removed, a[i]);
            ++i;
        }
    }
    for (; i < n; ++i)
        append(Kind::removed, a[i]);
    for (; j < m; ++j)
        append(Kind::added, b[j]);
    return result;
}

QList<TextDiff::Line> TextDiff::withContext(const QList<Line>& lines)
{
    const qsizetype count = lines.size();
    std::vector<bool> marked(count, false);
    for (qsizetype p = 0; p < count; ++p) {
        if (lines[p].kind == Kind::same)
            continue;
        for (qsizetype q = std::max<qsizetype>(p - 1, 0); q <= std::min(p + 1, count - 1); ++q)
            marked[q] = true;
    }
    QList<Line> result;
    for (const Line& line : lines) {
        if (line.id >= 0 && line.id < count && marked[line.id])
            result.append(line);
    }
    return result;
}

} // namespace tavrik
