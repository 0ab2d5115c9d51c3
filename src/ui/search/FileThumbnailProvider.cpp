#include "ui/search/FileThumbnailProvider.h"

#include "capture/DocumentsModule.h"
#include "platform/modules/FeatureModule.h"

#include "ui/design/DesignIcons.h"
#include "ui/search/ImageJobResponse.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPixmap>

#include <algorithm>
#include <optional>

namespace tavrik {

namespace {

// Formats that cannot decode at a smaller size are read whole first; past
// this many pixels (about 200 MB of picture) the file keeps its icon.
constexpr qint64 kMaxFullDecodePixels = 50'000'000;

constexpr auto kPathEncoding = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QString encodePath(const QString& path)
{
    return QString::fromLatin1(QFile::encodeName(path).toBase64(kPathEncoding));
}

std::optional<QString> decodePath(const QString& encoded)
{
    const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), kPathEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QString path = QFile::decodeName(*decoded);
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    return path;
}

// The largest size of `size`'s shape inside `bounds`, never larger than `size`.
QSize fitted(QSize size, QSize bounds)
{
    if (size.width() <= bounds.width() && size.height() <= bounds.height())
        return size;
    return size.scaled(bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

bool hasThumbnail(const QMimeType& type)
{
    return type.inherits(QStringLiteral("application/pdf")) || type.name().startsWith(QLatin1String("image/"));
}

QImage pdfFirstPage(const QString& path)
{
    auto* draw = DocumentsModule::module().entry<DocumentsModule::PdfPagePicture>(DocumentsModule::kPdfPagePictureEntry);
    return draw ? draw(path, 0, FileThumbnailProvider::kThumbnailSize, QImage::Format_ARGB32) : QImage();
}

QImage scaledPicture(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return {};
    if (!reader.supportsOption(QImageIOHandler::ScaledSize) && qint64(stored.width()) * stored.height() > kMaxFullDecodePixels)
        return {};
    // The size to read is in the file's orientation; the bounds are upright.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? stored.transposed() : stored;
    const QSize target = fitted(upright, FileThumbnailProvider::kThumbnailSize);
    reader.setScaledSize(turned ? target.transposed() : target);
    return reader.read();
}

// Main thread: the icon theme keeps caches without locks.
QImage fileIcon(const QString& path, QSize size, const QColor& color)
{
    QMimeDatabase mimes;
    const QFileInfo info(path);
    // Only a regular file's contents are read; anything else goes by name.
    const QMimeType type = info.isFile() ? mimes.mimeTypeForFile(info) : mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (!icon.isNull()) {
        const QImage image = icon.pixmap(size, 1.0).toImage();
        if (!image.isNull())
            return image;
    }
    return ds::iconImage(QStringLiteral("doc"), size, color);
}

} // namespace

FileThumbnailProvider::FileThumbnailProvider()
{
    m_pool.setMaxThreadCount(2);
    m_pool.setObjectName(QStringLiteral("com.tavrik.Tavrik.fileThumbnail"));
}

FileThumbnailProvider::~FileThumbnailProvider() = default;

QQuickImageResponse* FileThumbnailProvider::requestImageResponse(const QString& id, const QSize& requestedSize)
{
    const QStringList parts = id.split(u'/');
    if (parts.size() == 2 && parts[0] == QLatin1String("picture")) {
        const std::optional<QString> path = decodePath(parts[1]);
        return new ImageJobResponse(
            [path]() -> ImageOutcome {
                if (!path || !QFileInfo(*path).isFile())
                    return {{}, QStringLiteral("Not a file")};
                QImage image = thumbnail(*path);
                if (image.isNull())
                    return {{}, QStringLiteral("No thumbnail for this file")};
                return {std::move(image), {}};
            },
            &m_pool);
    }
    bool colorOK = false;
    const QRgb rgba = parts.size() == 3 ? parts[1].toUInt(&colorOK, 16) : 0;
    const std::optional<QString> path =
        parts.size() == 3 && parts[0] == QLatin1String("icon") && colorOK ? decodePath(parts[2]) : std::nullopt;
    const QSize size = requestedSize.isEmpty() ? QSize(kIconSide, kIconSide) : requestedSize;
    return new ImageJobResponse(
        [path, size, color = QColor::fromRgba(rgba)]() -> ImageOutcome {
            if (!path)
                return {{}, QStringLiteral("Not a file address")};
            return {fileIcon(*path, size, color), {}};
        },
        nullptr);
}

QUrl FileThumbnailProvider::thumbnailSource(const QUrl& file)
{
    if (!file.isLocalFile())
        return {};
    // Decided by name alone, reading nothing on the caller's thread; a name
    // that tells nothing leaves it to the file's contents.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file.toLocalFile(), QMimeDatabase::MatchExtension);
    if (!type.isDefault() && !hasThumbnail(type))
        return {};
    return QUrl(QStringLiteral("image://%1/picture/%2").arg(QLatin1String(kId), encodePath(file.toLocalFile())));
}

QUrl FileThumbnailProvider::iconSource(const QUrl& file, const QColor& color)
{
    if (!file.isLocalFile())
        return {};
    return QUrl(QStringLiteral("image://%1/icon/%2/%3")
                    .arg(QLatin1String(kId), QString::number(color.rgba(), 16).rightJustified(8, u'0'), encodePath(file.toLocalFile())));
}

QImage FileThumbnailProvider::thumbnail(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isAbsolute() || !info.isFile())
        return {};
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    if (!hasThumbnail(type))
        return {};
    return type.inherits(QStringLiteral("application/pdf")) ? pdfFirstPage(path) : scaledPicture(path);
}

} // namespace tavrik
