#pragma once

// The PDF export of a meeting or a brain-page item. A document is built as
// rich text (`meetingPDF`, `itemPDF`), then laid out on A4 paper (595 × 842
// points, 54-point margins, so the text is 487 points wide) and written page
// by page with `writePDF`. Everything runs on the main thread: the save
// dialog is modal and text layout belongs to the GUI thread. The file is a
// plain copy outside the encrypted store, written atomically, so a failed
// write leaves whatever was at the destination before.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QTextBlockFormat;
class QTextDocument;
class QWidget;

namespace tavrik {

struct MeetingRecord;
struct TranscriptSegment;

inline const QString kPdfExportMessage = QStringLiteral("The PDF is a plain copy outside Tavrik's encrypted storage.");

// Paper and text area, in points.
inline constexpr qreal kPdfPaperWidth = 595;
inline constexpr qreal kPdfPaperHeight = 842;
inline constexpr qreal kPdfMargin = 54;

// Where the text of a page stands and what "now" and "here" are: times are
// shown in `timeZone` and worded for `locale`; `now` dates the footer.
struct PdfContext {
    QDateTime now;
    QLocale locale;
    QTimeZone timeZone = QTimeZone::systemTimeZone();
};

// An item: the title, the meta line, then the body line by line (each
// trimmed of blanks and tabs: an empty line a small gap, "#…" a heading, a
// line wrapped in "**" with text between a heading, "- ", "* " or "• " a
// hanging bullet, anything else a paragraph; "**" toggles bold inside a
// line), then the footer.
std::unique_ptr<QTextDocument> itemPDF(const QString& title, const QString& meta, const QString& body, const PdfContext& context);

// A meeting: its title (or "Meeting"), the start with its length and
// speakers, the summary, decisions and action items, the transcript with the
// translations shown under their lines (keyed by line id), then the footer.
std::unique_ptr<QTextDocument> meetingPDF(const MeetingRecord& meeting, const QList<TranscriptSegment>& lines,
                                          const QHash<std::int64_t, QString>& translations, const PdfContext& context);

// The meta line of a meeting's PDF: the start, " · N min" when it ended,
// " · " and its speakers' display names once each in text order.
QString meetingPdfMeta(const MeetingRecord& meeting, const QList<TranscriptSegment>& lines, const PdfContext& context);

// The items of a stored list text: one per non-empty line, trimmed of blanks
// and tabs, a leading "- " dropped (other markers stay).
QStringList pdfListLines(const std::optional<QString>& text);

// A transcript paragraph: time, speaker and text at tab stops 44 and 120,
// wrapped lines (and a translation) under the text at 120.
QTextBlockFormat transcriptParagraphStyle();

// The suggested file name: the characters / \ : ? % * | " < > become blanks,
// blanks and line breaks go from both ends, "Tavrik" when nothing is left,
// at most 120 characters, then ".pdf".
QString pdfFileName(const QString& suggestedName);

// Lays the document out on A4 pages and writes it to `destination` (a path
// or a file address); true when the file was written and is there.
bool writePDF(const QTextDocument& document, const QString& destination);

// Asks where to save: given the proposed file name and the message, the
// chosen path, or nothing when the user cancels.
using PdfSaveDialog = std::function<std::optional<QString>(const QString& fileName, const QString& message)>;
// A save dialog limited to PDF files, showing the message, modal on `parent`.
PdfSaveDialog pdfSaveDialog(QWidget* parent = nullptr);

// Asks for a place and writes the document there; the file's address, or
// nothing when the user cancels or writing fails.
std::optional<QUrl> exportPDF(const QTextDocument& document, const QString& suggestedName, const PdfSaveDialog& dialog = pdfSaveDialog());

// The meetings window's export: builds the meeting's PDF and writes it to
// `destination` when one is known, else where the dialog says. The file's
// address, or nothing.
std::optional<QUrl> exportMeetingPDF(const MeetingRecord& meeting, const QList<TranscriptSegment>& lines,
                                     const QHash<std::int64_t, QString>& translations, const QString& suggestedName,
                                     const std::optional<QString>& destination, const PdfSaveDialog& dialog, const PdfContext& context);

} // namespace tavrik
