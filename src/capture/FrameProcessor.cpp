#include "capture/FrameProcessor.h"

#include "capture/CaptureMetrics.h"
#include "capture/CaptureWriter.h"
#include "capture/FrameStore.h"
#include "common/Text.h"

#include <QUrl>

namespace tavrik {

namespace {

std::uint64_t nanosFromMillis(double millis)
{
    const double nanos = millis * 1'000'000.0;
    return nanos > 0 ? std::uint64_t(nanos) : 0;
}

// The frame of one processed frame, stored at most once: the first record
// the writer accepts stores it and every later one gets the same answer.
class FrameMemo {
public:
    FrameMemo(FrameStore* store, CapturedFrame frame)
        : m_store(store)
        , m_frame(std::move(frame))
    {
    }

    std::optional<FrameRef> store()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_stored)
                return m_ref;
        }
        // Not under the lock: the append waits for the encoder.
        std::optional<FrameRef> ref = m_store ? m_store->append(m_frame) : std::nullopt;
        std::lock_guard lock(m_mutex);
        if (!m_stored) {
            m_stored = true;
            m_ref = ref;
        }
        return m_ref;
    }

private:
    FrameStore* m_store;
    CapturedFrame m_frame;
    std::mutex m_mutex;
    bool m_stored = false;
    std::optional<FrameRef> m_ref;
};

} // namespace

FrameProcessor::FrameProcessor(std::shared_ptr<ContextProvider> contextProvider, std::shared_ptr<TextExtractor> extractor,
                               std::shared_ptr<CaptureWriter> writer, FrameStore* frameStore, std::shared_ptr<CaptureMetrics> metrics,
                               TrustedCheck accessibilityTrusted, const Clock& clock)
    : m_contextProvider(std::move(contextProvider))
    , m_extractor(std::move(extractor))
    , m_writer(std::move(writer))
    , m_frameStore(frameStore)
    , m_metrics(std::move(metrics))
    , m_accessibilityTrusted(accessibilityTrusted ? std::move(accessibilityTrusted) : TrustedCheck([] { return false; }))
    , m_clock(clock)
{
}

FrameProcessor::Redacted FrameProcessor::collapseAndRedact(const QString& text)
{
    return redactOnly(collapseWhitespace(text));
}

FrameProcessor::Redacted FrameProcessor::redactOnly(const QString& text)
{
    Redactor::Result result = Redactor::standard().redact(text);
    return {std::move(result.text), result.count};
}

std::int64_t FrameProcessor::textHash(const QString& text, bool truncated)
{
    return truncated ? fnv1a64(graphemePrefix(text, kHashedCharactersWhenTruncated)) : fnv1a64(text);
}

QString FrameProcessor::siteKey(const QString& host)
{
    const QString lower = host.toLower();
    const QByteArray ace = QUrl::toAce(lower);
    return ace.isEmpty() ? lower : QString::fromLatin1(ace).toLower();
}

bool FrameProcessor::isExcludedSite(const QString& address, const QStringList& sites)
{
    if (sites.isEmpty())
        return false;
    const QString withScheme = address.contains(QStringLiteral("://")) ? address : QStringLiteral("https://") + address;
    const QUrl url(withScheme, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // Entries are stored in ACE form, and older ones typed in Unicode still
    // match the same pages.
    const QString host = siteKey(url.host());
    for (const QString& entry : sites) {
        const QString typed = trimmedSpacesAndTabs(entry).toString();
        if (typed.isEmpty())
            continue;
        const QString site = siteKey(typed);
        if (host == site || host.endsWith(u'.' + site))
            return true;
    }
    return false;
}

bool FrameProcessor::isExcludedTitle(const QString& title, const QStringList& entries)
{
    QString folded;
    for (const QString& entry : entries) {
        const QString trimmed = trimmedSpacesAndTabs(entry).toString();
        if (trimmed.isEmpty())
            continue;
        if (folded.isNull())
            folded = foldedForComparison(title);
        if (folded.contains(foldedForComparison(trimmed)))
            return true;
    }
    return false;
}

FramePipeline::RetryAfter FrameProcessor::process(const CapturedFrame& kept)
{
    if (kept.displayID != 0)
        return processOtherDisplay(kept);
    const bool trusted = m_accessibilityTrusted();
    std::optional<WindowContext> context = m_contextProvider->frontmostContext(trusted, kept.windows);
    // A list that names no front window to read (none yet, or ours) can file
    // these pixels under nobody, and asking it again would answer the same:
    // a window just opened is often named by the window manager only after
    // its first picture was kept, so the list now reads them.
    CapturedFrame frame = kept;
    if (!context && frame.windows) {
        frame.windows = m_contextProvider->windowList()->snapshot();
        context = m_contextProvider->frontmostContext(trusted, frame.windows);
    }
    if (!context) {
        m_metrics->update([](CaptureCounters& c) { c.droppedNoContext += 1; });
        // The window manager may not list the new window yet.
        return FramePipeline::Retry(kRetryInterval, true);
    }
    if (context->isPrivateWindow || context->secureFieldFocused || (context->url && isExcludedSite(*context->url, excludedSites()))
        || isExcludedTitle(context->windowTitle, excludedTitles())) {
        m_metrics->update([](CaptureCounters& c) { c.droppedPrivate += 1; });
        return std::nullopt;
    }

    const ExtractedText extracted = m_extractor->extract(frame, context->pid, context->bundleID, trusted, context->windowID);
    const Redacted text = collapseAndRedact(extracted.text);
    const Redacted title = redactOnly(context->windowTitle);
    std::optional<Redacted> address;
    if (context->url)
        address = redactOnly(*context->url);
    const std::int64_t total = text.count + title.count + (address ? address->count : 0);
    const qsizetype characters = graphemeCount(text.text);

    bool throttled = false;
    bool empty = false;
    m_metrics->update([&](CaptureCounters& c) {
        c.axNanos += nanosFromMillis(extracted.axMillis);
        if (extracted.ocrDeferred)
            c.ocrDeferred += 1;
        c.ocrNanos += nanosFromMillis(extracted.ocrMillis);
        c.glyphRows += extracted.glyphRows;
        c.recognisedLines += extracted.recognisedLines;
        c.screenshotNanos += nanosFromMillis(extracted.screenshotMillis);
        c.lastAXElements = extracted.axElements;
        if (total > 0) {
            c.redactions += total;
            c.redactedFrames += 1;
        }
        if (extracted.ocrThrottled) {
            c.ocrThrottled += 1;
            throttled = true;
            return;
        }
        if (extracted.ocrDeferred) {
            // No text yet; the other windows are still read: one of them may
            // hold the budget's next turn.
            empty = true;
            return;
        }
        c.lastTextCharacters = characters;
        if (extracted.ocrUsedStreamFrame)
            c.ocrOnStreamFrame += 1;
        if (characters == 0) {
            c.extractedEmpty += 1;
            empty = true;
            return;
        }
        if (extracted.source == TextSource::accessibility)
            c.extractedAX += 1;
        else
            c.extractedOCR += 1;
    });
    if (throttled)
        return FramePipeline::Retry(m_extractor->ocrGateOpensIn());

    const OtherWindows others = readOtherWindows(frame, *context, trusted);
    // What the budget put off, or what waits for a place, is read as soon as
    // it may be: the screen may stay still, and send no frame again.
    std::optional<Clock::Duration> soonest = others.retry;
    if (extracted.ocrDeferred)
        soonest = std::min(soonest.value_or(Clock::Duration::max()), std::max(kMinimumRetry, extracted.retryIn));
    const FramePipeline::RetryAfter retry = soonest ? FramePipeline::RetryAfter(*soonest) : std::nullopt;
    // A window that gives no text must not hide the others on screen; the
    // frame is tried again when nothing at all was read from it.
    if (empty && others.results.empty())
        return retry ? retry : FramePipeline::RetryAfter(FramePipeline::Retry(kRetryInterval, true));
    std::optional<CaptureRecord> front;
    if (!empty) {
        CaptureRecord record;
        record.capturedAt = frame.capturedAt;
        record.bundleID = context->bundleID;
        record.appName = context->appName;
        record.windowTitle = title.text;
        if (address)
            record.url = address->text;
        record.source = extracted.source;
        record.textHash = textHash(text.text, extracted.axTruncated);
        record.text = text.text;
        record.displayID = 0;
        front = std::move(record);
    }

    CaptureWriter::StoreFrame storeFrame;
    const bool clean =
        total == 0 && std::all_of(others.results.begin(), others.results.end(), [](const SecondaryResult& r) { return r.redactions == 0; });
    if (clean) {
        auto memo = std::make_shared<FrameMemo>(m_frameStore, frame);
        storeFrame = [memo](const CaptureRecord&) { return memo->store(); };
    }

    const WatchScan scan = watchList();
    const QString appName = context->appName;
    if (front && m_writer->enqueue(*front, storeFrame) && scan)
        scan(front->text, appName, m_clock.now());
    for (const SecondaryResult& other : others.results) {
        if (m_writer->enqueue(other.record, storeFrame) && scan)
            scan(other.record.text, other.record.appName, m_clock.now());
    }
    return retry;
}

FrameProcessor::OtherWindows FrameProcessor::readOtherWindows(const CapturedFrame& frame, const WindowContext& front, bool trusted)
{
    OtherWindows read;
    const std::vector<ContextProvider::VisibleWindow> windows =
        m_contextProvider->otherVisibleWindows(front.windowID, front.pid, excludedBundleIDs(), kOtherWindowCandidates, frame.windows);
    // Only the windows listed now are remembered.
    std::unordered_map<std::int64_t, OtherWindow> listed;
    const auto keep = [&] {
        m_otherWindows = std::move(listed);
        return read;
    };
    if (windows.empty())
        return keep();
    const QStringList titles = excludedTitles();
    const Clock::MonotonicTime now = m_clock.monotonicNow();

    // The windows whose own pixels changed since their last reading, the one
    // that has waited longest since its change first: a window that changes
    // all the time then takes no place from one that changed once.
    struct Changed {
        const ContextProvider::VisibleWindow* window;
        OtherWindow* state;
        std::uint64_t fingerprint;
    };
    std::vector<Changed> changed;
    for (const ContextProvider::VisibleWindow& window : windows) {
        if (window.isPrivate || isExcludedTitle(window.title, titles))
            continue;
        // Told apart by window; by process only where the window manager
        // names no window.
        const std::int64_t key = window.id != 0 ? std::int64_t(window.id) : -std::int64_t(window.pid);
        const auto known = m_otherWindows.find(key);
        OtherWindow& state = listed[key] = known != m_otherWindows.end() ? known->second : OtherWindow{};
        const std::optional<std::uint64_t> fingerprint = m_extractor->windowFingerprint(window, frame);
        if (!fingerprint || state.readFingerprint == fingerprint)
            continue;
        if (!state.changedSince)
            state.changedSince = now;
        changed.push_back({&window, &state, *fingerprint});
    }
    std::stable_sort(changed.begin(), changed.end(),
                     [](const Changed& a, const Changed& b) { return *a.state->changedSince < *b.state->changedSince; });

    const auto soonest = [&](Clock::Duration after) { read.retry = std::min(read.retry.value_or(Clock::Duration::max()), after); };
    std::int64_t ocrCount = 0;
    std::int64_t deferred = 0;
    std::uint64_t axNanos = 0;
    std::int64_t glyphRows = 0;
    std::int64_t recognisedLines = 0;
    int places = kOtherWindowsLimit;
    for (const Changed& next : changed) {
        if (places == 0) {
            // Changed and not read yet: its turn comes with the next try.
            soonest(kMinimumRetry);
            break;
        }
        const ContextProvider::VisibleWindow& window = *next.window;
        OtherWindow& state = *next.state;
        const std::optional<ExtractedText> extracted = m_extractor->extractWindow(window, frame, trusted, true);
        if (extracted && extracted->source == TextSource::ocr) {
            ++ocrCount;
            glyphRows += extracted->glyphRows;
            recognisedLines += extracted->recognisedLines;
        }
        if (extracted && extracted->ocrDeferred) {
            // Put off: it keeps its change and its place in the queue, and is
            // tried again when its own reading may start.
            ++deferred;
            soonest(std::max(kMinimumRetry, extracted->retryIn));
            continue;
        }
        state.readFingerprint = next.fingerprint;
        state.changedSince.reset();
        if (!extracted)
            continue;
        axNanos += nanosFromMillis(extracted->axMillis);
        const Redacted text = collapseAndRedact(extracted->text);
        if (text.text.isEmpty())
            continue;
        const std::int64_t hash = textHash(text.text, extracted->axTruncated);
        // A reading that found nothing new spends no place.
        if (state.textHash == hash)
            continue;
        state.textHash = hash;
        const Redacted title = redactOnly(window.title);
        CaptureRecord record;
        record.capturedAt = frame.capturedAt;
        record.bundleID = window.bundleID;
        record.appName = window.appName;
        record.windowTitle = title.text;
        record.source = extracted->source;
        record.textHash = hash;
        record.text = text.text;
        record.displayID = 0;
        read.results.push_back({std::move(record), text.count + title.count});
        --places;
    }
    std::int64_t redactions = 0;
    for (const SecondaryResult& r : read.results)
        redactions += r.redactions;
    m_metrics->update([&](CaptureCounters& c) {
        c.secondaryWindowsRead += std::int64_t(read.results.size());
        c.secondaryOCR += ocrCount;
        c.ocrDeferred += deferred;
        c.axNanos += axNanos;
        c.glyphRows += glyphRows;
        c.recognisedLines += recognisedLines;
        if (redactions > 0)
            c.redactions += redactions;
    });
    return keep();
}

FramePipeline::RetryAfter FrameProcessor::processOtherDisplay(const CapturedFrame& frame)
{
    const std::vector<ContextProvider::VisibleWindow> windows = m_contextProvider->visibleWindows(
        excludedBundleIDs(), kOtherDisplayWindowsLimit, frame.displayBounds.toAlignedRect(), frame.windows);
    if (windows.empty()) {
        m_metrics->update([](CaptureCounters& c) { c.droppedNoContext += 1; });
        return std::nullopt;
    }
    const ContextProvider::VisibleWindow& window = windows.front();
    if (window.isPrivate || isExcludedTitle(window.title, excludedTitles())) {
        m_metrics->update([](CaptureCounters& c) { c.droppedPrivate += 1; });
        return std::nullopt;
    }
    // The interval runs on the monotonic clock: a wall clock set back would
    // hold the display off until it caught up again.
    const Clock::MonotonicTime now = m_clock.monotonicNow();
    std::optional<Clock::Duration> throttledFor;
    std::optional<Clock::MonotonicTime> readBefore;
    {
        std::lock_guard lock(m_secondaryOCRAtMutex);
        const auto it = m_secondaryOCRAt.find(frame.displayID);
        if (it != m_secondaryOCRAt.end() && now - it->second < kOtherDisplayInterval)
            throttledFor = std::chrono::ceil<Clock::Duration>(kOtherDisplayInterval - (now - it->second));
        else {
            if (it != m_secondaryOCRAt.end())
                readBefore = it->second;
            m_secondaryOCRAt[frame.displayID] = now;
        }
    }
    if (throttledFor) {
        m_metrics->update([](CaptureCounters& c) { c.ocrThrottled += 1; });
        return FramePipeline::Retry(*throttledFor);
    }

    const Clock::MonotonicTime start = m_clock.monotonicNow();
    // Only the front window's own pixels: text of the windows beside and
    // below it is theirs. A failed reading reads as an empty window.
    const ExtractedText extracted = m_extractor->recognizeDisplayWindow(frame, window);
    if (extracted.ocrDeferred) {
        // Not read: the display's interval starts again when it is.
        {
            std::lock_guard lock(m_secondaryOCRAtMutex);
            if (readBefore)
                m_secondaryOCRAt[frame.displayID] = *readBefore;
            else
                m_secondaryOCRAt.erase(frame.displayID);
        }
        m_metrics->update([](CaptureCounters& c) { c.ocrDeferred += 1; });
        return FramePipeline::Retry(std::max(kMinimumRetry, extracted.retryIn));
    }
    const QString& recognised = extracted.text;
    const auto nanos = std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(m_clock.monotonicNow() - start).count());
    const Redacted text = collapseAndRedact(recognised);
    const Redacted title = redactOnly(window.title);
    const std::int64_t total = text.count + title.count;
    bool empty = false;
    m_metrics->update([&](CaptureCounters& c) {
        c.ocrNanos += nanos;
        c.glyphRows += extracted.glyphRows;
        c.recognisedLines += extracted.recognisedLines;
        if (total > 0) {
            c.redactions += total;
            c.redactedFrames += 1;
        }
        if (text.text.isEmpty()) {
            c.extractedEmpty += 1;
            empty = true;
            return;
        }
        c.extractedOCR += 1;
    });
    if (empty)
        return std::nullopt;

    CaptureRecord record;
    record.capturedAt = frame.capturedAt;
    record.bundleID = window.bundleID;
    record.appName = window.appName;
    record.windowTitle = title.text;
    record.source = TextSource::ocr;
    record.textHash = fnv1a64(text.text);
    record.text = text.text;
    record.displayID = int(frame.displayID);

    CaptureWriter::StoreFrame storeFrame;
    if (total == 0) {
        SecondaryStore secondary;
        {
            std::lock_guard lock(m_secondaryStoreMutex);
            secondary = m_secondaryStore;
        }
        if (FrameStore* store = secondary ? secondary(frame.displayID) : nullptr) {
            storeFrame = [store, frame](const CaptureRecord&) { return store->append(frame); };
        }
    }
    const WatchScan scan = watchList();
    if (m_writer->enqueue(record, storeFrame) && scan)
        scan(record.text, window.appName, m_clock.now());
    return std::nullopt;
}

void FrameProcessor::setExcludedBundleIDs(const QSet<QString>& ids)
{
    std::lock_guard lock(m_bundleMutex);
    m_excludedBundleIDs = ids;
}

void FrameProcessor::setExcludedSites(const QStringList& sites)
{
    std::lock_guard lock(m_sitesMutex);
    m_excludedSites = sites;
}

void FrameProcessor::setExcludedTitles(const QStringList& titles)
{
    std::lock_guard lock(m_titlesMutex);
    m_excludedTitles = titles;
}

void FrameProcessor::setSecondaryStore(SecondaryStore store)
{
    std::lock_guard lock(m_secondaryStoreMutex);
    m_secondaryStore = std::move(store);
}

void FrameProcessor::setWatchList(WatchScan scan)
{
    std::lock_guard lock(m_watchMutex);
    m_watchList = std::move(scan);
}

QSet<QString> FrameProcessor::excludedBundleIDs() const
{
    std::lock_guard lock(m_bundleMutex);
    return m_excludedBundleIDs;
}

QStringList FrameProcessor::excludedSites() const
{
    std::lock_guard lock(m_sitesMutex);
    return m_excludedSites;
}

QStringList FrameProcessor::excludedTitles() const
{
    std::lock_guard lock(m_titlesMutex);
    return m_excludedTitles;
}

FrameProcessor::WatchScan FrameProcessor::watchList() const
{
    std::lock_guard lock(m_watchMutex);
    return m_watchList;
}

} // namespace tavrik
