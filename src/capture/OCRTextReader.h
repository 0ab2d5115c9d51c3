#pragma once

#include "platform/ocr/TextRecognizer.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace tavrik {

class PixelBuffer;

// The one text-recognition reader of the system, over the platform's engine.
// The capture chain asks recognizeText() for a frame or a region of it, in
// reading order, at the fast level; the file indexer and remember-now use the
// accurate level; the screen tools and the Rewind text mode take lines() with
// their positions.
//
// Regions of interest are normalised to the picture with the origin at the
// lower left (x, y of the bottom edge, width, height); line boxes come back
// normalised with the origin at the top left.
//
// No state of its own: safe from any thread (the engine serialises its work).
class OCRTextReader {
public:
    struct Recognized {
        QString text; // lines joined by "\n"
        int lineCount = 0;
    };

    struct Line {
        QString text;
        QRectF box; // normalised, top-left origin: x, y of the top edge, width, height
        bool operator==(const Line&) const = default;
    };

    // Vertical centres closer than this (fraction of the picture's height)
    // put two lines in one row.
    static constexpr double kRowTolerance = 0.008;

    // nullptr: the process's Tesseract engine (or none, when it cannot load:
    // then every request fails).
    explicit OCRTextReader(std::shared_ptr<TextRecognizer> engine = nullptr);
    // An engine still loading on another thread (nullptr when it could not
    // load): requests wait for it, so whoever builds the reader need not.
    explicit OCRTextReader(std::shared_future<std::shared_ptr<TextRecognizer>> loading);

    // "en-US", then "tr-TR", those the engine has; requests fall back to
    // English when it has neither.
    QStringList supportedLanguages() const;

    // Throws TextRecognitionError.
    Recognized recognizeText(const RecognitionImage& image, std::optional<QRectF> region, bool accurate) const;
    std::vector<Line> lines(const RecognitionImage& image, bool accurate) const;
    // The engine's lines within `pixels` of the picture, boxes in its pixels.
    // Throws TextRecognitionError.
    std::vector<RecognizedLine> pixelLines(const RecognitionImage& image, const QRect& pixels, bool accurate) const;

    // Lines in pixels of a picture of `width` x `height` as recognizeText
    // gives them: in reading order, joined by "\n".
    static Recognized compose(const std::vector<RecognizedLine>& lines, int width, int height);

    // Reading order: rows from the top (lines whose vertical centres lie
    // within kRowTolerance of the row's first line), each left to right. A
    // strict weak ordering, unlike a pairwise "same row" test, which is not
    // transitive. Equal lines keep their order.
    static void sortIntoReadingOrder(std::vector<Line>& lines);

    // The pixel rectangle of a normalised lower-left-origin region, cut to the
    // unit square first and rounded outwards; empty when nothing is left.
    static QRect pixelRegion(const QRectF& region, int width, int height);

    // Views for the engine; the picture must outlive the call. A QImage that is
    // not 32-bit RGB or 8-bit grey is converted into `storage`.
    static RecognitionImage view(const PixelBuffer& buffer);
    static RecognitionImage view(const QImage& image, QImage& storage);

private:
    static Line normalised(const RecognizedLine& line, int width, int height);
    // Throws TextRecognitionError when there is none.
    TextRecognizer& engine() const;

    // Ready from the start when the engine was given; get() is safe from any thread.
    std::shared_future<std::shared_ptr<TextRecognizer>> m_engine;
};

} // namespace tavrik
