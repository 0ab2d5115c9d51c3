#pragma once

#include <QString>
#include <QStringView>

namespace tavrik {

// User-perceived characters (grapheme clusters), the unit of the capture
// chain's text budgets and counts.
qsizetype characterCount(QStringView text);
// The first `count` user-perceived characters; never cuts inside one.
QString characterPrefix(QStringView text, qsizetype count);

// Spaces and tabs (Unicode space separators and U+0009) trimmed from both
// ends; line ends stay.
QString trimmedBlanks(QStringView text);

// For comparisons that ignore letter case and diacritics, without a locale:
// canonical decomposition, combining marks dropped, case folded.
QString foldedForComparison(QStringView text);

} // namespace tavrik
