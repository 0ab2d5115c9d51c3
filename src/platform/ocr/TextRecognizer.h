#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tavrik {

// A failure of the recognition engine (not loaded, bad image); the capture
// chain reads it as empty text.
class TextRecognitionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A picture to read, borrowed from its owner for the call: 4 bytes a pixel
// (blue, green, red, alpha in memory, as X11 frames and QImage's 32-bit
// formats hold them on little-endian machines; or alpha first) or 1 byte of
// grey.
struct RecognitionImage {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    int bytesPerPixel = 4; // 4 or 1 (grey)
    bool alphaFirst = false; // 4 bytes: A, R, G, B in memory
};

enum class RecognitionLevel {
    fast, // the capture chain: the picture as it is
    accurate, // work the user waits for or that runs in the background
};

// One text line as the engine found it.
struct RecognizedLine {
    QString text;
    QRect box; // image pixels, top-left origin
    // The boxes of the text's characters other than spaces, in order, in
    // image pixels; empty when the engine does not tell. Where their count
    // is not the count of those characters, they do not belong to the text.
    std::vector<QRect> symbols = {};
    // The boxes of the text's words (runs of characters between spaces), in
    // order, in image pixels; empty when the engine does not tell.
    std::vector<QRect> words = {};
    bool operator==(const RecognizedLine&) const = default;

    // Moves the line and all its boxes, as when a crop's lines go back into
    // the whole picture.
    void translate(int dx, int dy)
    {
        box.translate(dx, dy);
        for (QRect& symbol : symbols)
            symbol.translate(dx, dy);
        for (QRect& word : words)
            word.translate(dx, dy);
    }
};

// Optical character recognition. recognize() may be called from any thread;
// implementations serialise the work themselves.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;

    // Preferred recognition languages the engine has, as BCP 47 codes in the
    // order "en-US", "tr-TR"; empty when it has none of them.
    virtual QStringList supportedLanguages() const = 0;

    // Lines found inside `region` (image pixels; it is cut to the image), in
    // the engine's order. Throws TextRecognitionError.
    virtual std::vector<RecognizedLine> recognize(const RecognitionImage& image, const QRect& region, RecognitionLevel level) = 0;
};

} // namespace tavrik
