#pragma once

#include "capture/DocumentText.h"
#include "capture/OCRTextReader.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tavrik {

// The readers of the file indexer: each gives the plain text of one document
// or nothing when it cannot be read. Everything is read in-process (no
// external programs). Old binary Word files (.doc) have no reader here.
namespace DocumentReaders {

inline constexpr qint64 kMaxZippedBytes = 20 * 1024 * 1024; // read from an archive, in all
inline constexpr int kMaxPdfPagesRecognised = 5;
inline constexpr int kPdfPageLongerSide = 2000; // pixels of a rendered page

// UTF-8, else ISO Latin-1.
std::optional<QString> plainText(const QString& path);
// UTF-8 only; script and style elements and tags become spaces, then the
// seven entities are replaced.
std::optional<QString> markupText(const QString& path);
// Rich Text Format: groups, control words, escapes and the ANSI code page.
std::optional<QString> rtfText(const QString& path);
// Office Open XML and OpenDocument: the archive members whose names match
// the patterns ('*' matches any run within a name), in archive order, at most
// kMaxZippedBytes, with paragraph ends as line feeds and the markup removed.
std::optional<QString> zippedXMLText(const QString& path, const QStringList& memberPatterns);
// The PDF's text; when it holds few letters (at most 40 per page of the
// first three), the text recognised on its first five pages instead. A
// locked (password-protected) or unreadable document gives nothing.
std::optional<QString> pdfText(const QString& path, const OCRTextReader* ocr);

} // namespace DocumentReaders

} // namespace tavrik
