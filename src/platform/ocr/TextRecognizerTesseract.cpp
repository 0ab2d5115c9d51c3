#include "platform/ocr/TextRecognizerTesseract.h"

#include "common/HeapRelease.h"
#include "common/Log.h"
#include "platform/ocr/RowRuns.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <leptonica/allheaders.h>

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <string>

namespace tavrik {

namespace {

struct PixDestroy {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDestroy>;

struct TextDelete {
    void operator()(char* text) const { delete[] text; }
};

// Grey copy of `rect` of the picture, one byte a pixel (Rec. 601 weights);
// `contrast` gets the span of its grey values.
PixPtr greyCrop(const RecognitionImage& image, const QRect& rect, int& contrast)
{
    unsigned darkest = 255;
    unsigned lightest = 0;
    PixPtr pix(pixCreate(rect.width(), rect.height(), 8));
    if (!pix)
        throw TextRecognitionError("out of memory");
    l_uint32* out = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (int y = 0; y < rect.height(); ++y) {
        const std::uint8_t* src = image.data + std::size_t(rect.y() + y) * std::size_t(image.bytesPerRow)
            + std::size_t(rect.x()) * std::size_t(image.bytesPerPixel);
        l_uint32* line = out + std::size_t(y) * std::size_t(wpl);
        if (image.bytesPerPixel == 1) {
            for (int x = 0; x < rect.width(); ++x) {
                SET_DATA_BYTE(line, x, src[x]);
                darkest = std::min<unsigned>(darkest, src[x]);
                lightest = std::max<unsigned>(lightest, src[x]);
            }
        } else {
            // Byte offsets of blue, green and red.
            const int b = image.alphaFirst ? 3 : 0;
            const int g = image.alphaFirst ? 2 : 1;
            const int r = image.alphaFirst ? 1 : 2;
            for (int x = 0; x < rect.width(); ++x, src += 4) {
                const unsigned grey = (29u * src[b] + 150u * src[g] + 77u * src[r]) >> 8;
                SET_DATA_BYTE(line, x, grey);
                darkest = std::min(darkest, grey);
                lightest = std::max(lightest, grey);
            }
        }
    }
    contrast = lightest >= darkest ? int(lightest - darkest) : 0;
    return pix;
}

// A line as read, with the engine's confidence in it (0 to 100).
struct ReadLine {
    RecognizedLine line;
    float confidence = 0;
};

struct Word {
    QString text;
    QRect box;
    std::vector<QRect> symbols;
};

// The words of a line joined by spaces. With `closeUp`, words closer than
// half the line's usual gap are one token: in monospaced fonts the engine
// splits "name.example. io" and "stable. brother" after a full stop, whose
// cell leaves a gap, or after an extension; their boxes almost touch or
// overlap while real spaces are a whole cell wide.
QString joined(const std::vector<Word>& words, bool closeUp, std::vector<QRect>* boxes = nullptr)
{
    std::vector<int> gaps;
    for (std::size_t i = 1; i < words.size(); ++i)
        gaps.push_back(words[i].box.left() - words[i - 1].box.right() - 1);
    int usual = 0;
    if (closeUp && gaps.size() >= 2) {
        std::vector<int> sorted = gaps;
        std::sort(sorted.begin(), sorted.end());
        usual = sorted[sorted.size() / 2];
    }
    QString text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].text.isEmpty())
            continue;
        const bool space = !text.isEmpty() && (!closeUp || 2 * gaps[i - 1] >= usual);
        if (space)
            text += u' ';
        if (boxes) {
            // A word the engine split and this joins is one box.
            if (space || boxes->empty())
                boxes->push_back(words[i].box);
            else
                boxes->back() = boxes->back().united(words[i].box);
        }
        text += words[i].text;
    }
    return text;
}

std::vector<QRect> symbolsOf(const std::vector<Word>& words)
{
    std::vector<QRect> symbols;
    for (const Word& word : words) {
        if (!word.text.isEmpty())
            symbols.insert(symbols.end(), word.symbols.begin(), word.symbols.end());
    }
    return symbols;
}

// Lines the engine is less sure of than this are read again when small.
constexpr float kUnsureConfidence = 90;
// Line boxes up to this high (pixels) hold text small enough that reading it
// at twice the size helps: up to about 14 pt at 96 dpi.
constexpr int kSmallLineHeight = 24;
// Lines English reads with less confidence than this go to the engine of
// both languages when they are mostly words (kProseShare), and all lines
// below kDoubtfulConfidence.
constexpr float kUnsureProseConfidence = 90;
// On a picture where Turkish was found, prose lines below this go too.
constexpr float kTurkishPageProseConfidence = 96;
constexpr double kProseShare = 0.7;
constexpr float kDoubtfulConfidence = 80;
// Pixels around a band read again, so its first and last lines are whole.
constexpr int kBandMargin = 4;

// The share of a line's tokens that are words of letters alone (a comma or
// full stop after them aside): prose, in whatever language, rather than
// identifiers, paths and numbers.
double proseShare(const QString& line)
{
    int tokens = 0;
    int words = 0;
    for (QStringView token : QStringView(line).split(u' ', Qt::SkipEmptyParts)) {
        ++tokens;
        while (token.size() > 1 && QStringView(u",.;:!?").contains(token.back()))
            token.chop(1);
        words += std::all_of(token.begin(), token.end(), [](QChar c) { return c.isLetter(); }) ? 1 : 0;
    }
    return tokens ? double(words) / tokens : 0.0;
}

// Letters of Turkish that English's model cannot give: a line holding one
// was read by the engine of both languages, and needed it. An e-mail
// address's "@" read as "ğ" does not count.
bool showsTurkish(const QString& line)
{
    const QString text = TextRecognizerTesseract::repairedIdentifiers(line);
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return QStringView(u"ğĞşŞıİ").contains(c); });
}

QString languageCode(const std::string& tesseractName)
{
    if (tesseractName == "eng")
        return QStringLiteral("en-US");
    if (tesseractName == "tur")
        return QStringLiteral("tr-TR");
    return {};
}

} // namespace

struct TextRecognizerTesseract::Impl {
    tesseract::TessBaseAPI api;
    QStringList languages;
    Layout layout = Layout::automaticThenSparse;
    Rereading rereading = Rereading::unsureSmallLines;
    QString datapath;
    // Tesseract's names of the languages this engine reads, '+' between.
    std::string models = "eng";
    bool loaded = false;
    // Pictures and bands the engine has read since it was made.
    std::uint64_t readings = 0;

    // Throws TextRecognitionError when no language data loads.
    void load()
    {
        // Dictionaries are load-time parameters: they must go in with Init.
        // These switches reach only the legacy engine; the LSTM engine loads
        // its word lists (about 4 MB a language) unless lstm_use_matrix is
        // off, which costs Turkish letters. Off, it also read 2 % more
        // identifiers on window pictures, but every line's confidence fell
        // by about 4, so clean prose would be read twice.
        const std::vector<std::string> names{"load_system_dawg", "load_freq_dawg", "debug_file"};
        const std::vector<std::string> values{"0", "0", "/dev/null"};
        const QByteArray path = datapath.toLocal8Bit();
        const char* pathArgument = datapath.isEmpty() ? nullptr : path.constData();
        if (api.Init(pathArgument, models.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
            throw TextRecognitionError("Tesseract language data could not be loaded");
        loaded = true;
    }

    void unload()
    {
        api.End();
        loaded = false;
        // End() leaves the word lists (about 8 MB for both languages) in
        // Tesseract's process-wide cache; only ones no recognizer uses go.
        tesseract::TessBaseAPI::ClearPersistentCache();
        // The models are many blocks below the mmap threshold; without a trim
        // the freed heap stays resident.
        HeapRelease::trim();
    }

    // The lines Tesseract finds on `pix`, which shows `rect` of the picture
    // `scale` times larger, in picture pixels. Setting the image again drops
    // the previous layout, which Recognize would otherwise reuse.
    std::vector<ReadLine> read(Pix* pix, tesseract::PageSegMode mode, const QRect& rect, float scale)
    {
        api.SetPageSegMode(mode);
        api.SetImage(pix);
        api.SetSourceResolution(int(96 * scale));
        if (api.Recognize(nullptr) != 0)
            throw TextRecognitionError("recognition failed");
        std::vector<ReadLine> lines;
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (!it)
            return lines;
        std::optional<ReadLine> line;
        std::vector<Word> words;
        const auto finish = [&] {
            if (line) {
                line->line.text = joined(words, rereading == Rereading::unsureSmallLines, &line->line.words);
                line->line.symbols = symbolsOf(words);
                if (!line->line.text.isEmpty())
                    lines.push_back(std::move(*line));
            }
            line.reset();
            words.clear();
        };
        const auto box = [&](tesseract::PageIteratorLevel level) -> std::optional<QRect> {
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!it->BoundingBox(level, &left, &top, &right, &bottom))
                return std::nullopt;
            return QRect(rect.x() + int(left / scale), rect.y() + int(top / scale), std::max(1, int((right - left) / scale)),
                         std::max(1, int((bottom - top) / scale)));
        };
        bool skipping = false; // a line without a box
        bool inWord = false; // a word with text and a box
        // Symbol by symbol, so that each word keeps its characters' boxes.
        do {
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                finish();
                const std::optional<QRect> lineBox = box(tesseract::RIL_TEXTLINE);
                skipping = !lineBox;
                inWord = false;
                if (lineBox)
                    line = ReadLine{{QString(), *lineBox}, it->Confidence(tesseract::RIL_TEXTLINE)};
            }
            if (skipping)
                continue;
            if (it->IsAtBeginningOf(tesseract::RIL_WORD)) {
                std::unique_ptr<char[], TextDelete> utf8(it->GetUTF8Text(tesseract::RIL_WORD));
                const std::optional<QRect> wordBox = box(tesseract::RIL_WORD);
                inWord = utf8 && wordBox;
                if (inWord)
                    words.push_back({QString::fromUtf8(utf8.get()).trimmed(), *wordBox, {}});
            }
            if (!inWord)
                continue;
            if (const std::optional<QRect> symbolBox = box(tesseract::RIL_SYMBOL))
                words.back().symbols.push_back(*symbolBox);
        } while (it->Next(tesseract::RIL_SYMBOL));
        finish();
        return lines;
    }

    // Reads bands of unsure small lines again at twice the size and keeps,
    // band by band, the reading the engine is surer of. A band spans the
    // picture's width: the first reading's boxes can miss the ends of a line
    // it split (selected text in an entry). `grey` is the picture's `rect` at
    // its own scale; `lines` are in picture pixels.
    void rereadUnsure(Pix* grey, const QRect& rect, std::vector<ReadLine>& lines)
    {
        rereadBands(
            *this, grey, 1, rect, lines,
            [](const ReadLine& line) { return line.confidence < kUnsureConfidence && line.line.box.height() <= kSmallLineHeight; },
            [](int) { return 2; });
    }

    // Lines this engine (English) read with little confidence, read again by
    // `others` (English and Turkish), small ones at twice the size as
    // rereadUnsure reads them; each band keeps the surer reading. Turkish
    // prose read in English comes out with "ş", "ğ" and "ı" lost at a
    // confidence of 72-93, English prose mostly above 90; once a band shows
    // Turkish, the rest of the picture's prose below 96 goes too. Identifiers
    // stay unsure in either language, so only their doubtful lines go, where
    // the second engine reads some glyphs better (2 points of the window
    // pictures' identifiers).
    // `load` loads `others` when they are needed and not loaded; false when
    // they cannot be.
    template <typename Load>
    void rereadInOthers(Impl& others, const Load& load, Pix* source, int sourceScale, const QRect& rect, std::vector<ReadLine>& lines)
    {
        const auto unsure = [](const ReadLine& line) {
            return line.confidence < kDoubtfulConfidence
                || (line.confidence < kUnsureProseConfidence && proseShare(line.line.text) >= kProseShare);
        };
        if (std::none_of(lines.begin(), lines.end(), unsure) || !load())
            return;
        const bool enlargeSmall = sourceScale == 1 && rereading == Rereading::unsureSmallLines;
        const auto enlarge = [&](int tallest) { return enlargeSmall && tallest <= kSmallLineHeight ? 2 : 1; };
        rereadBands(others, source, sourceScale, rect, lines, unsure, enlarge);
        // A picture that shows Turkish has more of it: English reads some of
        // its lines as surely as it reads unsure English prose.
        if (std::none_of(lines.begin(), lines.end(), [](const ReadLine& line) { return showsTurkish(line.line.text); }))
            return;
        rereadBands(
            others, source, sourceScale, rect, lines,
            [](const ReadLine& line) {
                return line.confidence < kTurkishPageProseConfidence && proseShare(line.line.text) >= kProseShare
                    && !showsTurkish(line.line.text);
            },
            enlarge);
    }

    // Bands of the lines `chosen` picks, read again by `reader` `enlarge(h)`
    // times larger (h: the tallest chosen line of the band, in picture
    // pixels); each band keeps whichever reading its engine is surer of.
    // `source` shows the picture's `rect` `sourceScale` times larger.
    template <typename Chosen, typename Enlarge>
    static void rereadBands(Impl& reader, Pix* source, int sourceScale, const QRect& rect, std::vector<ReadLine>& lines,
                            const Chosen& chosen, const Enlarge& enlarge)
    {
        std::vector<QRect> unsure;
        for (const ReadLine& line : lines) {
            if (chosen(line))
                unsure.push_back(line.line.box);
        }
        if (unsure.empty())
            return;
        std::sort(unsure.begin(), unsure.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
        // Rows, first to last, of each band: unsure lines a line apart or
        // closer share one.
        struct Band {
            int first;
            int last;
            int tallest;
        };
        std::vector<Band> bands;
        for (const QRect& box : unsure) {
            if (!bands.empty() && box.top() <= bands.back().last + box.height()) {
                bands.back().last = std::max(bands.back().last, box.bottom());
                bands.back().tallest = std::max(bands.back().tallest, box.height());
            } else {
                bands.push_back({box.top(), box.bottom(), box.height()});
            }
        }
        // A band takes in every line it touches, so none is read cut; bands
        // that then overlap are one.
        std::vector<std::pair<int, int>> rows;
        for (Band& band : bands) {
            for (const ReadLine& line : lines) {
                if (line.line.box.top() <= band.last && line.line.box.bottom() >= band.first) {
                    band.first = std::min(band.first, line.line.box.top());
                    band.last = std::max(band.last, line.line.box.bottom());
                }
            }
            rows.emplace_back(band.first, band.last);
        }
        const std::vector<std::pair<int, int>> merged = joinedRowRuns(std::move(rows));
        const auto tallestIn = [&](const std::pair<int, int>& run) {
            int tallest = 0;
            for (const Band& band : bands) {
                if (band.first >= run.first && band.last <= run.second)
                    tallest = std::max(tallest, band.tallest);
            }
            return tallest;
        };

        // The new reading of a band takes the place of its first line's.
        std::vector<std::vector<ReadLine>> rereadAt(lines.size());
        std::vector<bool> replaced(lines.size(), false);
        for (const auto& band : merged) {
            const int top = band.first;
            const int bottom = band.second;
            const QRect area = QRect(rect.left(), top - kBandMargin, rect.width(), bottom - top + 1 + 2 * kBandMargin).intersected(rect);
            const int width = area.width() * sourceScale;
            const int height = area.height() * sourceScale;
            PixPtr crop(pixCreate(width, height, 8));
            if (!crop)
                continue;
            pixRasterop(crop.get(), 0, 0, width, height, PIX_SRC, source, (area.x() - rect.x()) * sourceScale,
                        (area.y() - rect.y()) * sourceScale);
            const int times = enlarge(tallestIn(band));
            PixPtr larger(times > 1 ? pixScaleGrayLI(crop.get(), float(times), float(times)) : pixClone(crop.get()));
            if (!larger)
                continue;
            // Only lines centred inside the band count: the margin shows
            // slivers of the lines around it.
            const auto inside = [&](const QRect& box) { return box.center().y() >= top && box.center().y() <= bottom; };
            double before = 0, beforeWeight = 0, after = 0, afterWeight = 0;
            std::vector<ReadLine> again;
            ++reader.readings;
            for (ReadLine& line : reader.read(larger.get(), tesseract::PSM_AUTO, area, float(sourceScale * times))) {
                if (!inside(line.line.box))
                    continue;
                after += double(line.confidence) * double(line.line.text.size());
                afterWeight += double(line.line.text.size());
                again.push_back(std::move(line));
            }
            std::vector<std::size_t> old;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (replaced[i] || !inside(lines[i].line.box))
                    continue;
                before += double(lines[i].confidence) * double(lines[i].line.text.size());
                beforeWeight += double(lines[i].line.text.size());
                old.push_back(i);
            }
            // Confidence weighted by characters, so a short garbled line
            // cannot outvote the rest.
            if (again.empty() || old.empty() || after / afterWeight < before / std::max(beforeWeight, 1.0))
                continue;
            for (std::size_t i : old)
                replaced[i] = true;
            rereadAt[old.front()] = std::move(again);
        }
        std::vector<ReadLine> kept;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!replaced[i])
                kept.push_back(std::move(lines[i]));
            std::move(rereadAt[i].begin(), rereadAt[i].end(), std::back_inserter(kept));
        }
        lines = std::move(kept);
    }
};

TextRecognizerTesseract::TextRecognizerTesseract(const QString& datapath, Layout layout, Rereading rereading)
    : m_impl(std::make_unique<Impl>())
    , m_others(std::make_unique<Impl>())
{
    static std::once_flag warned;
    if (qgetenv("OMP_THREAD_LIMIT") != "1") {
        std::call_once(
            warned, [] { qCWarning(lcExtraction, "OMP_THREAD_LIMIT=1 was not set at start; text recognition will use several threads"); });
    }
    for (Impl* impl : {m_impl.get(), m_others.get()}) {
        impl->layout = layout;
        impl->rereading = rereading;
        impl->datapath = datapath;
    }
    m_others->models = "eng+tur";
    m_impl->load();
    std::vector<std::string> loaded;
    m_impl->api.GetLoadedLanguagesAsVector(&loaded);
    // The second engine loads when a line first needs it: English text may
    // never do.
    const QString turkish = QString::fromLocal8Bit(m_impl->api.GetDatapath()) + QStringLiteral("/tur.traineddata");
    if (QFileInfo::exists(turkish))
        loaded.push_back("tur");
    else
        m_others.reset();
    for (const char* preferred : {"eng", "tur"}) {
        if (std::find(loaded.begin(), loaded.end(), preferred) != loaded.end())
            m_impl->languages.append(languageCode(preferred));
    }
}

bool TextRecognizerTesseract::loadOthers()
{
    if (m_others->loaded)
        return true;
    try {
        m_others->load();
        return true;
    } catch (const TextRecognitionError& error) {
        // Turkish data that does not load now will not later: English alone.
        qCWarning(lcExtraction, "Text recognition reads English only: %s", error.what());
        m_others.reset();
        return false;
    }
}

TextRecognizerTesseract::~TextRecognizerTesseract()
{
    m_idleTimer.cancel();
    m_impl->api.End();
    if (m_others && m_others->loaded)
        m_others->api.End();
}

void TextRecognizerTesseract::unloadWhenIdle(Clock& clock, Clock::Duration idle)
{
    std::lock_guard lock(m_mutex);
    m_clock = &clock;
    m_idle = idle;
    m_lastUsed = clock.monotonicNow();
    m_idleTimer = clock.schedule(idle, [this] { unloadIfIdle(); });
}

bool TextRecognizerTesseract::isLoaded() const
{
    std::lock_guard lock(m_mutex);
    return m_impl->loaded || (m_others && m_others->loaded);
}

TextRecognizerTesseract::Readings TextRecognizerTesseract::readings() const
{
    std::lock_guard lock(m_mutex);
    return {m_impl->readings, m_others ? m_others->readings : 0};
}

// One timer per idle spell: a recognition only moves the last use, and the
// timer, when it fires early, waits out the rest.
void TextRecognizerTesseract::unloadIfIdle()
{
    std::lock_guard lock(m_mutex);
    const Clock::Duration since = std::chrono::duration_cast<Clock::Duration>(m_clock->monotonicNow() - m_lastUsed);
    if (since < m_idle) {
        m_idleTimer = m_clock->schedule(m_idle - since, [this] { unloadIfIdle(); });
        return;
    }
    const bool othersLoaded = m_others && m_others->loaded;
    if (othersLoaded)
        m_others->unload();
    if (m_impl->loaded || othersLoaded) {
        if (m_impl->loaded)
            m_impl->unload();
        qCInfo(lcExtraction, "Text recognition unloaded after %lld s without use",
               qlonglong(std::chrono::duration_cast<std::chrono::seconds>(m_idle).count()));
    }
}

std::shared_ptr<TextRecognizerTesseract> TextRecognizerTesseract::shared()
{
    static std::mutex mutex;
    static std::shared_ptr<TextRecognizerTesseract> engine;
    static bool tried = false;
    std::lock_guard lock(mutex);
    if (!tried) {
        tried = true;
        try {
            engine = std::make_shared<TextRecognizerTesseract>();
        } catch (const TextRecognitionError& error) {
            qCWarning(lcExtraction, "Text recognition is not available: %s", error.what());
        }
    }
    return engine;
}

QStringList TextRecognizerTesseract::supportedLanguages() const
{
    return m_impl->languages;
}

std::vector<RecognizedLine> TextRecognizerTesseract::recognize(const RecognitionImage& image, const QRect& region, RecognitionLevel level)
{
    if (!image.data || image.width <= 0 || image.height <= 0 || (image.bytesPerPixel != 1 && image.bytesPerPixel != 4)
        || image.bytesPerRow < image.width * image.bytesPerPixel)
        throw TextRecognitionError("unusable picture");
    const QRect rect = region.intersected(QRect(0, 0, image.width, image.height));
    if (rect.isEmpty())
        return {};

    int contrast = 0;
    PixPtr grey = greyCrop(image, rect, contrast);
    PixPtr pix;
    int scale = 1;
    if (level == RecognitionLevel::accurate && std::max(rect.width(), rect.height()) < kAccurateUpscaleBelow) {
        pix.reset(pixScaleGrayLI(grey.get(), 2.0f, 2.0f));
        if (pix)
            scale = 2;
    }
    if (!pix)
        pix.reset(pixClone(grey.get()));

    std::lock_guard lock(m_mutex);
    if (!m_impl->loaded)
        m_impl->load();
    if (m_clock) {
        m_lastUsed = m_clock->monotonicNow();
        if (!m_idleTimer.isActive())
            m_idleTimer = m_clock->schedule(m_idle, [this] { unloadIfIdle(); });
    }
    const auto clear = [&] {
        m_impl->api.Clear();
        if (m_others && m_others->loaded)
            m_others->api.Clear();
    };
    std::vector<ReadLine> read;
    try {
        // After a reading that found Turkish, the next (most often the same
        // window again) starts with both languages, as Tesseract itself
        // tries the language that last served first.
        const bool othersFirst = m_others && m_turkishLastRead && loadOthers();
        Impl& first = othersFirst ? *m_others : *m_impl;
        const Layout layout = first.layout;
        ++first.readings;
        read = first.read(pix.get(), layout == Layout::sparse ? tesseract::PSM_SPARSE_TEXT : tesseract::PSM_AUTO, rect, float(scale));
        if (read.empty() && layout == Layout::automaticThenSparse && contrast >= kBlankContrast) {
            ++first.readings;
            read = first.read(pix.get(), tesseract::PSM_SPARSE_TEXT, rect, float(scale));
        }
        if (scale == 1 && first.rereading == Rereading::unsureSmallLines)
            first.rereadUnsure(grey.get(), rect, read);
        if (m_others && !othersFirst)
            m_impl->rereadInOthers(
                *m_others, [this] { return loadOthers(); }, scale == 1 ? grey.get() : pix.get(), scale, rect, read);
        m_turkishLastRead =
            m_others && std::any_of(read.begin(), read.end(), [](const ReadLine& line) { return showsTurkish(line.line.text); });
    } catch (const TextRecognitionError&) {
        clear();
        throw;
    }
    clear();
    std::vector<RecognizedLine> lines;
    lines.reserve(read.size());
    for (ReadLine& line : read) {
        if (m_impl->rereading == Rereading::unsureSmallLines)
            line.line.text = repairedIdentifiers(line.line.text);
        lines.push_back(std::move(line.line));
    }
    return lines;
}

QString TextRecognizerTesseract::repairedIdentifiers(const QString& line)
{
    // "0x" read as a letter O (or ©, @, Q) before hex digits; an O among the
    // digits is a zero too. At least one digit, so words such as "Oxford" or
    // "Oxbead" stay as they are.
    static const QRegularExpression hex(QStringLiteral("(?<![\\p{L}\\p{N}_.@/-])[O©@Qo]x([0-9a-fA-FO]{3,})(?![\\p{L}\\p{N}_@/-])"));
    QString out;
    qsizetype from = 0;
    for (auto it = hex.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString digits = match.captured(1);
        digits.replace(u'O', u'0');
        if (!std::any_of(digits.cbegin(), digits.cend(), [](QChar c) { return c.isDigit(); }))
            continue;
        out += QStringView(line).mid(from, match.capturedStart() - from);
        out += QStringLiteral("0x") + digits;
        from = match.capturedEnd();
    }
    if (from == 0)
        out = line;
    else
        out += QStringView(line).mid(from);
    // The Turkish model reads an e-mail address's "@" as "ğ": only between an
    // ASCII local part and a domain with a dot.
    static const QRegularExpression mail(QStringLiteral(
        "(?<![\\p{L}\\p{N}._%+-])([A-Za-z0-9._%+-]+)ğ([A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,})(?![\\p{L}\\p{N}_-])"));
    out.replace(mail, QStringLiteral("\\1@\\2"));
    // Small bitmap fonts draw a full stop a pixel off a comma, and the engine
    // reads "AboveParent,yaml" and "11,9,32". Prose puts a space after a
    // comma; inside a file name, address or version it is a full stop. Not
    // in code (brackets, "="), nor between digit groups of three ("1,000").
    static const QRegularExpression token(QStringLiteral("[^\\s]+"));
    static const QRegularExpression comma(QStringLiteral("(?<=[\\p{L}\\p{N}]),(?=[\\p{L}\\p{N}])"));
    static const QRegularExpression thousands(QStringLiteral("^\\p{N}+(,\\p{N}{3})+$"));
    static const QRegularExpression code(QStringLiteral("[()\\[\\]{}=]"));
    for (auto it = token.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString word = match.captured();
        if (!word.contains(u',') || word.contains(code) || thousands.match(word).hasMatch())
            continue;
        QString mended = word;
        mended.replace(comma, QStringLiteral("."));
        if (mended != word)
            out.replace(match.capturedStart(), word.size(), mended); // same length: later matches stay in place
    }
    return out;
}

} // namespace tavrik
