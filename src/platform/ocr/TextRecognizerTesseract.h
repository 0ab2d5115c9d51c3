#pragma once

#include "common/Clock.h"
#include "platform/ocr/TextRecognizer.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace tavrik {

// Tesseract 5 (LSTM engine) with English and Turkish, the legacy engine's
// dictionaries off so identifiers, code and names are read as they appear.
// The LSTM engine's own word lists stay: its beam search needs them to tell
// Turkish letters such as "Ş" from their Latin look-alikes.
//
// Two engines: English alone reads every picture first; one of English and
// Turkish reads again only the lines English was unsure of (prose below 90,
// anything below 80; on a picture where Turkish turned up, prose below 96)
// and each band keeps the surer reading. Both languages on every line cost
// 1.2-1.8 times English alone, since Tesseract retries every word it does
// not accept, identifiers above all, in the other language. After a reading
// that kept Turkish letters the next one starts with both languages, until
// one finds none. The second engine loads when a line first needs it.
//
// Loading the language data costs 70-200 ms, so the process keeps one engine
// (shared()) and every caller waits its turn on one lock: at most one
// recognition runs at a time. Tesseract's OpenMP build starts 4 threads per
// line unless OMP_THREAD_LIMIT=1 was in the environment when the process
// started, which costs several times the CPU on small machines; the engine
// logs a warning once when it is missing.
//
// fast reads the picture at its own scale; accurate first doubles pictures
// whose longer side is under 2,600 pixels, since screen text at 96 dpi is
// below the glyph size the models were trained on.
//
// At the fast level, small lines the engine is unsure of (confidence under
// 90, boxes up to 24 pixels high: terminals, interface text, identifiers in
// bitmap fonts) are read once more at twice the size, a band of neighbouring
// lines at a time, and the band keeps whichever reading the engine is surer
// of. Clean text of ordinary words stays above that confidence, so a page of
// prose costs one reading; a window full of hashes and paths costs about two
// and a half times as much as one reading.
// Words the engine split inside a token (after a full stop in a monospaced
// font, whose cell leaves a gap) are joined again when their boxes almost
// touch, and "0x" read as the letter O, an e-mail address's "@" read as
// "ğ", or a full stop read as a comma inside a token, is put right.
//
// Tesseract's automatic page layout finds nothing at all on some window
// crops with little text (a terminal of one line beside a frame edge), while
// its sparse-text layout reads them; on pages of text the two find the same.
// So the engine reads with the automatic layout and, when that finds no line
// on a picture that is not blank, once more with the sparse one.
//
// The loaded language data holds about 15 MB of heap for English alone and
// 30 MB more with the engine of both languages (word lists, character sets
// and ambiguity tables, the networks). With unloadWhenIdle the engines let
// it go once no recognition has run for that long (a still screen asks for
// none) and load again, under the same lock, when next needed.
class TextRecognizerTesseract final : public TextRecognizer {
public:
    enum class Layout {
        automatic, // page segmentation 3
        sparse, // page segmentation 11
        automaticThenSparse,
    };
    enum class Rereading {
        none, // one reading at the level's scale, the text as the engine gives it
        unsureSmallLines, // fast: unsure small lines again at twice the size; identifiers repaired
    };

    // A picture whose grey values span less than this shows no text.
    static constexpr int kBlankContrast = 24;

    // Throws TextRecognitionError when no language data loads. `datapath`
    // empty: Tesseract's own search (TESSDATA_PREFIX, then the built-in path).
    explicit TextRecognizerTesseract(const QString& datapath = {}, Layout layout = Layout::automaticThenSparse,
                                     Rereading rereading = Rereading::unsureSmallLines);
    ~TextRecognizerTesseract() override;

    // The process's engine, made on first use; nullptr when it cannot load.
    static std::shared_ptr<TextRecognizerTesseract> shared();

    // From now on, unloads the language data `idle` after the last
    // recognition; the timer runs on `clock`, which must outlive the engine.
    void unloadWhenIdle(Clock& clock, Clock::Duration idle);
    bool isLoaded() const;

    // Readings of pictures and bands by each engine since it was made.
    struct Readings {
        std::uint64_t english = 0;
        std::uint64_t withTurkish = 0;
    };
    Readings readings() const;

    QStringList supportedLanguages() const override;
    std::vector<RecognizedLine> recognize(const RecognitionImage& image, const QRect& region, RecognitionLevel level) override;

    static constexpr int kAccurateUpscaleBelow = 2600; // pixels, longer side

    // A recognised line with the engine's typical misreadings of identifiers
    // put right: "Ox1f3a" and "OxeO7d" are "0x1f3a" and "0xe07d",
    // "anna.kay7ğexample.org" is "anna.kay7@example.org", and
    // "docs/ReadMe,md" is "docs/ReadMe.md".
    static QString repairedIdentifiers(const QString& line);

private:
    struct Impl;
    void unloadIfIdle();
    // Loads the engine of both languages when it is not; false (and English
    // alone from then on) when its data does not load.
    bool loadOthers();

    std::unique_ptr<Impl> m_impl; // English
    std::unique_ptr<Impl> m_others; // English and Turkish; nullptr without Turkish data
    bool m_turkishLastRead = false; // the last reading kept Turkish letters
    mutable std::mutex m_mutex; // guards the engine and the idle state below
    Clock* m_clock = nullptr;
    Clock::Duration m_idle{};
    Clock::MonotonicTime m_lastUsed{};
    TimerHandle m_idleTimer;
};

} // namespace tavrik
