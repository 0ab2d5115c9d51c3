#include "api/ScreenEyes.h"

#include "api/AIAccess.h"
#include "capture/OCRTextReader.h"
#include "capture/Redactor.h"
#include "capture/WindowContext.h"
#include "common/Text.h"
#include "platform/identity/AppIdentity.h"

#include <QBuffer>
#include <QImageWriter>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include <unistd.h>

namespace tavrik {

namespace {

double centreY(const QRectF& r)
{
    return r.y() + r.height() / 2;
}

} // namespace

ScreenEyes::Failure::Failure(const QString& message_, int status_)
    : std::runtime_error(message_.toStdString())
    , message(message_)
    , status(status_)
{
}

ScreenEyes::ScreenEyes(Seams seams, const AIAccess& access)
    : m_seams(std::move(seams))
    , m_access(access)
{
}

const QString& ScreenEyes::ownBundleID()
{
    return AppIdentity::ownAppID();
}

const QStringList& ScreenEyes::errorWords()
{
    static const QStringList words{
        QStringLiteral("error"),           QStringLiteral("exception"),     QStringLiteral("failed"),
        QStringLiteral("failure"),         QStringLiteral("fatal"),         QStringLiteral("crash"),
        QStringLiteral("traceback"),       QStringLiteral("undefined"),     QStringLiteral("cannot"),
        QStringLiteral("can't"),           QStringLiteral("not found"),     QStringLiteral("denied"),
        QStringLiteral("invalid"),         QStringLiteral("unexpected"),    QStringLiteral("warning"),
        QStringLiteral("panic"),           QStringLiteral("segmentation"),  QStringLiteral("timed out"),
        QStringLiteral("refused"),         QStringLiteral("hata"),          QStringLiteral("ba\u015far\u0131s\u0131z"),
        QStringLiteral("bulunamad\u0131"), QStringLiteral("ge\u00e7ersiz"), QStringLiteral("uyar\u0131"),
    };
    return words;
}

const QRegularExpression& ScreenEyes::errorPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(\b(4\d\d|5\d\d)\b|\bE[A-Z]{3,}\b|\b[A-Z][a-zA-Z]+Error\b)"));
    Q_ASSERT(pattern.isValid());
    return pattern;
}

std::optional<ScreenEyes::WindowInfo> ScreenEyes::windowInfo(const DesktopWindow& window, const QSet<QString>& excludedBundleIDs,
                                                             const QStringList& excludedTitles)
{
    if (window.layer != 0 || window.id == 0 || !window.bounds.isValid())
        return std::nullopt;
    if (window.bounds.width() <= 40 || window.bounds.height() <= 40)
        return std::nullopt;
    WindowInfo info;
    info.id = window.id;
    info.bundleID = window.appID;
    info.app = window.appName;
    info.title = window.title;
    info.frame = window.bounds;
    info.blocked = isBlocked(window, excludedBundleIDs, excludedTitles);
    return info;
}

bool ScreenEyes::isBlocked(const DesktopWindow& window, const QSet<QString>& excludedBundleIDs, const QStringList& excludedTitles)
{
    const QString lowerTitle = window.title.toLower();
    // Our own windows are known by process as well, as the capture chain does:
    // a window may not name its app before its desktop entry is installed.
    return window.appID == ownBundleID() || (window.pid != 0 && window.pid == qint64(::getpid()))
        || excludedBundleIDs.contains(window.appID) || PrivateWindowDetector::isPrivateWindow(window.appID, window.title)
        || std::any_of(excludedTitles.begin(), excludedTitles.end(),
                       [&](const QString& word) { return !word.isEmpty() && lowerTitle.contains(word.toLower()); });
}

std::vector<ScreenEyes::WindowInfo> ScreenEyes::windows() const
{
    const AIAccess::State policy = m_access.state();
    std::vector<WindowInfo> result;
    for (const DesktopWindow& window : m_seams.windowList->windows()) {
        if (auto info = windowInfo(window, policy.excludedBundleIDs, policy.excludedTitles))
            result.push_back(std::move(*info));
    }
    return result;
}

QString ScreenEyes::frontApp() const
{
    const std::optional<DesktopWindow> active = m_seams.windowList->activeWindow();
    return active ? active->appName : QString();
}

int ScreenEyes::displayCount() const
{
    const std::optional<ShareableContent> content = m_seams.pictures->shareableContent();
    return content ? int(content->displays.size()) : 0;
}

ScreenEyes::WindowInfo ScreenEyes::window(const QString& app, const std::optional<QString>& title) const
{
    const QString wanted = app.toLower();
    std::vector<WindowInfo> matches;
    for (WindowInfo& info : windows()) {
        const QString appName = info.app.toLower();
        if (info.bundleID.toLower() == wanted || appName == wanted || appName.contains(wanted))
            matches.push_back(std::move(info));
    }
    if (title) {
        const QString wantedTitle = title->toLower();
        std::erase_if(matches, [&](const WindowInfo& info) { return !info.title.toLower().contains(wantedTitle); });
    }
    if (matches.empty()) {
        QString message = QStringLiteral("No visible window of ") + app;
        if (title)
            message += QStringLiteral(" titled ") + *title;
        message += QStringLiteral(". Call list_windows to see what is open.");
        throw Failure(message, 404);
    }
    // Only the first match counts: a tool must not reach a private window's
    // sibling by accident of order.
    if (matches.front().blocked)
        throw Failure(kPrivateWindow, 403);
    return matches.front();
}

QImage ScreenEyes::image(const PixelBuffer& pixels)
{
    QImage out(pixels.width(), pixels.height(), QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const std::uint8_t* source = pixels.row(y);
        auto* target = reinterpret_cast<QRgb*>(out.scanLine(y));
        if (pixels.format() == PixelFormat::argb) {
            for (int x = 0; x < pixels.width(); ++x)
                target[x] = qRgb(source[4 * x + 1], source[4 * x + 2], source[4 * x + 3]);
        } else {
            for (int x = 0; x < pixels.width(); ++x)
                target[x] = qRgb(source[4 * x + 2], source[4 * x + 1], source[4 * x]);
        }
    }
    return out;
}

ScreenEyes::Shot ScreenEyes::shot(const std::optional<QString>& app, const std::optional<QString>& title,
                                  std::optional<std::int64_t> display) const
{
    const std::optional<ShareableContent> content = m_seams.pictures->shareableContent();
    if (!content)
        throw Failure(kNoPermission, 403);
    const auto take = [](const auto& grab) {
        try {
            PixelBufferPtr pixels = grab();
            if (!pixels)
                throw Failure(kScreenshotFailed, 500);
            return image(*pixels);
        } catch (const Failure&) {
            throw;
        } catch (const std::exception&) {
            throw Failure(kScreenshotFailed, 500);
        }
    };

    if (app) {
        const WindowInfo chosen = window(*app, title);
        if (std::find(content->windows.begin(), content->windows.end(), chosen.id) == content->windows.end())
            throw Failure(kWindowClosed, 404);
        Shot result;
        result.image = take([&] { return m_seams.pictures->windowPicture(chosen.id); });
        result.frame = QRectF(chosen.frame);
        result.app = chosen.app;
        result.title = chosen.title;
        return result;
    }

    const std::int64_t number = display.value_or(0);
    if (number < 0 || number >= std::int64_t(content->displays.size()))
        throw Failure(kNoSuchDisplay, 404);
    const QRect frame = content->displays[std::size_t(number)];
    // Every blocked window, small ones and popups included (the tool's list
    // leaves those out, the picture must not show them), all windows of the
    // excluded apps, and inside the picture taker every window of this
    // process, panels the list does not show included.
    const AIAccess::State policy = m_access.state();
    std::vector<std::uint32_t> black;
    for (const DesktopWindow& window : m_seams.windowList->windows()) {
        if (isBlocked(window, policy.excludedBundleIDs, policy.excludedTitles)
            && std::find(content->windows.begin(), content->windows.end(), window.id) != content->windows.end())
            black.push_back(window.id);
    }
    Shot result;
    result.image = take([&] { return m_seams.pictures->displayPicture(frame, black, policy.excludedBundleIDs); });
    result.frame = QRectF(frame);
    return result;
}

ScreenEyes::Lines ScreenEyes::lines(const Shot& shot) const
{
    const OCRTextReader reader(m_seams.recognizer);
    QImage storage;
    const std::vector<OCRTextReader::Line> found = reader.lines(OCRTextReader::view(shot.image, storage), true);
    Lines result;
    const Redactor& redactor = Redactor::standard();
    const QRectF& frame = shot.frame;
    for (const OCRTextReader::Line& line : found) {
        Redactor::Result redacted = redactor.redact(line.text);
        result.redacted += redacted.count;
        const QRectF box(frame.x() + line.box.x() * frame.width(), frame.y() + line.box.y() * frame.height(),
                         line.box.width() * frame.width(), line.box.height() * frame.height());
        result.lines.push_back({std::move(redacted.text), QRectF(box.toAlignedRect())});
    }
    readingOrder(result.lines);
    return result;
}

void ScreenEyes::readingOrder(std::vector<TextLine>& lines)
{
    // Rows are grown from their highest line: a line joins the row when its
    // centre lies within the tolerance of that first line's centre, the
    // tolerance being the larger of 4 and half the smaller height. Ordering
    // by (row, left edge) is a strict weak ordering, which a pairwise "same
    // row" test is not (it is not transitive), so the sort stays well defined.
    std::vector<std::size_t> order(lines.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return centreY(lines[a].frame) < centreY(lines[b].frame); });
    std::vector<std::size_t> rowOf(lines.size());
    std::size_t row = 0;
    std::size_t anchor = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t i = order[k];
        if (k > 0) {
            const double tolerance = std::max(4.0, std::min(lines[anchor].frame.height(), lines[i].frame.height()) / 2);
            if (centreY(lines[i].frame) - centreY(lines[anchor].frame) > tolerance) {
                ++row;
                anchor = i;
            }
        } else {
            anchor = i;
        }
        rowOf[i] = row;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (rowOf[a] != rowOf[b])
            return rowOf[a] < rowOf[b];
        return lines[a].frame.left() < lines[b].frame.left();
    });
    std::vector<TextLine> sorted;
    sorted.reserve(lines.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(lines[i]));
    lines = std::move(sorted);
}

std::optional<ScreenEyes::TextLine> ScreenEyes::find(const QString& text, const std::vector<TextLine>& lines)
{
    const QString needle = trimmedSpacesAndTabs(text.toLower()).toString();
    if (needle.isEmpty())
        return std::nullopt;
    for (const TextLine& line : lines) {
        if (trimmedSpacesAndTabs(line.text.toLower()) == needle)
            return line;
    }
    const TextLine* best = nullptr;
    for (const TextLine& line : lines) {
        if (line.text.toLower().contains(needle) && (!best || line.text.size() < best->text.size()))
            best = &line;
    }
    return best ? std::optional<TextLine>(*best) : std::nullopt;
}

std::vector<ScreenEyes::TextLine> ScreenEyes::errorLines(const std::vector<TextLine>& lines)
{
    std::vector<TextLine> kept;
    for (const TextLine& line : lines) {
        const QString lower = line.text.toLower();
        const bool word = std::any_of(errorWords().begin(), errorWords().end(), [&](const QString& w) { return lower.contains(w); });
        if (word || errorPattern().match(line.text).hasMatch())
            kept.push_back(line);
    }
    return kept;
}

ScreenEyes::Shot ScreenEyes::crop(const Shot& shot, const QRectF& rect)
{
    const QRectF region = rect.normalized().intersected(shot.frame);
    if (region.isEmpty() || region.width() <= 4 || region.height() <= 4)
        throw Failure(kRegionOutside, 400);
    const double xScale = shot.image.width() / shot.frame.width();
    const double yScale = shot.image.height() / shot.frame.height();
    const QRect pixels = QRectF((region.x() - shot.frame.x()) * xScale, (region.y() - shot.frame.y()) * yScale, region.width() * xScale,
                                region.height() * yScale)
                             .toAlignedRect()
                             .intersected(shot.image.rect());
    Shot result;
    if (!pixels.isEmpty())
        result.image = shot.image.copy(pixels);
    if (result.image.isNull())
        throw Failure(kCropFailed, 500);
    result.frame = region;
    result.app = shot.app;
    result.title = shot.title;
    return result;
}

std::optional<QByteArray> ScreenEyes::jpeg(const QImage& image, int maxWidth)
{
    if (image.isNull())
        return std::nullopt;
    QImage picture = image;
    if (maxWidth < image.width()) {
        const int height = int(std::int64_t(maxWidth) * image.height() / image.width());
        if (maxWidth <= 0 || height <= 0)
            return std::nullopt;
        picture = image.convertToFormat(QImage::Format_RGB32).scaled(maxWidth, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (picture.isNull())
            return std::nullopt;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(70);
    if (!writer.write(picture))
        return std::nullopt;
    return bytes;
}

double ScreenEyes::pixelScale(const QRectF&) const
{
    return 1.0; // X11 screen coordinates are pixels
}

void ScreenEyes::warmUp()
{
    {
        std::lock_guard lock(m_warmUpMutex);
        if (m_warmedUp)
            return;
        m_warmedUp = true;
    }
    std::shared_ptr<TextRecognizer> recognizer = m_seams.recognizer;
    QThreadPool::globalInstance()->start(
        [recognizer] {
            try {
                QImage blank(64, 32, QImage::Format_RGB32);
                blank.fill(Qt::white);
                const OCRTextReader reader(recognizer);
                QImage storage;
                (void)reader.lines(OCRTextReader::view(blank, storage), true);
            } catch (...) {
                // Only a warm-up: the first real look reports any failure.
            }
        },
        -1);
}

} // namespace tavrik
