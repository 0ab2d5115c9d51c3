#include "common/Text.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace tavrik {

namespace {

constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

inline void fnvByte(std::uint64_t& hash, std::uint8_t byte)
{
    hash ^= byte;
    hash *= kFnvPrime;
}

// One decoded UTF-8 scalar; length 1 and valid == false for a byte that does
// not start a well-formed sequence.
struct Utf8Step {
    char32_t scalar;
    std::size_t length;
    bool valid;
};

Utf8Step decodeUtf8(std::string_view s, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return {b0, 1, true};
    const auto cont = [&](std::size_t k) -> int {
        if (i + k >= s.size())
            return -1;
        const auto b = static_cast<unsigned char>(s[i + k]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        const int c1 = cont(1);
        if (c1 >= 0)
            return {char32_t(((b0 & 0x1F) << 6) | c1), 2, true};
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        const int c1 = cont(1), c2 = cont(2);
        if (c1 >= 0 && c2 >= 0) {
            const char32_t cp = ((b0 & 0x0F) << 12) | (c1 << 6) | c2;
            if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF))
                return {cp, 3, true};
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        const int c1 = cont(1), c2 = cont(2), c3 = cont(3);
        if (c1 >= 0 && c2 >= 0 && c3 >= 0) {
            const char32_t cp = ((b0 & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3;
            if (cp >= 0x10000 && cp <= 0x10FFFF)
                return {cp, 4, true};
        }
    }
    return {b0, 1, false};
}

} // namespace

bool isWhiteSpace(char32_t c)
{
    if (c <= 0x20)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85)
        return false;
    switch (c) {
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

QString collapseWhitespace(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool dropped = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t u = text[i].unicode();
        // Every White_Space scalar is in the BMP, so a surrogate (paired or
        // not) is always kept and copied as it stands.
        if (isWhiteSpace(u)) {
            dropped = true;
            ++i;
            continue;
        }
        if (dropped && !out.isEmpty())
            out.append(QChar(u' '));
        dropped = false;
        qsizetype len = 1;
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
            len = 2;
        out.append(text.sliced(i, len));
        i += len;
    }
    return out;
}

std::string collapseWhitespace(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    bool dropped = false;
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Step step = decodeUtf8(utf8, i);
        if (step.valid && isWhiteSpace(step.scalar)) {
            dropped = true;
        } else {
            if (dropped && !out.empty())
                out.push_back(' ');
            dropped = false;
            out.append(utf8.substr(i, step.length));
        }
        i += step.length;
    }
    return out;
}

std::int64_t fnv1a64(std::string_view utf8)
{
    std::uint64_t hash = kFnvOffsetBasis;
    for (const char c : utf8)
        fnvByte(hash, static_cast<std::uint8_t>(c));
    return static_cast<std::int64_t>(hash);
}

std::int64_t fnv1a64(QStringView text)
{
    std::uint64_t hash = kFnvOffsetBasis;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = text[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            cp = QChar::surrogateToUcs4(char16_t(cp), text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(cp)) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            fnvByte(hash, std::uint8_t(cp));
        } else if (cp < 0x800) {
            fnvByte(hash, std::uint8_t(0xC0 | (cp >> 6)));
            fnvByte(hash, std::uint8_t(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            fnvByte(hash, std::uint8_t(0xE0 | (cp >> 12)));
            fnvByte(hash, std::uint8_t(0x80 | ((cp >> 6) & 0x3F)));
            fnvByte(hash, std::uint8_t(0x80 | (cp & 0x3F)));
        } else {
            fnvByte(hash, std::uint8_t(0xF0 | (cp >> 18)));
            fnvByte(hash, std::uint8_t(0x80 | ((cp >> 12) & 0x3F)));
            fnvByte(hash, std::uint8_t(0x80 | ((cp >> 6) & 0x3F)));
            fnvByte(hash, std::uint8_t(0x80 | (cp & 0x3F)));
        }
    }
    return static_cast<std::int64_t>(hash);
}

namespace {

bool isLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

template <class Predicate>
QStringView trimmedBy(QStringView text, Predicate drop)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && drop(text[start].unicode()))
        ++start;
    while (end > start && drop(text[end - 1].unicode()))
        --end;
    return text.sliced(start, end - start);
}

// The end of the first `count` user-perceived characters, taken without the
// boundary finder while the text is ASCII: there every code unit is one
// character except CR LF, which is one. Nothing when a non-ASCII unit is met
// first or follows the cut, since it could extend the character before it.
std::optional<qsizetype> asciiPrefixEnd(QStringView text, qsizetype count)
{
    const qsizetype n = text.size();
    qsizetype position = 0;
    for (qsizetype taken = 0; taken < count && position < n; ++taken) {
        if (text[position].unicode() >= 0x80)
            return std::nullopt;
        const bool crlf = text[position] == u'\r' && position + 1 < n && text[position + 1] == u'\n';
        position += crlf ? 2 : 1;
    }
    if (position < n && text[position].unicode() >= 0x80)
        return std::nullopt;
    return position;
}

} // namespace

qsizetype graphemeCount(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype count = 0;
    qsizetype i = 0;
    // ASCII has one character per code unit, except CR LF, which is one.
    while (i < n && text[i].unicode() < 0x80) {
        i += (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
        ++count;
    }
    if (i == n)
        return count;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), n);
    count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString graphemePrefix(QStringView text, qsizetype count)
{
    if (count <= 0)
        return QString();
    // A character is at least one code unit.
    if (count >= text.size())
        return text.toString();
    if (const auto end = asciiPrefixEnd(text, count))
        return text.first(*end).toString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype position = 0;
    for (qsizetype taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        position = next;
    }
    return text.first(position).toString();
}

QString cutAtWord(QStringView text, qsizetype maxCodePoints)
{
    if (maxCodePoints <= 0)
        return QString();
    // The code unit where the room ends; the text fits when it ends first.
    qsizetype end = 0;
    for (qsizetype taken = 0; taken < maxCodePoints; ++taken) {
        if (end >= text.size())
            return text.toString();
        end += (text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate()) ? 2 : 1;
    }
    if (end >= text.size())
        return text.toString();

    // The last boundary at or before the end, of words, else of characters.
    const auto lastBoundary = [&](QTextBoundaryFinder::BoundaryType type) {
        QTextBoundaryFinder finder(type, text.data(), text.size());
        finder.setPosition(end);
        return finder.isAtBoundary() ? end : std::max<qsizetype>(0, finder.toPreviousBoundary());
    };
    // Without the white space at the cut, nor an opening bracket or quote
    // left with nothing it opens.
    const auto keptUpTo = [&](qsizetype cut) {
        QStringView kept = text.first(cut);
        while (!kept.isEmpty()
               && (isWhiteSpace(kept.back().unicode()) || kept.back().category() == QChar::Punctuation_Open
                   || kept.back().category() == QChar::Punctuation_InitialQuote))
            kept.chop(1);
        return kept;
    };
    QStringView kept = keptUpTo(lastBoundary(QTextBoundaryFinder::Word));
    if (kept.size() * 2 < end)
        kept = keptUpTo(lastBoundary(QTextBoundaryFinder::Grapheme));
    return kept.toString() + u'\u2026';
}

QStringView trimmedSpacesAndTabs(QStringView text)
{
    return trimmedBy(text, [](char16_t c) { return isWhiteSpace(c) && !isLineBreak(c); });
}

QStringView trimmedWhiteSpace(QStringView text)
{
    return trimmedBy(text, [](char16_t c) { return isWhiteSpace(c); });
}

QString foldedForComparison(QStringView text)
{
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            kept.append(c);
    }
    return kept.toCaseFolded();
}

QString identifierWords(QStringView name, QChar separator, qsizetype maxCharacters)
{
    const QString folded = foldedForComparison(name).toLower();
    QString joined;
    joined.reserve(folded.size());
    bool pendingSeparator = false;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, folded);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; start = end, end = graphemes.toNextBoundary()) {
        const QStringView character = QStringView(folded).sliced(start, end - start);
        const char32_t first = character.first().isHighSurrogate() && character.size() > 1
            ? QChar::surrogateToUcs4(character[0], character[1])
            : char32_t(character.first().unicode());
        if (!QChar::isLetterOrNumber(first)) {
            pendingSeparator = !joined.isEmpty();
            continue;
        }
        if (pendingSeparator)
            joined.append(separator);
        pendingSeparator = false;
        joined.append(character);
    }
    return graphemePrefix(joined, maxCharacters);
}

QString claimUniqueName(QSet<QString>& taken, const QString& name, QChar separator, std::int64_t id)
{
    QString claimed = name;
    if (taken.contains(claimed)) {
        const QString withID = name + separator + QString::number(id);
        claimed = withID;
        for (int counter = 2; taken.contains(claimed); ++counter)
            claimed = withID + separator + QString::number(counter);
    }
    taken.insert(claimed);
    return claimed;
}

} // namespace tavrik
