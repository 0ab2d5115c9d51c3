#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QTextDocument;
class QWidget;

namespace tavrik {

inline const QString kPdfExportMessage = QStringLiteral("The PDF is a plain copy outside Tavrik's encrypted storage.");

// An export: the title and subtitle, then the body line by line (each line
// trimmed: an empty line a small gap, "#…" a heading, a whole line in double
// asterisks a bold line, "- ", "* " or "• " a bullet, anything else a
// paragraph), then the footer "Exported from Tavrik on " and `exportedAt`.
std::unique_ptr<QTextDocument> pdfDocument(const QString& title, const QString& subtitle, const QString& body,
                                           const QDateTime& exportedAt = QDateTime::currentDateTimeUtc(),
                                           const QLocale& locale = QLocale());

// The suggested file name: the characters / \ : ? % * | " < > become blanks,
// blanks and line breaks go from both ends, "Tavrik" when nothing is left,
// at most 120 characters, then ".pdf".
QString pdfFileName(const QString& suggestedName);

// Asks where to save: given the proposed file name and the message, the
// chosen path, or nothing when the user cancels.
using PdfSaveDialog = std::function<std::optional<QString>(const QString& fileName, const QString& message)>;
// A save dialog limited to PDF files, showing the message, modal on `parent`.
PdfSaveDialog pdfSaveDialog(QWidget* parent = nullptr);

// Asks for a place and writes the document there atomically; the file's
// address, or nothing when the user cancels or writing fails.
std::optional<QUrl> exportPDF(const QTextDocument& document, const QString& suggestedName, const PdfSaveDialog& dialog = pdfSaveDialog());

} // namespace tavrik
