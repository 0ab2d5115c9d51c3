#pragma once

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

// Without the spaces and tabs at both ends (line breaks and other white
// space stay): the trim many stored and typed texts are compared after.
QStringView trimmedSpacesAndTabs(QStringView text);

// 64-bit FNV-1a over the text's UTF-8 bytes, read as a signed two's-complement
// value (the form `textHash` stores). The QString overload encodes without
// allocating; an unpaired surrogate is hashed as U+FFFD.
std::int64_t fnv1a64(QStringView text);
std::int64_t fnv1a64(std::string_view utf8);

} // namespace tavrik
