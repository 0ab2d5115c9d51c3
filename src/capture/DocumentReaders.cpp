#include "capture/DocumentReaders.h"

#include "capture/DocumentsModule.h"
#include "platform/modules/FeatureModule.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace tavrik::DocumentReaders {

namespace {

std::optional<QByteArray> readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

qsizetype letterCount(const QString& text)
{
    qsizetype letters = 0;
    for (char32_t c : text.toUcs4()) {
        if (QChar::isLetter(c))
            ++letters;
    }
    return letters;
}

} // namespace

std::optional<QString> plainText(const QString& path)
{
    const auto bytes = readAll(path);
    if (!bytes)
        return std::nullopt;
    if (auto text = decodeUtf8(*bytes))
        return text;
    return QString::fromLatin1(*bytes); // every byte is a Latin-1 character
}

std::optional<QString> markupText(const QString& path)
{
    const auto bytes = readAll(path);
    if (!bytes)
        return std::nullopt;
    auto text = decodeUtf8(*bytes);
    if (!text)
        return std::nullopt;
    return stripMarkup(std::move(*text));
}

std::optional<QString> zippedXMLText(const QString& path, const QStringList& memberPatterns)
{
    auto* read = DocumentsModule::module().entry<DocumentsModule::ZippedMembers>(DocumentsModule::kZippedMembersEntry);
    if (!read)
        return std::nullopt;
    const std::optional<QByteArray> xml = read(path, memberPatterns, kMaxZippedBytes);
    if (!xml)
        return std::nullopt;
    // Invalid sequences are repaired, as a cut at the byte limit may split one.
    return officeXMLText(QString::fromUtf8(*xml));
}

std::optional<QString> rtfText(const QString& path)
{
    const auto bytes = readAll(path);
    if (!bytes || !bytes->startsWith("{\\rtf"))
        return std::nullopt;
    return rtfToText(*bytes);
}

std::optional<QString> pdfText(const QString& path, const OCRTextReader* ocr)
{
    FeatureModule& documents = DocumentsModule::module();
    auto* pageTexts = documents.entry<DocumentsModule::PdfPageTexts>(DocumentsModule::kPdfPageTextsEntry);
    auto* pagePicture = documents.entry<DocumentsModule::PdfPagePicture>(DocumentsModule::kPdfPagePictureEntry);
    if (!pageTexts || !pagePicture)
        return std::nullopt;
    const std::optional<QStringList> texts = pageTexts(path);
    if (!texts)
        return std::nullopt;
    const int pages = int(texts->size());
    const QString text = texts->join(u'\n');
    if (letterCount(text) > 40 * std::min(pages, 3))
        return text;

    // A scanned document: its first pages' pictures are read instead.
    QStringList recognised;
    if (ocr) {
        for (int i = 0; i < std::min(pages, kMaxPdfPagesRecognised); ++i) {
            const QImage picture = pagePicture(path, i, QSize(kPdfPageLongerSide, kPdfPageLongerSide), QImage::Format_Grayscale8);
            if (picture.isNull())
                continue;
            const RecognitionImage view{picture.constBits(), picture.width(), picture.height(), int(picture.bytesPerLine()), 1};
            try {
                recognised << ocr->recognizeText(view, std::nullopt, true).text;
            } catch (const TextRecognitionError&) {
                // The page contributes nothing.
            }
        }
    }
    return recognised.join(u'\n');
}

} // namespace tavrik::DocumentReaders
