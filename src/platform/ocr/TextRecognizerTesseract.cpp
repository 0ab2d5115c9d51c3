#include "platform/ocr/TextRecognizerTesseract.h"

#include "common/HeapRelease.h"
#include "common/Log.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <leptonica/allheaders.h>

#include <algorithm>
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
    QString datapath;
    bool loaded = false;

    // Throws TextRecognitionError when no language data loads.
    void load()
    {
        // Dictionaries are load-time parameters: they must go in with Init.
        // These switches reach only the legacy engine; the LSTM engine loads
        // its word lists (about 4 MB a language) unless lstm_use_matrix is
        // off, which costs Turkish letters.
        const std::vector<std::string> names{"load_system_dawg", "load_freq_dawg", "debug_file"};
        const std::vector<std::string> values{"0", "0", "/dev/null"};
        const QByteArray path = datapath.toLocal8Bit();
        const char* pathArgument = datapath.isEmpty() ? nullptr : path.constData();
        int status = api.Init(pathArgument, "eng+tur", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false);
        if (status != 0)
            status = api.Init(pathArgument, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false);
        if (status != 0)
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

    // The lines Tesseract finds on `pix` (the picture's `rect`, `scale` times
    // larger), in picture pixels. Setting the image again drops the previous
    // layout, which Recognize would otherwise reuse.
    std::vector<RecognizedLine> read(Pix* pix, tesseract::PageSegMode mode, const QRect& rect, int scale)
    {
        api.SetPageSegMode(mode);
        api.SetImage(pix);
        api.SetSourceResolution(96 * scale);
        if (api.Recognize(nullptr) != 0)
            throw TextRecognitionError("recognition failed");
        std::vector<RecognizedLine> lines;
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (!it)
            return lines;
        do {
            std::unique_ptr<char[], TextDelete> utf8(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!utf8)
                continue;
            const QString text = QString::fromUtf8(utf8.get()).trimmed();
            if (text.isEmpty())
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                continue;
            const QRect box(rect.x() + left / scale, rect.y() + top / scale, std::max(1, (right - left) / scale),
                            std::max(1, (bottom - top) / scale));
            lines.push_back({text, box});
        } while (it->Next(tesseract::RIL_TEXTLINE));
        return lines;
    }
};

TextRecognizerTesseract::TextRecognizerTesseract(const QString& datapath, Layout layout)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->layout = layout;
    static std::once_flag warned;
    if (qgetenv("OMP_THREAD_LIMIT") != "1") {
        std::call_once(
            warned, [] { qCWarning(lcExtraction, "OMP_THREAD_LIMIT=1 was not set at start; text recognition will use several threads"); });
    }
    m_impl->datapath = datapath;
    m_impl->load();
    std::vector<std::string> loaded;
    m_impl->api.GetLoadedLanguagesAsVector(&loaded);
    for (const char* preferred : {"eng", "tur"}) {
        if (std::find(loaded.begin(), loaded.end(), preferred) != loaded.end())
            m_impl->languages.append(languageCode(preferred));
    }
}

TextRecognizerTesseract::~TextRecognizerTesseract()
{
    m_idleTimer.cancel();
    m_impl->api.End();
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
    return m_impl->loaded;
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
    if (m_impl->loaded) {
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
    PixPtr pix = greyCrop(image, rect, contrast);
    int scale = 1;
    if (level == RecognitionLevel::accurate && std::max(rect.width(), rect.height()) < kAccurateUpscaleBelow) {
        PixPtr larger(pixScaleGrayLI(pix.get(), 2.0f, 2.0f));
        if (larger) {
            pix = std::move(larger);
            scale = 2;
        }
    }

    std::lock_guard lock(m_mutex);
    if (!m_impl->loaded)
        m_impl->load();
    if (m_clock) {
        m_lastUsed = m_clock->monotonicNow();
        if (!m_idleTimer.isActive())
            m_idleTimer = m_clock->schedule(m_idle, [this] { unloadIfIdle(); });
    }
    tesseract::TessBaseAPI& api = m_impl->api;
    std::vector<RecognizedLine> lines;
    try {
        const Layout layout = m_impl->layout;
        lines = m_impl->read(pix.get(), layout == Layout::sparse ? tesseract::PSM_SPARSE_TEXT : tesseract::PSM_AUTO, rect, scale);
        if (lines.empty() && layout == Layout::automaticThenSparse && contrast >= kBlankContrast)
            lines = m_impl->read(pix.get(), tesseract::PSM_SPARSE_TEXT, rect, scale);
    } catch (const TextRecognitionError&) {
        api.Clear();
        throw;
    }
    api.Clear();
    return lines;
}

} // namespace tavrik
