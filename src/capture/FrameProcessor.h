#pragma once

#include "capture/CapturedFrame.h"
#include "capture/FramePipeline.h"
#include "capture/Redactor.h"
#include "capture/TextExtractor.h"
#include "capture/WindowContext.h"
#include "common/Clock.h"
#include "database/Records.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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
// to the capture writer. Up to three other visible windows are read in the
// same pass. The frame goes into the main display's video segment only when
// nothing of this frame had anything redacted, and at most once however many
// records it yields: the first record the writer accepts stores it, the others
// share its FrameRef. A frame of another display is read by recognition only,
// at most once every five seconds of capture time per display, as that
// display's front window: only the pixels of that window that show. Every accepted record is scanned for watched words.
// Every outcome is counted in the metrics. Nothing is logged.
//
// A frame of the main display that stored nothing for a reason that can pass
// (no front window yet, no text from the front window nor from any other
// window) is answered with kRetryInterval, and one refused by a recognition
// gate (the front window's, or another display's) with the time until that
// gate opens, so the pipeline can bring it back if the screen stays still.
// A frame whose front window or other windows the recognition budget put off
// is answered, once its records are out, with the time until the budget
// allows them; the other windows are read all the same, since one of them may
// hold the budget's next turn.
// Private, excluded and secure windows are final. When the front window gives
// no text, the other visible windows are still read.
//
// process() runs on the pipeline queue only. The exclusion lists, the
// secondary store and the watch list are replaced from the main thread, each
// under its own lock, and read as copies.
class FrameProcessor {
public:
    struct SecondaryResult {
        CaptureRecord record;
        std::int64_t redactions = 0;
    };

    static constexpr int kOtherWindowsLimit = 3;
    static constexpr int kOtherDisplayWindowsLimit = 4;
    static constexpr std::chrono::milliseconds kOtherDisplayInterval{5000}; // of capture time
    static constexpr qsizetype kHashedCharactersWhenTruncated = 3000;
    // The front window's recognition gate.
    static constexpr Clock::Duration kRetryInterval = TextExtractor::kOCRInterval;
    // A frame the recognition budget put off comes back no sooner: a frame
    // a second at most, as capture takes them, while windows wait their turn.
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

    FramePipeline::RetryAfter process(const CapturedFrame& kept);
    FramePipeline::RetryAfter processOtherDisplay(const CapturedFrame& frame);
    // `deferred`, when given, tells whether a window was refused for the
    // recognition budget.
    std::vector<SecondaryResult> readOtherWindows(const CapturedFrame& frame, std::int32_t frontPid, bool trusted,
                                                  bool* deferred = nullptr);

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
    QHash<std::uint32_t, QDateTime> m_secondaryOCRAt;
    mutable std::mutex m_watchMutex;
    WatchScan m_watchList;
};

} // namespace tavrik
