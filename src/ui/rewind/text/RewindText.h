#pragma once

#include "capture/OCRTextReader.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <optional>
#include <vector>

// The text side of the frame Rewind shows, as pure functions: the recognised
// lines of a frame, the lines a search marks, and the links a line offers.
// RewindTextMode keeps the state built from them.
namespace tavrik::rewind {

// The mark `copiedLine` holds after the whole text of a moment was copied.
inline constexpr char16_t kAllTextMark[] = u"all text";

// The recognised lines of a frame picture at the accurate level, in the
// engine's order; a failure gives no lines. Blocks for the recognition: call
// it off the main thread. The picture is only read.
std::vector<OCRTextReader::Line> recognizeLines(const OCRTextReader& ocr, const QImage& image);

// ---- Matching ----------------------------------------------------------------

// Text folded for matching (canonical decomposition, non-spacing marks
// dropped, case folded, lower-cased) with, for every folded unit, the index in
// the source text of the character it came from; origin has one more entry,
// the source's length, so a folded range [a, b) maps back through it.
struct FoldedText {
    QString text;
    QList<qsizetype> origin;
};

// Folds one code point at a time, so each folded unit knows its source; the
// result equals folding the whole text at once, since the marks that
// canonical ordering would move are dropped anyway.
FoldedText foldForMatch(QStringView text);

// The query, trimmed of spaces and tabs, is not empty.
bool hasQuery(QStringView query);

// Split at every white-space character, each piece folded as foldForMatch()
// does, pieces shorter than two user-perceived characters dropped. The order
// of the query is kept; duplicates do no harm.
QStringList matchTerms(QStringView query);

// The line's folded text contains at least one term (terms already folded).
bool lineMatches(QStringView lineText, const QStringList& terms);

// The boxes, unchanged and in recognition order, of the lines that contain a
// term: one box per matching line, not per occurrence.
QList<QRectF> matchBoxes(const std::vector<OCRTextReader::Line>& lines, const QStringList& terms);

// Where the terms occur in a line, in the line's own characters: sorted,
// overlapping and touching occurrences merged; a range never ends inside a
// character (a base letter keeps its combining marks, a surrogate pair stays
// whole), so "CAFE\u0301" found by "cafe" gives the whole five-unit word.
struct TextRange {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const TextRange&) const = default;
};
QList<TextRange> matchRanges(QStringView lineText, const QStringList& terms);

// ---- Links -------------------------------------------------------------------

// The first web address in a line of screen text. Only http and https are
// offered: other schemes, addresses without a host and anything QUrl does not
// accept strictly count as no link. A bare "www." address opens over http.
// `shown` is the whole address in its encoded form (host in ASCII), for the
// view to show before it opens anything; trailing punctuation of the sentence
// and an unbalanced closing bracket are not part of the address.
struct LineLink {
    QUrl url;
    QString shown;
};
std::optional<LineLink> firstLink(QStringView lineText);

// The help text of a line box: its text, and when it holds a link, the hint
// that Ctrl-click opens it.
QString lineHelpText(QStringView lineText);

// Only web pages leave the application from Rewind: http or https with a host.
bool isWebPage(const QUrl& url);
// Whether an address from the screen's text or an answer may open.
bool isOpenableLink(const QString& address);

} // namespace tavrik::rewind
