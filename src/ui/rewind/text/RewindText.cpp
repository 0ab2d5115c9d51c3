#include "ui/rewind/text/RewindText.h"

#include "common/Text.h"

#include <QRegularExpression>

#include <algorithm>

namespace tavrik::rewind {

std::vector<OCRTextReader::Line> recognizeLines(const OCRTextReader& ocr, const QImage& image)
{
    if (image.isNull())
        return {};
    QImage storage;
    try {
        return ocr.lines(OCRTextReader::view(image, storage), true);
    } catch (const TextRecognitionError&) {
        return {};
    }
}

namespace {

// Length in UTF-16 units of the code point at `i` (a lone surrogate is one).
qsizetype codePointLength(QStringView text, qsizetype i)
{
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

QString foldCodePoint(QStringView codePoint)
{
    const QString decomposed = codePoint.toString().normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            kept.append(c);
    }
    return kept.toCaseFolded().toLower();
}

} // namespace

FoldedText foldForMatch(QStringView text)
{
    FoldedText folded;
    folded.text.reserve(text.size());
    folded.origin.reserve(text.size() + 1);
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = codePointLength(text, i);
        const QString piece = foldCodePoint(text.sliced(i, length));
        folded.text.append(piece);
        for (qsizetype k = 0; k < piece.size(); ++k)
            folded.origin.append(i);
        i += length;
    }
    folded.origin.append(text.size());
    return folded;
}

bool hasQuery(QStringView query)
{
    return !trimmedSpacesAndTabs(query).isEmpty();
}

QStringList matchTerms(QStringView query)
{
    QStringList terms;
    qsizetype start = 0;
    auto take = [&](qsizetype end) {
        if (end > start) {
            QString term = foldForMatch(query.sliced(start, end - start)).text;
            if (graphemeCount(term) >= 2)
                terms.append(std::move(term));
        }
    };
    for (qsizetype i = 0; i < query.size();) {
        const qsizetype length = codePointLength(query, i);
        const char32_t scalar = length == 2 ? QChar::surrogateToUcs4(query[i], query[i + 1]) : query[i].unicode();
        if (isWhiteSpace(scalar)) {
            take(i);
            start = i + length;
        }
        i += length;
    }
    take(query.size());
    return terms;
}

bool lineMatches(QStringView lineText, const QStringList& terms)
{
    if (terms.isEmpty())
        return false;
    const QString folded = foldForMatch(lineText).text;
    return std::any_of(terms.begin(), terms.end(), [&](const QString& term) { return folded.contains(term); });
}

QList<QRectF> matchBoxes(const std::vector<OCRTextReader::Line>& lines, const QStringList& terms)
{
    QList<QRectF> boxes;
    for (const OCRTextReader::Line& line : lines) {
        if (lineMatches(line.text, terms))
            boxes.append(line.box);
    }
    return boxes;
}

QList<TextRange> matchRanges(QStringView lineText, const QStringList& terms)
{
    const FoldedText folded = foldForMatch(lineText);
    const qsizetype count = folded.text.size();
    // End of a folded range in source units: past the whole source character
    // of its last unit and the marks folding dropped after it.
    auto sourceEnd = [&](qsizetype foldedEnd) {
        const qsizetype last = folded.origin[foldedEnd - 1];
        qsizetype k = foldedEnd;
        while (k < count && folded.origin[k] == last)
            ++k;
        return folded.origin[k];
    };
    std::vector<std::pair<qsizetype, qsizetype>> found;
    for (const QString& term : terms) {
        if (term.isEmpty())
            continue;
        for (qsizetype at = folded.text.indexOf(term); at >= 0; at = folded.text.indexOf(term, at + term.size()))
            found.emplace_back(folded.origin[at], sourceEnd(at + term.size()));
    }
    std::sort(found.begin(), found.end());
    QList<TextRange> ranges;
    for (const auto& [start, end] : found) {
        if (!ranges.isEmpty() && start <= ranges.last().start + ranges.last().length) {
            TextRange& previous = ranges.last();
            previous.length = std::max(previous.start + previous.length, end) - previous.start;
        } else {
            ranges.append({start, end - start});
        }
    }
    return ranges;
}

namespace {

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme == u"http" || scheme == u"https";
}

// Drops what ends the sentence rather than the address: trailing punctuation,
// and closing brackets with no opening one inside the address.
QStringView trimAddress(QStringView candidate)
{
    static const QString closing = QStringLiteral(")]}>");
    static const QString opening = QStringLiteral("([{<");
    static const QString trailing = QStringLiteral(".,;:!?'\"\u2019\u201D\u00BB");
    while (!candidate.isEmpty()) {
        const QChar last = candidate.back();
        if (trailing.contains(last)) {
            candidate.chop(1);
            continue;
        }
        const qsizetype bracket = closing.indexOf(last);
        if (bracket >= 0 && candidate.count(closing[bracket]) > candidate.count(opening[bracket])) {
            candidate.chop(1);
            continue;
        }
        break;
    }
    return candidate;
}

} // namespace

std::optional<LineLink> firstLink(QStringView lineText)
{
    // An explicit scheme, or a host starting with "www." that does not
    // continue a word or an e-mail address.
    static const QRegularExpression candidates(QStringLiteral(R"((?<![\w@.\-/])(?:https?://|www\.)[^\s<>"]+)"),
                                               QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    for (auto it = candidates.globalMatch(lineText); it.hasNext();) {
        const QStringView candidate = trimAddress(it.next().capturedView());
        const bool bare = candidate.startsWith(u"www.", Qt::CaseInsensitive);
        const QString address = bare ? QStringLiteral("http://") + candidate.toString() : candidate.toString();
        const QUrl url(address, QUrl::StrictMode);
        // The first address decides; one that cannot be opened means no link.
        if (!url.isValid() || !isWebScheme(url) || url.host().isEmpty() || (bare && candidate.size() <= 4))
            return std::nullopt;
        return LineLink{url, QString::fromLatin1(url.toEncoded())};
    }
    return std::nullopt;
}

QString lineHelpText(QStringView lineText)
{
    QString help = lineText.toString();
    if (firstLink(lineText))
        help += QStringLiteral("  \u00B7  Ctrl-click to open");
    return help;
}

bool isWebPage(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool isOpenableLink(const QString& address)
{
    return isWebPage(QUrl(address, QUrl::StrictMode));
}

} // namespace tavrik::rewind
