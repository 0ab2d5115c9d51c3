#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrik {

// The Unicode White_Space property, from its fixed list of 25 code points, so
// the result does not follow the Unicode tables of whichever Qt is installed
// (U+180E and U+200B were spaces once and are not now; U+001C..U+001F never were).
bool isWhiteSpace(char32_t scalar);

// Drops every White_Space scalar and puts one U+0020 between the kept scalars
// that had white space between them: no leading or trailing white space, inner
// runs (line breaks included) become one space. Unpaired surrogates in a
// QString and invalid bytes in UTF-8 input are kept as they are.
QString collapseWhitespace(QStringView text);
std::string collapseWhitespace(std::string_view utf8);

// User-perceived characters (grapheme clusters): the unit of every text
// budget, count and cut the stored texts and events promise.
qsizetype graphemeCount(QStringView text);
// The first `count` user-perceived characters, never cutting inside one
// (a base and its combining marks, an emoji sequence, CR LF); empty for a
// count of 0 or less.
QString graphemePrefix(QStringView text, qsizetype count);

// A preview of `text` in at most `maxCodePoints` code points (as SQLite's
// substr counts them) that never ends inside a word: a longer text is cut
// after the last whole word that fits, white space and an opening bracket
// or quote at the cut dropped, and "…" follows it. A word that would leave
// less than half the room (an address, a hash, a run of ideographs without
// breaks) is cut at a user-perceived character instead. A text that fits comes back unchanged;
// so a caller that reads from SQL asks for one code point more than it
// shows, to know whether anything follows.
QString cutAtWord(QStringView text, qsizetype maxCodePoints);

// Without the spaces and tabs at both ends: the Unicode space separators and
// U+0009 (White_Space less the line breaks, so line ends stay).
QStringView trimmedSpacesAndTabs(QStringView text);
// Without any White_Space scalar at both ends, line breaks included.
QStringView trimmedWhiteSpace(QStringView text);

// For comparisons that ignore letter case and diacritics, without a locale:
// canonical decomposition, combining marks dropped, case folded.
QString foldedForComparison(QStringView text);

// A name made fit for a file or an identifier: folded as above and lower-cased;
// a user-perceived character whose first code point is a letter or a number
// (any script) stays, every other one becomes `separator`; runs of separators
// become one, none at either end; then the first `maxCharacters` characters (a
// cut may leave a separator at the end). Empty when nothing stays.
QString identifierWords(QStringView name, QChar separator, qsizetype maxCharacters);

// The first of `name`, then `name`, `separator` and `id`, then that with
// `separator` and 2, 3, ... that `taken` does not hold, added to `taken`. Given
// the oldest first, the oldest keeps its name and no later one takes a name in
// use, whatever the names themselves end in.
QString claimUniqueName(QSet<QString>& taken, const QString& name, QChar separator, std::int64_t id);

// 64-bit FNV-1a over the text's UTF-8 bytes, read as a signed two's-complement
// value (the form `textHash` stores). The QString overload encodes without
// allocating; an unpaired surrogate is hashed as U+FFFD.
std::int64_t fnv1a64(QStringView text);
std::int64_t fnv1a64(std::string_view utf8);

} // namespace tavrik
