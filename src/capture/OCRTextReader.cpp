#include "capture/OCRTextReader.h"

#include "platform/desktop/PixelBuffer.h"
#include "platform/ocr/TextRecognizerTesseract.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tavrik {

namespace {

std::shared_future<std::shared_ptr<TextRecognizer>> ready(std::shared_ptr<TextRecognizer> engine)
{
    std::promise<std::shared_ptr<TextRecognizer>> promise;
    promise.set_value(std::move(engine));
    return promise.get_future().share();
}

} // namespace

OCRTextReader::OCRTextReader(std::shared_ptr<TextRecognizer> engine)
    : m_engine(ready(engine ? std::move(engine) : std::shared_ptr<TextRecognizer>(TextRecognizerTesseract::shared())))
{
}

OCRTextReader::OCRTextReader(std::shared_future<std::shared_ptr<TextRecognizer>> loading)
    : m_engine(loading.valid() ? std::move(loading) : ready(nullptr))
{
}

QStringList OCRTextReader::supportedLanguages() const
{
    const std::shared_ptr<TextRecognizer>& engine = m_engine.get();
    return engine ? engine->supportedLanguages() : QStringList();
}

TextRecognizer& OCRTextReader::engine() const
{
    const std::shared_ptr<TextRecognizer>& engine = m_engine.get();
    if (!engine)
        throw TextRecognitionError("text recognition is not available");
    return *engine;
}

QRect OCRTextReader::pixelRegion(const QRectF& region, int width, int height)
{
    const QRectF unit = region.normalized().intersected(QRectF(0, 0, 1, 1));
    if (unit.isEmpty() || width <= 0 || height <= 0)
        return {};
    // Outwards, but a region made from whole pixels must come back exactly:
    // one column too many is a window frame's edge in the picture.
    constexpr double kSlack = 1e-6;
    const int left = int(std::floor(unit.left() * width + kSlack));
    const int right = int(std::ceil(unit.right() * width - kSlack));
    // Lower-left origin: the region's top edge is its largest y.
    const int top = int(std::floor((1.0 - unit.bottom()) * height + kSlack));
    const int bottom = int(std::ceil((1.0 - unit.top()) * height - kSlack));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersected(QRect(0, 0, width, height));
}

OCRTextReader::Recognized OCRTextReader::recognizeText(const RecognitionImage& image, std::optional<QRectF> region, bool accurate) const
{
    engine(); // without one the request fails, even for an empty region
    const QRect pixels = region ? pixelRegion(*region, image.width, image.height) : QRect(0, 0, image.width, image.height);
    if (pixels.isEmpty())
        return {};
    return compose(pixelLines(image, pixels, accurate), image.width, image.height);
}

OCRTextReader::Recognized OCRTextReader::compose(const std::vector<RecognizedLine>& found, int width, int height)
{
    std::vector<Line> lines;
    lines.reserve(found.size());
    for (const RecognizedLine& line : found)
        lines.push_back(normalised(line, width, height));
    sortIntoReadingOrder(lines);
    Recognized result;
    QStringList texts;
    for (const Line& line : lines)
        texts.append(line.text);
    result.text = texts.join(u'\n');
    result.lineCount = int(texts.size());
    return result;
}

std::vector<OCRTextReader::Line> OCRTextReader::lines(const RecognitionImage& image, bool accurate) const
{
    const auto found = pixelLines(image, QRect(0, 0, image.width, image.height), accurate);
    std::vector<Line> lines;
    lines.reserve(found.size());
    for (const RecognizedLine& line : found)
        lines.push_back(normalised(line, image.width, image.height));
    return lines;
}

std::vector<RecognizedLine> OCRTextReader::pixelLines(const RecognitionImage& image, const QRect& pixels, bool accurate) const
{
    return engine().recognize(image, pixels, accurate ? RecognitionLevel::accurate : RecognitionLevel::fast);
}

OCRTextReader::Line OCRTextReader::normalised(const RecognizedLine& line, int width, int height)
{
    return {line.text, QRectF(double(line.box.x()) / width, double(line.box.y()) / height, double(line.box.width()) / width,
                              double(line.box.height()) / height)};
}

void OCRTextReader::sortIntoReadingOrder(std::vector<Line>& lines)
{
    std::vector<std::size_t> order(lines.size());
    std::iota(order.begin(), order.end(), 0);
    const auto centre = [&](std::size_t i) { return lines[i].box.center().y(); };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return centre(a) < centre(b); });
    // Rows: each starts at its first (highest) line; a line joins while its
    // centre lies within the tolerance of that first line's.
    std::vector<std::size_t> rowOf(lines.size());
    std::size_t row = 0;
    double anchor = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k == 0 || centre(order[k]) - anchor > kRowTolerance) {
            if (k > 0)
                ++row;
            anchor = centre(order[k]);
        }
        rowOf[order[k]] = row;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (rowOf[a] != rowOf[b])
            return rowOf[a] < rowOf[b];
        return lines[a].box.left() < lines[b].box.left();
    });
    std::vector<Line> sorted;
    sorted.reserve(lines.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(lines[i]));
    lines = std::move(sorted);
}

RecognitionImage OCRTextReader::view(const PixelBuffer& buffer)
{
    return RecognitionImage{buffer.data(), buffer.width(), buffer.height(), buffer.bytesPerRow(), 4, buffer.format() == PixelFormat::argb};
}

RecognitionImage OCRTextReader::view(const QImage& image, QImage& storage)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        storage = image;
        break;
    case QImage::Format_Grayscale8:
        storage = image;
        return RecognitionImage{storage.constBits(), storage.width(), storage.height(), int(storage.bytesPerLine()), 1};
    default:
        storage = image.convertToFormat(QImage::Format_RGB32);
        break;
    }
    return RecognitionImage{storage.constBits(), storage.width(), storage.height(), int(storage.bytesPerLine()), 4};
}

} // namespace tavrik
