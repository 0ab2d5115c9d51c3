#include "capture/DocumentReaders.h"

#include "capture/DocumentsModule.h"
#include "platform/modules/FeatureModule.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>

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

QString replaceEntities(QString text)
{
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "},
    };
    for (const auto& [entity, replacement] : kEntities)
        text.replace(QLatin1String(entity), QLatin1String(replacement));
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

QString stripMarkup(QString text)
{
    static const QRegularExpression scripts(QStringLiteral("<(script|style)[^>]*>[\\s\\S]*?</\\1>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
    text.replace(scripts, QStringLiteral(" "));
    text.replace(tags, QStringLiteral(" "));
    return replaceEntities(std::move(text));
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
    QString text = QString::fromUtf8(*xml);
    // Paragraph ends of slides, shared strings, Word and OpenDocument text.
    for (const char* end : {"</a:p>", "</si>", "</w:p>", "</text:p>", "</text:h>"})
        text.replace(QLatin1String(end), QStringLiteral("\n"));
    for (const char* tab : {"<w:tab/>", "<text:tab/>"})
        text.replace(QLatin1String(tab), QStringLiteral("\t"));
    return stripMarkup(std::move(text));
}

std::optional<QString> rtfText(const QString& path)
{
    const auto bytes = readAll(path);
    if (!bytes || !bytes->startsWith("{\\rtf"))
        return std::nullopt;
    return rtfToText(*bytes);
}

QString rtfToText(const QByteArray& rtf)
{
    // A small RTF reader: text of the body, \par and \line as line feeds,
    // \tab, \'hh in the document's ANSI code page, \uN with its fallback
    // characters skipped (\ucN), and the destinations that hold no body text
    // (font and colour tables, style sheets, document info, pictures, fields'
    // instructions and anything marked \*) left out.
    struct Group {
        bool skip = false;
        int unicodeSkip = 1;
    };
    static const QSet<QByteArray> kSkipped{"fonttbl",      "colortbl",  "stylesheet", "info",
                                           "pict",         "object",    "fldinst",    "header",
                                           "footer",       "xmlnstbl",  "listtable",  "listoverridetable",
                                           "rsidtbl",      "generator", "themedata",  "colorschememapping",
                                           "latentstyles", "datastore", "pgdsctbl"};
    QByteArray codec = "windows-1252";
    std::vector<Group> stack{Group{}};
    QString out;
    QByteArray pendingBytes; // \'hh bytes of one run, decoded together (multi-byte code pages)
    int skipChars = 0; // fallback characters still to skip after \uN
    const auto flushBytes = [&] {
        if (pendingBytes.isEmpty())
            return;
        QStringDecoder decoder(codec.constData());
        out += decoder.isValid() ? decoder.decode(pendingBytes) : QString::fromLatin1(pendingBytes);
        pendingBytes.clear();
    };
    const auto put = [&](const QString& s) {
        flushBytes();
        if (!stack.back().skip)
            out += s;
    };
    const qsizetype n = rtf.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = rtf[i];
        if (c == '{') {
            flushBytes();
            stack.push_back(stack.back());
            if (i + 2 < n && rtf[i + 1] == '\\' && rtf[i + 2] == '*')
                stack.back().skip = true;
            continue;
        }
        if (c == '}') {
            flushBytes();
            if (stack.size() > 1)
                stack.pop_back();
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        if (c != '\\') {
            if (skipChars > 0) {
                --skipChars;
                continue;
            }
            if (!stack.back().skip) {
                flushBytes();
                out += QChar::fromLatin1(c);
            }
            continue;
        }
        // A control word or symbol.
        if (i + 1 >= n)
            break;
        const char next = rtf[i + 1];
        if (next == '\\' || next == '{' || next == '}') {
            ++i;
            if (skipChars > 0) {
                --skipChars;
                continue;
            }
            put(QString(QChar::fromLatin1(next)));
            continue;
        }
        if (next == '\'') {
            if (i + 3 < n) {
                bool ok = false;
                const int byte = rtf.mid(i + 2, 2).toInt(&ok, 16);
                i += 3;
                if (skipChars > 0) {
                    --skipChars;
                    continue;
                }
                if (ok && !stack.back().skip)
                    pendingBytes.append(char(byte));
            } else {
                i = n;
            }
            continue;
        }
        if (next == '~') {
            ++i;
            put(QStringLiteral("\u00A0"));
            continue;
        }
        if (next == '-' || next == '_' || next == '*') {
            ++i;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(next))) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && std::isalpha(static_cast<unsigned char>(rtf[j])))
            ++j;
        const QByteArray word = rtf.mid(i + 1, j - i - 1);
        qsizetype k = j;
        if (k < n && (rtf[k] == '-' || std::isdigit(static_cast<unsigned char>(rtf[k])))) {
            ++k;
            while (k < n && std::isdigit(static_cast<unsigned char>(rtf[k])))
                ++k;
        }
        const bool hasParameter = k > j;
        const int parameter = hasParameter ? rtf.mid(j, k - j).toInt() : 0;
        if (k < n && rtf[k] == ' ')
            ++k; // the delimiting space belongs to the control word
        i = k - 1;

        if (kSkipped.contains(word)) {
            stack.back().skip = true;
        } else if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
            put(QStringLiteral("\n"));
        } else if (word == "tab" || word == "cell") {
            put(QStringLiteral("\t"));
        } else if (word == "ansicpg" && hasParameter) {
            codec = "windows-" + QByteArray::number(parameter);
        } else if (word == "uc" && hasParameter) {
            stack.back().unicodeSkip = parameter;
        } else if (word == "u" && hasParameter) {
            const char16_t unit = char16_t(parameter < 0 ? parameter + 65536 : parameter);
            put(QString(QChar(unit)));
            skipChars = stack.back().unicodeSkip;
        } else if (word == "emdash") {
            put(QStringLiteral("\u2014"));
        } else if (word == "endash") {
            put(QStringLiteral("\u2013"));
        } else if (word == "bullet") {
            put(QStringLiteral("\u2022"));
        } else if (word == "lquote" || word == "rquote") {
            put(QStringLiteral("'"));
        } else if (word == "ldblquote" || word == "rdblquote") {
            put(QStringLiteral("\""));
        }
    }
    flushBytes();
    return out;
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
