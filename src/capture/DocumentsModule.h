#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrik {

class FeatureModule;

// PDF and zip-archive reading live in a module of their own
// ("libtavrik-documents.so"): poppler, with NSS and its image libraries
// behind it, costs megabytes at every start though the file indexer and the
// file previews rarely meet a PDF or an Office file. What is done with the
// text and pictures stays in the program; the module only reads.
namespace DocumentsModule {
inline constexpr const char* kFileName = "libtavrik-documents.so";

// The text of every page of a PDF, in page order; nothing when the document
// cannot be read or is locked with a password.
inline constexpr const char* kPdfPageTextsEntry = "tavrikPdfPageTexts";
using PdfPageTexts = std::optional<QStringList>(const QString& path);

// Page `index` of a PDF drawn to fit `bounds` (its own rotation applied), in
// `format` (Grayscale8 or ARGB32); a null picture when it cannot be drawn.
inline constexpr const char* kPdfPagePictureEntry = "tavrikPdfPagePicture";
using PdfPagePicture = QImage(const QString& path, int index, QSize bounds, QImage::Format format);

// The members of a zip archive whose names match the patterns ('*' matches
// any run within a name), one after another in archive order, at most
// `maxBytes`; nothing when the archive cannot be opened.
inline constexpr const char* kZippedMembersEntry = "tavrikZippedMembers";
using ZippedMembers = std::optional<QByteArray>(const QString& path, const QStringList& memberPatterns, qint64 maxBytes);

// The program's handle on the module, loaded on first use.
FeatureModule& module();
} // namespace DocumentsModule

} // namespace tavrik
