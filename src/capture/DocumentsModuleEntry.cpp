// The documents module's entry points (see DocumentsModule.h): PDFs through
// poppler, zip archives through libzip.
#include "capture/DocumentsModule.h"

#include <QFile>
#include <QRegularExpression>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <zip.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace {

std::unique_ptr<poppler::document> openPdf(const QString& path)
{
    static std::once_flag once;
    // Poppler writes its complaints about damaged files to stderr otherwise.
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    if (!document || document->is_locked())
        return nullptr;
    return document;
}

QString fromUstring(const poppler::ustring& text)
{
    const poppler::byte_array utf8 = text.to_utf8();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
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

} // namespace

extern "C" Q_DECL_EXPORT std::optional<QStringList> tavrikPdfPageTexts(const QString& path)
{
    const std::unique_ptr<poppler::document> document = openPdf(path);
    if (!document)
        return std::nullopt;
    QStringList texts;
    for (int i = 0; i < document->pages(); ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        texts << (page ? fromUstring(page->text()) : QString());
    }
    return texts;
}

extern "C" Q_DECL_EXPORT QImage tavrikPdfPagePicture(const QString& path, int index, QSize bounds, QImage::Format format)
{
    if (format != QImage::Format_Grayscale8 && format != QImage::Format_ARGB32)
        return {};
    const std::unique_ptr<poppler::document> document = openPdf(path);
    if (!document || index < 0 || index >= document->pages())
        return {};
    std::unique_ptr<poppler::page> page(document->create_page(index));
    if (!page)
        return {};
    const poppler::rectf box = page->page_rect();
    double width = box.width();
    double height = box.height();
    // The page's own rotation is applied when drawn.
    if (page->orientation() == poppler::page::landscape || page->orientation() == poppler::page::seascape)
        std::swap(width, height);
    if (width <= 0 || height <= 0 || bounds.isEmpty())
        return {};
    const double dpi = 72.0 * std::min(bounds.width() / width, bounds.height() / height);

    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    renderer.set_image_format(format == QImage::Format_Grayscale8 ? poppler::image::format_gray8 : poppler::image::format_argb32);
    const poppler::image drawn = renderer.render_page(page.get(), dpi, dpi);
    if (!drawn.is_valid())
        return {};
    return QImage(reinterpret_cast<const uchar*>(drawn.const_data()), drawn.width(), drawn.height(), drawn.bytes_per_row(), format).copy();
}

extern "C" Q_DECL_EXPORT std::optional<QByteArray> tavrikZippedMembers(const QString& path, const QStringList& memberPatterns,
                                                                      qint64 maxBytes)
{
    int error = 0;
    std::unique_ptr<zip_t, ZipClose> archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
    if (!archive)
        return std::nullopt;
    std::vector<QRegularExpression> patterns;
    for (const QString& glob : memberPatterns)
        patterns.push_back(memberPattern(glob));
    QByteArray bytes;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count && bytes.size() < maxBytes; ++i) {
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
        while (bytes.size() < maxBytes && (n = zip_fread(file.get(), buffer, sizeof buffer)) > 0)
            bytes.append(buffer, qsizetype(std::min<zip_int64_t>(n, maxBytes - bytes.size())));
    }
    return bytes;
}

// The program calls them through these types.
static_assert(std::is_same_v<decltype(tavrikPdfPageTexts), tavrik::DocumentsModule::PdfPageTexts>);
static_assert(std::is_same_v<decltype(tavrikPdfPagePicture), tavrik::DocumentsModule::PdfPagePicture>);
static_assert(std::is_same_v<decltype(tavrikZippedMembers), tavrik::DocumentsModule::ZippedMembers>);
