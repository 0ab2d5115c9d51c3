#include "capture/TextExtractor.h"
#include "common/Log.h"
#include "common/Text.h"

#include <algorithm>
#include <thread>

namespace tavrik {

const AXTextReader::Budget TextExtractor::kFrontBudget{1200, 28, 60000, 20000, 0.12, true, 1500};
const AXTextReader::Budget TextExtractor::kSecondaryBudget{500, 28, 60000, 20000, 0.08, true, 1500};

namespace {

// A pixel rectangle of the buffer to a normalised lower-left-origin region;
// nothing when it lies off the picture.
std::optional<QRectF> normalisedRegion(const QRectF& pixels, int width, int height)
{
    const QRectF clipped = pixels.intersected(QRectF(0, 0, width, height));
    if (clipped.isEmpty() || clipped.width() <= 0 || clipped.height() <= 0)
        return std::nullopt;
    return QRectF(clipped.left() / width, 1.0 - clipped.bottom() / height, clipped.width() / width, clipped.height() / height);
}

} // namespace

// ---- BrowserHealth ---------------------------------------------------------

void BrowserHealthWindow::record(std::int64_t elements, std::int64_t webAreaCharacters, double milliseconds)
{
    slow.push_back(milliseconds > kSlowMillis);
    empty.push_back(elements > 0 && webAreaCharacters == 0);
    if (slow.size() > kWindow)
        slow.erase(slow.begin());
    if (empty.size() > kWindow)
        empty.erase(empty.begin());
}

BrowserHealthWindow::Verdict BrowserHealthWindow::verdict() const
{
    const auto bad = [](const std::vector<bool>& list) { return list.size() == kWindow && std::count(list.begin(), list.end(), true) > 5; };
    if (bad(empty))
        return Verdict::empty;
    if (bad(slow))
        return Verdict::slow;
    return Verdict::healthy;
}

std::pair<BrowserHealthWindow::Verdict, BrowserHealthWindow::Verdict>
BrowserHealth::record(const QString& bundleID, std::int64_t elements, std::int64_t webAreaCharacters, double milliseconds)
{
    std::lock_guard lock(m_mutex);
    BrowserHealthWindow window = m_windows.value(bundleID);
    const auto before = window.verdict();
    window.record(elements, webAreaCharacters, milliseconds);
    if (m_windows.size() > kMaxBrowsers)
        m_windows.clear();
    m_windows.insert(bundleID, window);
    return {before, window.verdict()};
}

int BrowserHealth::size() const
{
    std::lock_guard lock(m_mutex);
    return int(m_windows.size());
}

// ---- TextExtractor ---------------------------------------------------------

TextExtractor::TextExtractor(std::shared_ptr<ContextProvider> contextProvider, std::shared_ptr<OCRTextReader> ocr, const Clock& clock,
                             Pause pause)
    : m_contextProvider(std::move(contextProvider))
    , m_ocr(ocr ? std::move(ocr) : std::make_shared<OCRTextReader>())
    , m_clock(clock)
    , m_pause(pause ? std::move(pause) : Pause([](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }))
    , m_axReader(kFrontBudget, clock)
    , m_secondaryReader(kSecondaryBudget, clock)
    , m_reader(m_ocr, clock)
{
}

double TextExtractor::millisSince(Clock::MonotonicTime start) const
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(m_clock.monotonicNow() - start).count()) / 1e6;
}

bool TextExtractor::meetsMinimum(const AXTextReader::Result& result, bool browser)
{
    const std::int64_t characters = browser ? result.webAreaCharacters : std::int64_t(graphemeCount(result.text));
    return characters >= kMinimumCharacters;
}

std::optional<IncrementalReader::Key> TextExtractor::regionKey(std::int64_t owner, const CapturedFrame& frame,
                                                              const std::optional<QRectF>& region)
{
    if (!frame.pixelBuffer)
        return std::nullopt;
    const int width = frame.pixelBuffer->width();
    const int height = frame.pixelBuffer->height();
    return IncrementalReader::Key{owner, region ? OCRTextReader::pixelRegion(*region, width, height) : QRect(0, 0, width, height)};
}

QString TextExtractor::recognize(const CapturedFrame& frame, const IncrementalReader::Plan& plan)
{
    if (!frame.pixelBuffer || plan.key.pixels.isEmpty())
        return {};
    try {
        const Clock::MonotonicTime start = m_clock.monotonicNow();
        const IncrementalReader::Reading reading = m_reader.read(plan, OCRTextReader::view(*frame.pixelBuffer));
        qCDebug(lcExtraction, "Recognised %lld pixels of %dx%d%s in %.0f ms", qlonglong(reading.recognisedPixels), plan.key.pixels.width(),
                plan.key.pixels.height(), reading.whole ? " (whole)" : "", millisSince(start));
        return reading.text.text;
    } catch (const TextRecognitionError&) {
        return {};
    }
}

QString TextExtractor::recognizeDisplay(const CapturedFrame& frame)
{
    // Apart from every process id.
    constexpr std::int64_t kDisplayOwners = std::int64_t(1) << 40;
    const auto key = regionKey(kDisplayOwners + frame.displayID, frame, std::nullopt);
    if (!key)
        return {};
    return recognize(frame, m_reader.plan(*key, OCRTextReader::view(*frame.pixelBuffer)));
}

ExtractedText TextExtractor::extract(const CapturedFrame& frame, std::int32_t pid, const QString& bundleID, bool trusted)
{
    const auto family = PrivateWindowDetector::browsers().constFind(bundleID);
    const bool browser = family != PrivateWindowDetector::browsers().constEnd();
    const bool chromium = browser && *family == BrowserFamily::chromium;

    std::int64_t axElements = 0;
    double axMillis = 0;
    if (trusted && m_contextProvider->canReadAX(bundleID)) {
        const Clock::MonotonicTime start = m_clock.monotonicNow();
        const AXElement app = m_contextProvider->applicationElement(pid);
        const AXElement window = ContextProvider::frontWindowElement(app);
        if (!window) {
            axMillis = millisSince(start);
        } else {
            AXTextReader::Result result = m_axReader.read(window);
            if (browser && result.elementsVisited >= 1 && result.webAreaCharacters == 0) {
                // The page's document is often still empty right after a load.
                m_pause(kBrowserRereadPause);
                result = m_axReader.read(window);
            }
            axMillis = millisSince(start);
            axElements = result.elementsVisited;
            if (chromium) {
                const auto [before, after] = m_health.record(bundleID, result.elementsVisited, result.webAreaCharacters, axMillis);
                if (before == BrowserHealthWindow::Verdict::healthy && after != BrowserHealthWindow::Verdict::healthy) {
                    m_contextProvider->demoteBrowser(bundleID);
                    if (m_onBrowserDemoted)
                        m_onBrowserDemoted(bundleID, after);
                }
            }
            if (meetsMinimum(result, browser))
                return ExtractedText{result.text, TextSource::accessibility, axElements, axMillis, 0, result.truncated, 0, false, false};
        }
    }

    // A front window on another display shows nothing in this picture, and
    // reading the whole picture instead would file this display's text
    // under that window's app.
    std::optional<QRectF> region;
    if (frame.pixelBuffer) {
        const int width = frame.pixelBuffer->width();
        const int height = frame.pixelBuffer->height();
        if (const std::optional<QRect> bounds = m_contextProvider->windowFrame(pid)) {
            const QRect mainDisplay = m_contextProvider->mainDisplayFrame();
            region = boundsRegion(*bounds, mainDisplay, width, height);
            if (!region && !mainDisplay.isEmpty())
                return ExtractedText{QString(), TextSource::ocr, axElements, axMillis, 0, false, 0, false, false};
        }
        if (!region)
            region = dirtyRegion(frame.dirtyRects, width, height);
    }

    // What this reading recognises decides how long the gate then stays
    // shut; a window with nothing new costs nothing and passes a shut gate.
    const Clock::MonotonicTime start = m_clock.monotonicNow();
    const std::optional<IncrementalReader::Key> key = regionKey(pid, frame, region);
    IncrementalReader::Plan plan;
    if (key)
        plan = m_reader.plan(*key, OCRTextReader::view(*frame.pixelBuffer));
    const std::int64_t pixels = plan.pixelCount();
    // The gate runs on the monotonic clock: a wall clock set back would
    // otherwise hold recognition off until it caught up again.
    bool refused = false;
    if (pixels > 0) {
        const Clock::MonotonicTime now = m_clock.monotonicNow();
        std::lock_guard lock(m_ocrGateMutex);
        if (m_ocrGateOpensAt && now < *m_ocrGateOpensAt) {
            refused = true;
        } else {
            const double share = std::min(1.0, double(pixels) / double(kGatePixels));
            m_ocrGateOpensAt = now + std::chrono::duration_cast<Clock::MonotonicTime::duration>(kOCRInterval * share);
        }
    }
    if (refused)
        return ExtractedText{QString(), TextSource::ocr, axElements, axMillis, 0, false, 0, false, true};

    const QString text = recognize(frame, plan);
    return ExtractedText{text, TextSource::ocr, axElements, axMillis, millisSince(start), false, 0, true, false};
}

Clock::Duration TextExtractor::ocrGateOpensIn() const
{
    const Clock::MonotonicTime now = m_clock.monotonicNow();
    std::lock_guard lock(m_ocrGateMutex);
    if (!m_ocrGateOpensAt || now >= *m_ocrGateOpensAt)
        return Clock::Duration::zero();
    // Rounded up: a retry must not come back a moment before the gate opens.
    return std::chrono::ceil<Clock::Duration>(*m_ocrGateOpensAt - now);
}

std::optional<ExtractedText> TextExtractor::extractWindow(const ContextProvider::VisibleWindow& window, const CapturedFrame& frame,
                                                          bool trusted, bool allowOCR)
{
    const bool browser = PrivateWindowDetector::browsers().contains(window.bundleID);
    std::int64_t axElements = 0;
    double axMillis = 0;
    if (trusted && m_contextProvider->canReadAX(window.bundleID)) {
        const Clock::MonotonicTime start = m_clock.monotonicNow();
        const AXElement element = m_contextProvider->axWindow(window);
        if (element) {
            const AXTextReader::Result result = m_secondaryReader.read(element);
            axMillis = millisSince(start);
            axElements = result.elementsVisited;
            if (meetsMinimum(result, browser))
                return ExtractedText{result.text, TextSource::accessibility, axElements, axMillis, 0, result.truncated, 0, false, false};
        } else {
            axMillis = millisSince(start);
        }
    }
    if (!allowOCR || !frame.pixelBuffer)
        return std::nullopt;
    const auto region =
        boundsRegion(window.bounds, m_contextProvider->mainDisplayFrame(), frame.pixelBuffer->width(), frame.pixelBuffer->height());
    if (!region)
        return std::nullopt;
    const Clock::MonotonicTime start = m_clock.monotonicNow();
    const IncrementalReader::Key key = *regionKey(window.pid, frame, region);
    const QString text = recognize(frame, m_reader.plan(key, OCRTextReader::view(*frame.pixelBuffer)));
    return ExtractedText{text, TextSource::ocr, axElements, axMillis, millisSince(start), false, 0, true, false};
}

std::optional<QRectF> TextExtractor::boundsRegion(const QRect& windowBounds, const QRect& mainDisplay, int bufferWidth, int bufferHeight)
{
    if (mainDisplay.width() <= 0 || mainDisplay.height() <= 0 || bufferWidth <= 0 || bufferHeight <= 0)
        return std::nullopt;
    // Global pixels to the display's own, which need not start at 0, 0 on Linux.
    const double sx = double(bufferWidth) / mainDisplay.width();
    const double sy = double(bufferHeight) / mainDisplay.height();
    const QRectF scaled((windowBounds.x() - mainDisplay.x()) * sx, (windowBounds.y() - mainDisplay.y()) * sy, windowBounds.width() * sx,
                        windowBounds.height() * sy);
    // The client area only, without a margin: the window manager's frame and
    // title bar around it throw Tesseract's page layout off (the title is
    // stored apart anyway).
    return normalisedRegion(scaled, bufferWidth, bufferHeight);
}

std::optional<QRectF> TextExtractor::dirtyRegion(const std::vector<QRectF>& dirtyRects, int bufferWidth, int bufferHeight)
{
    if (dirtyRects.empty())
        return std::nullopt;
    QRectF united;
    for (const QRectF& r : dirtyRects)
        united = united.united(r);
    if (bufferWidth <= 0 || bufferHeight <= 0 || united.isEmpty())
        return std::nullopt;
    if (united.width() * united.height() > kDirtyAreaLimit * bufferWidth * bufferHeight)
        return std::nullopt;
    return normalisedRegion(united.adjusted(-kRegionMargin, -kRegionMargin, kRegionMargin, kRegionMargin), bufferWidth, bufferHeight);
}

} // namespace tavrik
