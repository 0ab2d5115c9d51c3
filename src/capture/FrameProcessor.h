#pragma once

#include "capture/CapturedFrame.h"
#include "capture/FramePipeline.h"
#include "capture/Redactor.h"
#include "capture/TextExtractor.h"
#include "capture/WindowContext.h"
#include "common/Clock.h"
#include "database/Records.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tavrik {

class CaptureMetrics;
class CaptureWriter;
class FrameStore;

// Decides what becomes of each kept screen frame.
//
// Every window the frame is read with (the front one, the others, what covers
// what) comes from the window list the frame carries, taken when it was
// captured, so a window raised or focused while the frame waits cannot claim
// its pixels. Only a list that names no front window to read gives way to
// the list now.
//
// A frame of the main display: the front window is asked for (ContextProvider)
// and refused when it is private, shows a focused password field, an excluded
// site or an excluded title word; otherwise its text is read (TextExtractor),
// collapsed and redacted, its title and address redacted, and the record goes
// to the capture writer. Other windows are read in the same pass: every window
// that shows is a candidate, and the three places go to those whose own pixels
// changed since their last reading, the one waiting longest since its change
// first. A reading that was put off, or found nothing new, spends no place.
// The frame goes into the main display's video segment only when
// nothing of this frame had anything redacted, and at most once however many
// records it yields: the first record the writer accepts stores it, the others
// share its FrameRef. A frame of another display is read by recognition only,
// at most once every five seconds of capture time per display, as that
// display's front window: only the pixels of that window that show; the five
// seconds run on the monotonic clock. Every accepted record is scanned for
// watched words. Every outcome is counted in the metrics. Nothing is logged.
//
// Nothing that stays on screen is given up. A frame of the main display that
// stored nothing for a reason that can pass (no front window yet, no text from
// the front window nor from any other window) is answered with kRetryInterval,
// to be backed off, and one refused by a recognition gate (the front window's,
// or another display's) with the time until that gate opens, so the pipeline
// can bring it back if the screen stays still. A frame with a window the
// recognition budget put off is answered, once its records are out, with the
// time until the soonest such window's own reading may start, and one with a
// changed window left without a place with kMinimumRetry; the other windows
// are read all the same, since one of them may hold the budget's next turn.
// Private, excluded and secure windows are final. When the front window gives
// no text, the other visible windows are still read.
//
// process() runs on the pipeline queue only, and so does what it keeps of
// the other windows. The exclusion lists, the
// secondary store and the watch list are replaced from the main thread, each
// under its own lock, and read as copies.
class FrameProcessor {
public:
    struct SecondaryResult {
        CaptureRecord record;
        std::int64_t redactions = 0;
    };

    static constexpr int kOtherWindowsLimit = 3; // places a frame
    // Windows looked at for those places: every one that shows, in practice.
    static constexpr int kOtherWindowCandidates = 24;
    static constexpr int kOtherDisplayWindowsLimit = 4;
    static constexpr std::chrono::milliseconds kOtherDisplayInterval{5000}; // monotonic
    static constexpr qsizetype kHashedCharactersWhenTruncated = 3000;
    // The front window's recognition gate.
    static constexpr Clock::Duration kRetryInterval = TextExtractor::kOCRInterval;
    // A frame the recognition budget put off, or with windows left waiting
    // for a place, comes back no sooner: a frame a second at most, as capture
    // takes them, while windows wait their turn.
    static constexpr Clock::Duration kMinimumRetry{1000};

    using TrustedCheck = std::function<bool()>;
    // The frame store of another display, or nullptr.
    using SecondaryStore = std::function<FrameStore*(std::uint32_t displayID)>;
    // The watch list's scan: text, app name, time.
    using WatchScan = std::function<void(const QString&, const QString&, const QDateTime&)>;

    // `frameStore` (the main display's; may be null: then no frame is stored)
    // must outlive the processor. `clock` gives the watch list's times.
    FrameProcessor(std::shared_ptr<ContextProvider> contextProvider, std::shared_ptr<TextExtractor> extractor,
                   std::shared_ptr<CaptureWriter> writer, FrameStore* frameStore, std::shared_ptr<CaptureMetrics> metrics,
                   TrustedCheck accessibilityTrusted, const Clock& clock = Clock::system());

    struct OtherWindows {
        std::vector<SecondaryResult> results; // at most kOtherWindowsLimit
        // Set when a window that changed was left unread: how long until the
        // soonest of them may be read.
        std::optional<Clock::Duration> retry;
    };

    FramePipeline::RetryAfter process(const CapturedFrame& kept);
    FramePipeline::RetryAfter processOtherDisplay(const CapturedFrame& frame);
    OtherWindows readOtherWindows(const CapturedFrame& frame, const WindowContext& front, bool trusted);

    // The address's host is an entry of `sites` or below one; both compare in
    // lower-case ACE form, so "bücher.example" and "xn--bcher-kva.example"
    // are the same site.
    static bool isExcludedSite(const QString& address, const QStringList& sites);
    // How an excluded site is stored and compared: the host in lower-case ACE
    // form, or the lower-cased text when it is no host name.
    static QString siteKey(const QString& host);
    // Entries trimmed of spaces and tabs; empty ones ignored; contained in the
    // title, ignoring case and diacritics.
    static bool isExcludedTitle(const QString& title, const QStringList& entries);

    void setExcludedBundleIDs(const QSet<QString>& ids);
    void setExcludedSites(const QStringList& sites);
    void setExcludedTitles(const QStringList& titles);
    void setSecondaryStore(SecondaryStore store);
    void setWatchList(WatchScan scan);

private:
    // What the scheduler keeps of another window between frames.
    struct OtherWindow {
        std::optional<std::uint64_t> readFingerprint; // its pixels when last read
        std::optional<Clock::MonotonicTime> changedSince; // a change not read yet, first seen then
        std::optional<std::int64_t> textHash; // of the last text it gave
    };

    struct Redacted {
        QString text;
        std::int64_t count = 0;
    };
    static Redacted collapseAndRedact(const QString& text);
    static Redacted redactOnly(const QString& text);
    static std::int64_t textHash(const QString& text, bool truncated);

    QSet<QString> excludedBundleIDs() const;
    QStringList excludedSites() const;
    QStringList excludedTitles() const;
    WatchScan watchList() const;

    const std::shared_ptr<ContextProvider> m_contextProvider;
    const std::shared_ptr<TextExtractor> m_extractor;
    const std::shared_ptr<CaptureWriter> m_writer;
    FrameStore* const m_frameStore;
    const std::shared_ptr<CaptureMetrics> m_metrics;
    const TrustedCheck m_accessibilityTrusted;
    const Clock& m_clock;

    mutable std::mutex m_bundleMutex;
    QSet<QString> m_excludedBundleIDs;
    mutable std::mutex m_sitesMutex;
    QStringList m_excludedSites;
    mutable std::mutex m_titlesMutex;
    QStringList m_excludedTitles;
    mutable std::mutex m_secondaryStoreMutex;
    SecondaryStore m_secondaryStore;
    mutable std::mutex m_secondaryOCRAtMutex;
    std::unordered_map<std::uint32_t, Clock::MonotonicTime> m_secondaryOCRAt; // when each display was last read
    // By window id, or by -pid where the window manager names none. Pipeline
    // queue only.
    std::unordered_map<std::int64_t, OtherWindow> m_otherWindows;
    mutable std::mutex m_watchMutex;
    WatchScan m_watchList;
};

} // namespace tavrik
