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

// A window's region in the incremental reader, apart from every process id
// (the owner of a window the window manager does not name). Two windows of
// one process are two regions.
std::int64_t windowOwner(std::uint32_t displayID, std::uint32_t windowID)
{
    return -1 - ((std::int64_t(displayID & 0x7fffffffu) << 32) | std::int64_t(windowID));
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
                             Pause pause, RecognitionBudget::ThreadCPU threadCPU)
    : m_contextProvider(std::move(contextProvider))
    , m_ocr(ocr ? std::move(ocr) : std::make_shared<OCRTextReader>())
    , m_clock(clock)
    , m_pause(pause ? std::move(pause) : Pause([](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }))
    , m_axReader(kFrontBudget, clock)
    , m_secondaryReader(kSecondaryBudget, clock)
    , m_pageReader(kFrontBudget.forPage(), clock)
    , m_secondaryPageReader(kSecondaryBudget.forPage(), clock)
    , m_reader(m_ocr, clock)
    , m_budget(clock)
    , m_threadCPU(threadCPU ? std::move(threadCPU) : RecognitionBudget::ThreadCPU(&RecognitionBudget::threadCPUSeconds))
{
}

void TextExtractor::countReading(ExtractedText& into, const Recognition& recognition)
{
    into.glyphRows = recognition.glyphRows;
    into.recognisedLines = recognition.recognisedLines;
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

TextExtractor::Recognition TextExtractor::recognize(std::int64_t owner, const WindowPicture& picture, Gate gate)
{
    Recognition result;
    if (!picture.visible())
        return result;
    const RecognitionImage& image = picture.image();
    const IncrementalReader::Key key{owner, QRect(0, 0, image.width, image.height)};
    const IncrementalReader::Plan plan = m_reader.plan(key, image);
    // What this reading recognises decides how long the front window's gate
    // then stays shut; a window with nothing new costs nothing and passes
    // every gate.
    const std::int64_t pixels = plan.pixelCount();
    // A window's first reading (just opened, or at start) runs at once
    // whatever the budget holds, so that what a person just put on screen is
    // never waiting behind a busy one, and is not charged: at start every
    // window is read whole at once, and charging that would put off the
    // lines that follow for a minute. Once per window only: keyed by size, a
    // window resized again and again would read free every time.
    bool firstReading = false;
    if (pixels > 0) {
        // The gate runs on the monotonic clock: a wall clock set back would
        // otherwise hold recognition off until it caught up again.
        const Clock::MonotonicTime now = m_clock.monotonicNow();
        const double estimate = m_budget.estimate(pixels);
        std::lock_guard lock(m_ocrGateMutex);
        if (gate == Gate::front && m_ocrGateOpensAt && now < *m_ocrGateOpensAt) {
            result.throttled = true;
            return result;
        }
        firstReading = std::find(m_readOwners.begin(), m_readOwners.end(), owner) == m_readOwners.end();
        if (const Clock::Duration wait = firstReading ? Clock::Duration::zero() : m_budget.waitFor(owner, estimate);
            wait > Clock::Duration::zero()) {
            m_budget.refuse(owner, estimate);
            result.deferred = true;
            result.retryIn = wait;
            return result;
        }
        if (firstReading) {
            m_readOwners.push_back(owner);
            if (m_readOwners.size() > kRememberedOwners)
                m_readOwners.pop_front();
        }
        if (gate == Gate::front) {
            const double share = std::min(1.0, double(pixels) / double(kGatePixels));
            m_ocrGateOpensAt = now + std::chrono::duration_cast<Clock::MonotonicTime::duration>(kOCRInterval * share);
        }
    }
    const Clock::MonotonicTime start = m_clock.monotonicNow();
    const double cpuBefore = m_threadCPU();
    std::optional<IncrementalReader::Reading> reading;
    try {
        reading = m_reader.read(plan, image);
    } catch (const TextRecognitionError&) {
        // Read as empty text; what it cost still counts.
    }
    const double cpu = m_threadCPU() - cpuBefore;
    // Nothing new costs next to nothing and holds no turn.
    if (pixels > 0 && !firstReading)
        m_budget.spend(owner, reading ? reading->recognisedPixels : pixels, cpu);
    if (!reading)
        return result;
    qCDebug(lcExtraction, "Recognised %lld pixels of %dx%d%s in %.0f ms (%.0f ms of CPU)", qlonglong(reading->recognisedPixels),
            image.width, image.height, reading->whole ? " (whole)" : "", millisSince(start), cpu * 1000);
    result.text = reading->text.text;
    result.glyphRows = reading->glyphRows;
    result.recognisedLines = reading->recognisedLines;
    return result;
}

ExtractedText TextExtractor::recognizeDisplayWindow(const CapturedFrame& frame, const ContextProvider::VisibleWindow& window)
{
    ExtractedText result{QString(), TextSource::ocr, 0, 0, 0, false, 0, true, false};
    if (!frame.pixelBuffer)
        return result;
    const RecognitionImage view = OCRTextReader::view(*frame.pixelBuffer);
    const QRect display = frame.displayBounds.toAlignedRect();
    const std::vector<QRect> covered = WindowPicture::toPicture(window.covered, display, view.width, view.height);
    const WindowPicture picture(view, WindowPicture::toPicture(window.bounds, display, view.width, view.height), covered);
    const std::int64_t owner = windowOwner(frame.displayID, window.id);
    const Clock::MonotonicTime start = m_clock.monotonicNow();
    const Recognition recognition = recognize(owner, picture, Gate::none);
    result.text = recognition.text;
    countReading(result, recognition);
    result.ocrMillis = millisSince(start);
    result.ocrDeferred = recognition.deferred;
    result.retryIn = recognition.retryIn;
    result.ocrUsedStreamFrame = !recognition.deferred;
    return result;
}

ExtractedText TextExtractor::extract(const CapturedFrame& frame, std::int32_t pid, const QString& bundleID, bool trusted,
                                     std::uint32_t windowID)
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
            // A browser's own controls and tabs are no text of what was seen.
            const AXTextReader& reader = browser ? m_pageReader : m_axReader;
            AXTextReader::Result result = reader.read(window);
            if (browser && result.elementsVisited >= 1 && result.webAreaCharacters == 0) {
                // The page's document is often still empty right after a load.
                m_pause(kBrowserRereadPause);
                result = reader.read(window);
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

    const ExtractedText nothing{QString(), TextSource::ocr, axElements, axMillis, 0, false, 0, false, false};
    if (!frame.pixelBuffer)
        return nothing;
    const RecognitionImage view = OCRTextReader::view(*frame.pixelBuffer);
    std::int64_t owner = pid;
    QRect pixels;
    std::vector<QRect> covered;
    if (const std::optional<ContextProvider::VisibleWindow> area = m_contextProvider->windowArea(windowID, pid, frame.windows)) {
        // A front window on another display shows nothing in this picture,
        // and reading the whole picture instead would file this display's
        // text under that window's app.
        const QRect mainDisplay = m_contextProvider->mainDisplayFrame(frame.windows);
        const std::optional<QRectF> region = boundsRegion(area->bounds, mainDisplay, view.width, view.height);
        if (!region && !mainDisplay.isEmpty())
            return nothing;
        if (region) {
            pixels = OCRTextReader::pixelRegion(*region, view.width, view.height);
            covered = WindowPicture::toPicture(area->covered, mainDisplay, view.width, view.height);
        }
        if (area->id != 0)
            owner = windowOwner(0, area->id);
    } else if (windowID != 0 && !m_contextProvider->readableWindows(frame.windows).empty()) {
        // Named, but not among the windows on screen: nothing here is its.
        return nothing;
    }
    if (pixels.isEmpty()) {
        // No window frame to go by: what changed, or the whole picture.
        const std::optional<QRectF> changed = dirtyRegion(frame.dirtyRects, view.width, view.height);
        pixels = changed ? OCRTextReader::pixelRegion(*changed, view.width, view.height) : QRect(0, 0, view.width, view.height);
    }

    const Clock::MonotonicTime start = m_clock.monotonicNow();
    const WindowPicture picture(view, pixels, covered);
    const Recognition recognition = recognize(owner, picture, Gate::front);
    if (recognition.throttled || recognition.deferred) {
        ExtractedText refused = nothing;
        refused.ocrThrottled = recognition.throttled;
        refused.ocrDeferred = recognition.deferred;
        refused.retryIn = recognition.retryIn;
        return refused;
    }
    ExtractedText read{recognition.text, TextSource::ocr, axElements, axMillis, millisSince(start), false, 0, true, false};
    countReading(read, recognition);
    return read;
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

Clock::Duration TextExtractor::budgetOpensIn() const
{
    return m_budget.heldOpensIn();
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
            const AXTextReader::Result result = (browser ? m_secondaryPageReader : m_secondaryReader).read(element);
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
    const RecognitionImage view = OCRTextReader::view(*frame.pixelBuffer);
    const std::optional<WindowArea> area = otherWindowArea(window, frame.windows, view);
    if (!area)
        return std::nullopt;
    const WindowPicture picture(view, area->pixels, area->covered);
    if (!picture.visible())
        return std::nullopt;
    const Clock::MonotonicTime start = m_clock.monotonicNow();
    const Recognition recognition = recognize(window.id != 0 ? windowOwner(0, window.id) : window.pid, picture, Gate::none);
    ExtractedText result{recognition.text, TextSource::ocr, axElements, axMillis, millisSince(start), false, 0, true, false};
    countReading(result, recognition);
    if (recognition.deferred) {
        result.ocrUsedStreamFrame = false;
        result.ocrDeferred = true;
        result.retryIn = recognition.retryIn;
    }
    return result;
}

std::optional<TextExtractor::WindowArea> TextExtractor::otherWindowArea(const ContextProvider::VisibleWindow& window,
                                                                        const WindowSnapshotPtr& listed, const RecognitionImage& view) const
{
    const QRect mainDisplay = m_contextProvider->mainDisplayFrame(listed);
    const auto region = boundsRegion(window.bounds, mainDisplay, view.width, view.height);
    if (!region)
        return std::nullopt;
    return WindowArea{OCRTextReader::pixelRegion(*region, view.width, view.height),
                      WindowPicture::toPicture(window.covered, mainDisplay, view.width, view.height)};
}

std::optional<std::uint64_t> TextExtractor::windowFingerprint(const ContextProvider::VisibleWindow& window,
                                                              const CapturedFrame& frame) const
{
    if (!frame.pixelBuffer)
        return std::nullopt;
    const RecognitionImage view = OCRTextReader::view(*frame.pixelBuffer);
    const std::optional<WindowArea> area = otherWindowArea(window, frame.windows, view);
    if (!area)
        return std::nullopt;
    return WindowPicture::fingerprint(view, area->pixels, area->covered);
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
