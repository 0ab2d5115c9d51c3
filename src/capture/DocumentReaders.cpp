#include "capture/DocumentReaders.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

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

struct ZipClose {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

QRegularExpression memberPattern(const QString& glob)
{
    return QRegularExpression(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(glob).replace(QStringLiteral("\\*"), QStringLiteral("[^/]*"))));
}

void silencePoppler()
{
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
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

QString fromUstring(const poppler::ustring& text)
{
    const poppler::byte_array utf8 = text.to_utf8();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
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
    int error = 0;
    std::unique_ptr<zip_t, ZipClose> archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
    if (!archive)
        return std::nullopt;
    std::vector<QRegularExpression> patterns;
    for (const QString& glob : memberPatterns)
        patterns.push_back(memberPattern(glob));
    QByteArray xml;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count && xml.size() < kMaxZippedBytes; ++i) {
        const char* name = zip_get_name(archive.get(), zip_uint64_t(i), 0);
        if (!name)
            continue;
        const QString member = QString::fromUtf8(name);
        if (std::none_of(patterns.begin(), patterns.end(), [&](const QRegularExpression& p) { return p.match(member).hasMatch(); }))
            continue;
        std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(archive.get(), zip_uint64_t(i), 0));
        if (!file)
            continue;
        char buffer[64 * 1024];
        zip_int64_t n = 0;
        while (xml.size() < kMaxZippedBytes && (n = zip_fread(file.get(), buffer, sizeof buffer)) > 0)
            xml.append(buffer, qsizetype(std::min<zip_int64_t>(n, kMaxZippedBytes - xml.size())));
    }
    // Invalid sequences are repaired, as a cut at the byte limit may split one.
    QString text = QString::fromUtf8(xml);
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
    silencePoppler();
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    if (!document || document->is_locked())
        return std::nullopt;
    const int pages = document->pages();
    QStringList texts;
    for (int i = 0; i < pages; ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        texts << (page ? fromUstring(page->text()) : QString());
    }
    const QString text = texts.join(u'\n');
    if (letterCount(text) > 40 * std::min(pages, 3))
        return text;

    // A scanned document: its first pages' pictures are read instead.
    QStringList recognised;
    if (ocr) {
        poppler::page_renderer renderer;
        renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
        renderer.set_image_format(poppler::image::format_gray8);
        for (int i = 0; i < std::min(pages, kMaxPdfPagesRecognised); ++i) {
            std::unique_ptr<poppler::page> page(document->create_page(i));
            if (!page)
                continue;
            const poppler::rectf box = page->page_rect(poppler::media_box);
            const double longer = std::max(box.width(), box.height());
            if (longer <= 0)
                continue;
            const double dpi = 72.0 * kPdfPageLongerSide / longer;
            const poppler::image image = renderer.render_page(page.get(), dpi, dpi);
            if (!image.is_valid())
                continue;
            const RecognitionImage view{reinterpret_cast<const std::uint8_t*>(image.const_data()), image.width(), image.height(),
                                        image.bytes_per_row(), 1};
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
