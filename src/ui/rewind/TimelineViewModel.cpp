#include "ui/rewind/TimelineViewModel.h"

#include "capture/FrameReader.h"
#include "capture/SegmentDecoder.h"
#include "common/MainThread.h"
#include "database/CaptureStore.h"
#include "database/Database.h"
#include "database/MeetingStore.h"
#include "database/TimelineStore.h"
#include "ui/rewind/RewindLabels.h"
#include "ui/rewind/items/TimelineLayout.h"
#include "ui/search/AppIconCache.h"
#include "ui/search/AppIconProvider.h"

#include <QGuiApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace tavrik {

namespace {

QDateTime plusSeconds(const QDateTime& at, double seconds)
{
    return at.addMSecs(std::llround(seconds * 1000.0));
}

double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

using rewind::cancel;
using rewind::orEmpty;
using rewind::update;

} // namespace

TimelineViewModel::TimelineViewModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_services.clock)
        m_services.clock = &Clock::system();
    m_viewStart = m_services.clock->now();
    m_playhead = m_viewStart;

    // What Rewind shares with its own search unless given its own.
    if (!m_services.clipboard)
        m_services.clipboard = m_services.search.clipboard;
    if (!m_services.urls)
        m_services.urls = m_services.search.urls;
    if (!m_services.apps)
        m_services.apps = m_services.search.apps;
    if (!m_services.ask)
        m_services.ask = m_services.search.ask;
    if (!m_services.learnsAboutUser)
        m_services.learnsAboutUser = m_services.search.learnsAboutUser;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Drawn at 14 points; twice that stays sharp on a doubled screen.
        if (!m_services.appIcon)
            m_services.appIcon = [](const QString& bundleID) { return AppIconProvider::pixmap(bundleID, QSize(28, 28)).toImage(); };
        if (!m_services.appName)
            m_services.appName = [](const QString& bundleID) { return AppIconCache::shared().name(bundleID); };
    }

    SearchViewModel::Services search = m_services.search;
    if (!search.database)
        search.database = m_services.database;
    if (!search.clock || search.clock == &Clock::system())
        search.clock = m_services.clock;
    if (!search.calendar)
        search.calendar = m_services.calendar;
    if (!search.background)
        search.background = m_services.background;
    m_search = std::make_unique<SearchViewModel>(std::move(search));
    connect(m_search.get(), &SearchViewModel::queryChanged, this, [this] {
        emit searchHitsChanged();
        updateMatchBoxes();
    });
    connect(m_search.get(), &SearchViewModel::groupsChanged, this, &TimelineViewModel::searchHitsChanged);

    RewindTextMode::Services text;
    text.ocr = m_services.ocr;
    text.database = m_services.database;
    text.clipboard = m_services.clipboard.get();
    text.clock = m_services.clock;
    text.background = m_services.background;
    m_text = std::make_unique<RewindTextMode>(
        std::move(text),
        [this] {
            return RewindTextMode::Shown{m_entry ? std::optional<std::int64_t>(m_entry->id) : std::nullopt, m_image, m_isThumbnail};
        },
        nullptr);

    RewindChat::Hooks chat;
    chat.selection = [this] { return m_selection; };
    chat.open = [this](const SearchHit& hit) { open(hit); };
    chat.asked = [this] { setPanelOpen(true); };
    m_chat = std::make_unique<RewindChat>(
        RewindChat::Services{m_services.database, m_services.background, m_services.ask, m_services.learnsAboutUser, m_services.buildSkill},
        *m_search, std::move(chat));

    RewindPlayback::Hooks playback;
    playback.shown = [this] { return m_entry; };
    playback.playhead = [this] { return m_playhead; };
    playback.meetingSpans = [this] { return m_meetingSpans; };
    playback.readNext = [this](std::function<void(const std::optional<TimelineEntry>&)> next) {
        if (!database() || !m_entry) {
            next(std::nullopt);
            return;
        }
        const std::int64_t id = m_entry->id;
        const int display = m_display;
        read<std::optional<TimelineEntry>>([id, display](Database& db) { return db.timeline().adjacentTimelineEntry(id, 1, display); },
                                           std::nullopt, std::move(next));
    };
    playback.advanceTo = [this](const TimelineEntry& next, std::function<void()> done) {
        setPlayhead(next.capturedAt);
        reloadRuns();
        show(next, std::move(done));
    };
    playback.lineTime = [this](const QDateTime& at) { return lineTime(at); };
    playback.shortTime = [this](const QDateTime& at) { return shortTime(at); };
    m_playback = std::make_unique<RewindPlayback>(
        RewindPlayback::Services{m_services.database, m_services.background, m_services.clock, m_services.audio, m_services.segmentCipher},
        std::move(playback));

    RewindMoment::Hooks moment;
    moment.shown = [this] { return m_entry; };
    moment.selection = [this] { return m_selection; };
    moment.forgotMoment = [this] {
        step(1);
        reloadRuns();
    };
    moment.forgettingSelection = [this] {
        setSelection(std::nullopt);
        clearSearch();
    };
    moment.forgotSelection = [this] {
        if (database())
            load();
    };
    m_moment = std::make_unique<RewindMoment>(RewindMoment::Services{m_services.database, m_services.background, m_services.urls,
                                                                     m_services.apps, m_services.openNote, m_services.retention},
                                              std::move(moment));
    connect(this, &TimelineViewModel::entryChanged, m_moment.get(), &RewindMoment::shownChanged);

    m_compare = std::make_unique<RewindCompare>(
        RewindCompare::Services{m_services.database, m_services.background}, [this] { return m_entry; }, nullptr);
}

TimelineViewModel::~TimelineViewModel()
{
    for (JobPtr* job : {&m_seekJob, &m_earlyJob, &m_runsJob, &m_momentsJob, &m_imageJob})
        cancel(*job);
}

// ---- Plumbing ------------------------------------------------------------------

std::shared_ptr<Database> TimelineViewModel::database() const
{
    return m_services.database ? m_services.database() : nullptr;
}

std::shared_ptr<FrameReader> TimelineViewModel::reader() const
{
    return m_services.reader ? m_services.reader() : nullptr;
}

Calendar TimelineViewModel::calendar() const
{
    return m_services.calendar ? m_services.calendar() : Calendar::current();
}

void TimelineViewModel::background(std::function<void()> work)
{
    runInBackground(m_services.background, std::move(work));
}

template <class T>
void TimelineViewModel::read(std::function<T(Database&)> read, T fallback, std::function<void(T)> apply)
{
    std::shared_ptr<Database> db = database();
    if (!db)
        return;
    QPointer<TimelineViewModel> self(this);
    background([self, db, read = std::move(read), fallback = std::move(fallback), apply = std::move(apply)]() mutable {
        T value = orEmpty<T>([&] { return read(*db); }, std::move(fallback));
        runOnMain(self, [apply = std::move(apply), value = std::move(value)] { apply(value); });
    });
}

TimerHandle TimelineViewModel::after(Clock::Duration delay, std::function<void()> work)
{
    return rewind::after(this, *m_services.clock, delay, std::move(work));
}

// ---- Setters -------------------------------------------------------------------

#define TAVRIK_SETTER(name, type, field, signal)                                                                                           \
    void TimelineViewModel::name(type value)                                                                                               \
    {                                                                                                                                      \
        TAVRIK_ASSERT_MAIN_THREAD();                                                                                                       \
        if (update(field, value))                                                                                                          \
            emit signal();                                                                                                                 \
    }

TAVRIK_SETTER(setRange, const std::optional<DateSpan>&, m_range, rangeChanged)
TAVRIK_SETTER(setPendingJump, const std::optional<QDateTime>&, m_pendingJump, pendingJumpChanged)
TAVRIK_SETTER(setImmersive, bool, m_immersive, immersiveChanged)
TAVRIK_SETTER(setPlayhead, const QDateTime&, m_playhead, playheadChanged)
TAVRIK_SETTER(setViewStart, const QDateTime&, m_viewStart, viewStartChanged)
TAVRIK_SETTER(setSpan, double, m_span, spanChanged)
TAVRIK_SETTER(setDisplay, int, m_display, displayChanged)
TAVRIK_SETTER(setAvailableDisplays, const QList<int>&, m_availableDisplays, availableDisplaysChanged)
TAVRIK_SETTER(setEntry, const std::optional<TimelineEntry>&, m_entry, entryChanged)
TAVRIK_SETTER(setIsThumbnail, bool, m_isThumbnail, isThumbnailChanged)
TAVRIK_SETTER(setLoading, bool, m_loading, loadingChanged)
TAVRIK_SETTER(setRuns, const QList<AppRun>&, m_runs, runsChanged)
TAVRIK_SETTER(setMoments, const QList<TimelineMoment>&, m_moments, momentsChanged)
TAVRIK_SETTER(setMeetingSpans, const QList<MeetingRecord>&, m_meetingSpans, meetingSpansChanged)
TAVRIK_SETTER(setPanelOpen, bool, m_panelOpen, panelOpenChanged)

#undef TAVRIK_SETTER

// Pictures are compared by identity: a new picture always publishes, taking
// a new token for the views' image provider; nothing over nothing does not.
void TimelineViewModel::setImage(const QImage& image)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (image.isNull() && m_image.isNull())
        return;
    m_image = image;
    ++m_imageToken;
    emit imageChanged();
}

void TimelineViewModel::setBucketSeconds(double seconds)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const double previous = m_bucketSeconds;
    if (update(m_bucketSeconds, seconds))
        emit bucketSecondsChanged();
    if (std::abs(seconds - previous) > kBucketThreshold)
        reloadMoments();
}

// ---- State and loading -----------------------------------------------------------

void TimelineViewModel::load(std::function<void()> done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!database()) {
        if (done)
            done();
        return;
    }
    struct Found {
        std::optional<DateSpan> range;
        QList<int> displays;
    };
    const int display = m_display;
    ++m_loadsRunning;
    ++m_counters.boundsReads;
    read<Found>(
        [display](Database& db) {
            Found found;
            found.range = orEmpty<std::optional<DateSpan>>([&]() -> std::optional<DateSpan> {
                const auto bounds = db.timeline().timelineBounds(display);
                if (!bounds)
                    return std::nullopt;
                return DateSpan{bounds->first, bounds->second};
            });
            found.displays = orEmpty<QList<int>>([&] { return db.timeline().timelineDisplays(); });
            return found;
        },
        Found{},
        [this, display, done](const Found& found) {
            --m_loadsRunning;
            setRange(found.range);
            QList<int> displays = found.displays;
            if (!displays.contains(0))
                displays.prepend(0);
            setAvailableDisplays(displays);
            if (!m_range) {
                setEntry(std::nullopt);
                setImage({});
                setRuns({});
                finishLoad();
                if (done)
                    done();
                return;
            }
            const QDateTime target = m_pendingJump ? clamped(*m_pendingJump) : m_range->end;
            setPlayhead(target);
            setViewStart(plusSeconds(target, -m_span * (m_pendingJump ? kDayStepAnchor : kLatestAnchor)));
            reloadRuns();
            const int generation = m_hitGeneration;
            ++m_counters.nearestReads;
            read<std::optional<TimelineEntry>>(
                [target, display](Database& db) { return db.timeline().nearestTimelineEntry(target, display); }, std::nullopt,
                [this, generation, done](const std::optional<TimelineEntry>& nearest) {
                    auto finish = [this, done] {
                        finishLoad();
                        if (done)
                            done();
                    };
                    // A hit opened after this load placed the playhead is in charge.
                    if (generation != m_hitGeneration) {
                        finish();
                        return;
                    }
                    if (m_hitLanding && m_pendingJump == m_hitLanding->at) {
                        switch (m_hitLanding->state) {
                        case HitLanding::State::reading:
                            finish(); // the hit shows its own moment
                            return;
                        case HitLanding::State::found:
                            setPlayhead(m_hitLanding->entry->capturedAt);
                            show(m_hitLanding->entry, finish);
                            return;
                        case HitLanding::State::none:
                            break;
                        }
                    }
                    show(nearest, finish);
                });
        });
}

// The hit landing is over once no load can move the playhead any more.
void TimelineViewModel::finishLoad()
{
    if (m_loadsRunning > 0 || !m_hitLanding || m_hitLanding->state == HitLanding::State::reading)
        return;
    if (m_pendingJump == m_hitLanding->at)
        setPendingJump(std::nullopt);
    m_hitLanding.reset();
}

void TimelineViewModel::open(const QDateTime& at)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_playback->stopPlayback();
    setPendingJump(at);
    if (database())
        load();
}

void TimelineViewModel::open(const SearchHit& hit)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!database())
        return;
    m_search->setSelectedID(hit.id);
    m_playback->stopPlayback();
    const int generation = ++m_hitGeneration;
    // A load under way must land here too, not on its own target.
    if (m_loadsRunning > 0) {
        m_hitLanding = HitLanding{hit.capturedAt, HitLanding::State::reading, std::nullopt};
        setPendingJump(hit.capturedAt);
    } else {
        m_hitLanding.reset();
    }
    const std::int64_t id = hit.id;
    read<std::optional<TimelineEntry>>([id](Database& db) { return db.timeline().timelineEntry(id); }, std::nullopt,
                                       [this, generation, at = hit.capturedAt](const std::optional<TimelineEntry>& entry) {
                                           if (generation != m_hitGeneration)
                                               return; // a later hit is in charge
                                           const bool racing = m_hitLanding.has_value();
                                           if (racing) {
                                               m_hitLanding->state = entry ? HitLanding::State::found : HitLanding::State::none;
                                               m_hitLanding->entry = entry;
                                           }
                                           if (!entry) {
                                               const bool hadRange = m_range.has_value();
                                               movePlayhead(at);
                                               if (racing && !hadRange)
                                                   setPendingJump(at); // for the load still reading its bounds
                                           } else {
                                               setPlayhead(entry->capturedAt);
                                               if (racing)
                                                   setViewStart(plusSeconds(entry->capturedAt, -m_span * kDayStepAnchor));
                                               reloadRuns();
                                               show(entry);
                                           }
                                           finishLoad();
                                       });
}

void TimelineViewModel::show(const DateSpan& range)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_playback->stopPlayback();
    const double length = secondsBetween(range.start, range.end);
    setSpan(std::min(std::max(1.5 * length, kSmallestSpan), kLargestSpan));
    setViewStart(plusSeconds(range.start, -(m_span - length) / 2));
    movePlayhead(range.start);
    setSelection(range);
}

QString TimelineViewModel::emptyMessage() const
{
    if (!(m_recordingActive && m_recordingActive()))
        return kEmptyRecordingOff;
    // On but paused: "work for a minute" would keep nothing.
    if (const QString paused = m_recordingPause ? m_recordingPause() : QString(); !paused.isEmpty())
        return pausedEmptyMessage(paused);
    return kEmptyRecordingOn;
}

void TimelineViewModel::setRecordingPause(std::function<QString()> pausedLine)
{
    m_recordingPause = std::move(pausedLine);
    emit recordingChanged();
}

void TimelineViewModel::setRecordingActive(std::function<bool()> active)
{
    m_recordingActive = std::move(active);
    emit recordingChanged();
}

void TimelineViewModel::setTurnRecordingOn(std::function<void()> turnOn)
{
    m_turnRecordingOn = std::move(turnOn);
    emit recordingChanged();
}

bool TimelineViewModel::canTurnRecordingOn() const
{
    return m_turnRecordingOn && !(m_recordingActive && m_recordingActive());
}

void TimelineViewModel::turnRecordingOn()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!canTurnRecordingOn())
        return;
    m_turnRecordingOn();
    // The owner announces the new state too; a switch that took at once shows now.
    emit recordingChanged();
}

void TimelineViewModel::closed()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    setPendingJump(std::nullopt);
    m_playback->closed();
    runInBackground(
        m_services.utility, [] { SegmentDecoder::releaseIdleMemory(); }, -1);
}

// ---- Navigation ------------------------------------------------------------------

QDateTime TimelineViewModel::clamped(const QDateTime& at) const
{
    if (!m_range)
        return at;
    return std::min(std::max(at, m_range->start), m_range->end);
}

DateSpan TimelineViewModel::loadedWindow() const
{
    return DateSpan{plusSeconds(m_viewStart, -m_span / 2), plusSeconds(m_viewStart, 1.5 * m_span)};
}

void TimelineViewModel::movePlayhead(const QDateTime& to)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    setPendingJump(std::nullopt);
    if (!m_range)
        return;
    const bool jump = !m_seekJob || !m_seekJob->wait.isActive();
    setPlayhead(clamped(to));
    keepPlayheadVisible();
    cancel(m_earlyJob);
    seek();
    if (jump)
        decodeEarly();
    showPreview();
    reloadRuns();
}

void TimelineViewModel::keepPlayheadVisible()
{
    const double margin = kEdgeMargin * m_span;
    const double offset = secondsBetween(m_viewStart, m_playhead);
    if (offset < margin)
        setViewStart(plusSeconds(m_playhead, -kReanchorLeft * m_span));
    else if (offset > m_span - margin)
        setViewStart(plusSeconds(m_playhead, -kReanchorRight * m_span));
}

void TimelineViewModel::seek()
{
    cancel(m_seekJob);
    if (!database())
        return;
    const QDateTime at = m_playhead;
    setLoading(true);
    auto job = std::make_shared<Job>();
    m_seekJob = job;
    std::weak_ptr<Job> weak = job;
    job->wait = after(kSeekPause, [this, weak, at] {
        const JobPtr job = weak.lock();
        if (!job || job->cancelled())
            return;
        const int display = m_display;
        ++m_counters.nearestReads;
        read<std::optional<TimelineEntry>>([at, display](Database& db) { return db.timeline().nearestTimelineEntry(at, display); },
                                           std::nullopt,
                                           [this, job](const std::optional<TimelineEntry>& nearest) {
                                               if (job->cancelled())
                                                   return;
                                               show(nearest);
                                           });
    });
}

// A move while no seek pause runs is a jump, or the start of a drag: its
// picture is decoded at once, so the pause overlaps the decode instead of
// coming before it. The pause's own show then finds the picture in the
// reader's cache, or waits there for this decode. A newer move cancels it
// between two frames; the moves of a drag restart the pause and start none.
void TimelineViewModel::decodeEarly()
{
    std::shared_ptr<Database> db = database();
    std::shared_ptr<FrameReader> frames = reader();
    if (!db || !frames)
        return;
    auto job = std::make_shared<Job>();
    m_earlyJob = job;
    ++m_counters.earlyDecodes;
    const QDateTime at = m_playhead;
    const int display = m_display;
    background([db, frames, job, at, display] {
        if (job->cancelled())
            return;
        const auto nearest = orEmpty<std::optional<TimelineEntry>>([&] { return db->timeline().nearestTimelineEntry(at, display); });
        if (!nearest || job->cancelled())
            return;
        orEmpty<std::optional<QImage>>([&] { return frames->image(nearest->frame, job->cancellation); });
    });
}

void TimelineViewModel::showPreview()
{
    if (!m_seekJob)
        return;
    // A decode started for an earlier position must not paint over this
    // one's preview; the seek under way shows the exact picture.
    cancel(m_imageJob);
    const std::shared_ptr<FrameReader> frames = reader();
    if (!frames)
        return;
    QList<TimelineEntry> nearest;
    for (const auto& [display, entry] : m_shown) {
        if (display == m_display)
            nearest.append(entry);
    }
    const auto distance = [this](const TimelineEntry& entry) { return std::abs(m_playhead.msecsTo(entry.capturedAt)); };
    std::stable_sort(nearest.begin(), nearest.end(), [&](const auto& a, const auto& b) { return distance(a) < distance(b); });
    for (const TimelineEntry& entry : nearest) {
        std::optional<QImage> picture = frames->cachedImage(entry.frame);
        if (!picture)
            continue;
        if (picture->cacheKey() != m_image.cacheKey()) {
            ++m_counters.previews;
            setImage(*picture);
        }
        return;
    }
}

void TimelineViewModel::step(int by)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!database() || !m_entry)
        return;
    const int display = m_display;
    const std::int64_t id = m_entry->id;
    read<std::optional<TimelineEntry>>([id, by, display](Database& db) { return db.timeline().adjacentTimelineEntry(id, by, display); },
                                       std::nullopt,
                                       [this](const std::optional<TimelineEntry>& next) {
                                           if (!next)
                                               return;
                                           setPlayhead(next->capturedAt);
                                           reloadRuns();
                                           show(next);
                                       });
}

void TimelineViewModel::goToLatest()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_range)
        return;
    setViewStart(plusSeconds(m_range->end, -kLatestAnchor * m_span));
    movePlayhead(m_range->end);
}

void TimelineViewModel::goToDay(const QDateTime& day)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_range)
        return;
    const Calendar cal = calendar();
    // The last second of that local day.
    const QDateTime t = clamped(cal.startOfDay(cal.dateOf(day).addDays(1)).addSecs(-1));
    setViewStart(plusSeconds(t, -kLatestAnchor * m_span));
    movePlayhead(t);
}

void TimelineViewModel::stepDay(int by)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_range)
        return;
    // The same local time of day, `by` days on (a clock change keeps the wall time).
    const QDateTime moved = m_playhead.toTimeZone(calendar().timeZone).addDays(by).toUTC();
    const QDateTime t = clamped(moved.isValid() ? moved : m_playhead);
    setViewStart(plusSeconds(t, -kDayStepAnchor * m_span));
    movePlayhead(t);
}

void TimelineViewModel::zoom(double factor)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const double offset = secondsBetween(m_viewStart, m_playhead);
    const double old = m_span;
    setSpan(std::min(std::max(old / factor, kSmallestSpan), kLargestSpan));
    const double fraction = std::min(std::max(offset / old, kZoomAnchorLow), kZoomAnchorHigh);
    setViewStart(plusSeconds(m_playhead, -m_span * fraction));
    reloadRuns();
}

void TimelineViewModel::pan(double seconds)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_range)
        return;
    const QDateTime lowest = plusSeconds(m_range->start, -m_span / 2);
    const QDateTime highest = plusSeconds(m_range->end, -m_span / 2);
    setViewStart(std::min(std::max(plusSeconds(m_viewStart, seconds), lowest), highest));
    reloadRuns();
}

void TimelineViewModel::selectDisplay(int display)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (display == m_display)
        return;
    setDisplay(display);
    if (database())
        load();
}

void TimelineViewModel::reloadRuns()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    cancel(m_runsJob);
    if (!database())
        return;
    const DateSpan window = loadedWindow();
    auto job = std::make_shared<Job>();
    m_runsJob = job;
    std::weak_ptr<Job> weak = job;
    job->wait = after(kRunsPause, [this, weak, window] {
        const JobPtr job = weak.lock();
        if (!job || job->cancelled())
            return;
        const QDateTime playhead = m_playhead;
        const int display = m_display;
        struct Found {
            QList<AppRun> runs;
            QList<MeetingRecord> meetings;
            std::optional<TranscriptSegment> line;
        };
        ++m_counters.runsReads;
        read<Found>(
            [window, playhead, display](Database& db) {
                Found found;
                found.runs = orEmpty<QList<AppRun>>([&] { return db.timeline().appRuns(display, window.start, window.end, kAppRunGap); });
                found.meetings = orEmpty<QList<MeetingRecord>>([&] { return db.meetings().meetingsOverlapping(window.start, window.end); });
                found.line =
                    orEmpty<std::optional<TranscriptSegment>>([&] { return db.meetings().transcriptLine(playhead, kTranscriptTolerance); });
                return found;
            },
            Found{},
            [this, job](const Found& found) {
                if (job->cancelled())
                    return;
                setRuns(found.runs);
                setMeetingSpans(found.meetings);
                m_playback->setTranscriptLine(found.line);
                m_playback->refreshCurrentMeeting();
            });
    });
    reloadMoments();
}

void TimelineViewModel::reloadMoments()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    cancel(m_momentsJob);
    if (!database() || !hasRange())
        return;
    const DateSpan window = loadedWindow();
    const double bucket = m_bucketSeconds;
    auto job = std::make_shared<Job>();
    m_momentsJob = job;
    std::weak_ptr<Job> weak = job;
    job->wait = after(kMomentsPause, [this, weak, window, bucket] {
        const JobPtr job = weak.lock();
        if (!job || job->cancelled())
            return;
        const int display = m_display;
        ++m_counters.momentsReads;
        read<QList<TimelineMoment>>(
            [window, bucket, display](Database& db) { return db.timeline().timelineMoments(display, window.start, window.end, bucket); },
            {},
            [this, job](const QList<TimelineMoment>& moments) {
                if (job->cancelled())
                    return;
                setMoments(moments);
            });
    });
}

// ---- Showing a moment ------------------------------------------------------------

void TimelineViewModel::show(const std::optional<TimelineEntry>& entry, std::function<void()> done)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    setEntry(entry);
    if (!entry || !database()) {
        showPicture(entry, std::move(done));
        return;
    }
    struct Marks {
        bool pinned = false;
        std::optional<QString> note;
    };
    const std::int64_t id = entry->id;
    read<Marks>(
        [id](Database& db) {
            Marks marks;
            marks.pinned = orEmpty<bool>([&] { return db.captures().isPinned(id); });
            marks.note = orEmpty<std::optional<QString>>([&] { return db.captures().note(id); });
            return marks;
        },
        Marks{},
        [this, entry = *entry, done](const Marks& marks) {
            // A newer moment took over and shows itself.
            if (!m_entry || m_entry->id != entry.id) {
                if (done)
                    done();
                return;
            }
            m_moment->setMarks(marks.pinned, marks.note);
            recomputeComparison([this, entry, done] {
                // Only the moment still shown loads its picture: a late diff
                // must not cancel the picture of the moment shown after it.
                if (!m_entry || m_entry->id != entry.id) {
                    if (done)
                        done();
                    return;
                }
                showPicture(entry, done);
            });
        });
}

void TimelineViewModel::showPicture(const std::optional<TimelineEntry>& entry, std::function<void()> done)
{
    cancel(m_imageJob);
    const std::shared_ptr<FrameReader> frames = reader();
    if (!entry || !frames) {
        setImage({});
        setLoading(false);
        if (done)
            done();
        return;
    }
    setLoading(true);
    auto job = std::make_shared<Job>();
    m_imageJob = job;
    ++m_counters.pictureLoads;
    QPointer<TimelineViewModel> self(this);
    background([this, self, job, frames, entry = *entry, done] {
        const std::optional<QImage> picture = orEmpty<std::optional<QImage>>([&] { return frames->image(entry.frame, job->cancellation); });
        runOnMain(self, [this, job, entry, picture, done] {
            if (!job->cancelled() && m_entry && m_entry->id == entry.id) {
                setImage(picture.value_or(QImage()));
                if (picture) {
                    m_shown.removeIf([&](const auto& shown) { return shown.second.id == entry.id; });
                    m_shown.append({m_display, entry});
                    if (m_shown.size() > kShownLimit)
                        m_shown.removeFirst();
                }
                setIsThumbnail(false);
                setLoading(false);
                warmNeighbours(entry);
                afterPicture();
            }
            if (done)
                done();
        });
    });
}

void TimelineViewModel::warmNeighbours(const TimelineEntry& entry)
{
    std::shared_ptr<Database> db = database();
    std::shared_ptr<FrameReader> frames = reader();
    if (!db || !frames)
        return;
    ++m_counters.warmUps;
    const int display = m_display;
    const std::int64_t id = entry.id;
    auto work = [db, frames, id, display] {
        QList<FrameRef> refs;
        for (int direction : {1, -1}) {
            const auto neighbour =
                orEmpty<std::optional<TimelineEntry>>([&] { return db->timeline().adjacentTimelineEntry(id, direction, display); });
            if (neighbour)
                refs.append(neighbour->frame);
        }
        try {
            frames->prefetch(refs);
        } catch (const std::exception&) {
        }
    };
    runInBackground(m_services.utility, std::move(work), -1);
}

void TimelineViewModel::afterPicture()
{
    m_text->frameShown(m_search->query());
    m_playback->refreshCurrentMeeting();
}

// ---- The selection ---------------------------------------------------------------

void TimelineViewModel::setSelection(const std::optional<DateSpan>& selection)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (update(m_selection, selection))
        emit selectionChanged();
    m_search->setBounds(selection ? std::optional<SearchFilter::Bounds>(SearchFilter::Bounds{selection->start, selection->end})
                                  : std::nullopt);
    if (selection)
        setPanelOpen(true);
}

void TimelineViewModel::markSelectionStart()
{
    const QDateTime end = m_selection ? std::max(m_playhead, m_selection->end) : m_range ? m_range->end : m_playhead;
    setSelection(DateSpan{m_playhead, std::max(end, m_playhead)});
}

void TimelineViewModel::markSelectionEnd()
{
    const QDateTime start = m_selection ? std::min(m_playhead, m_selection->start) : m_range ? m_range->start : m_playhead;
    setSelection(DateSpan{std::min(start, m_playhead), m_playhead});
}

void TimelineViewModel::pickRange(const QDateTime& from, const QDateTime& to)
{
    if (!from.isValid() || !to.isValid()) {
        setSelection(std::nullopt);
        return;
    }
    setSelection(DateSpan{std::min(from, to), std::max(from, to)});
}

void TimelineViewModel::select(const QDateTime& around, double width)
{
    if (!m_range)
        return;
    const QDateTime lo = std::max(plusSeconds(around, -width / 2), m_range->start);
    const QDateTime hi = std::min(plusSeconds(around, width / 2), m_range->end);
    setSelection(DateSpan{std::min(lo, hi), std::max(lo, hi)});
}

std::optional<QString> TimelineViewModel::selectionLabel() const
{
    if (!m_selection)
        return std::nullopt;
    return rewind::stretchLabel(*m_selection, calendar(), m_services.locale);
}

// ---- Ticks from local midnight ---------------------------------------------------

// The bar's own rule, so the model and the bar never disagree on a tick.
double TimelineViewModel::tickStep(double span)
{
    return rewind::tickStep(span);
}

QList<QDateTime> TimelineViewModel::ticks(const QDateTime& from, double seconds, const Calendar& calendar)
{
    QList<QDateTime> result;
    if (!from.isValid() || seconds <= 0)
        return result;
    for (const rewind::Tick& tick : rewind::timeTicks(double(from.toMSecsSinceEpoch()) / 1000.0, seconds, calendar.timeZone))
        result.append(QDateTime::fromMSecsSinceEpoch(std::llround(tick.at * 1000.0), from.timeZone()));
    return result;
}

// ---- Text mode, match boxes and copying ---------------------------------------

void TimelineViewModel::updateMatchBoxes()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_text->updateMatchBoxes(m_search->query());
}

// ---- Compare with a base moment ------------------------------------------------

void TimelineViewModel::recomputeComparison(std::function<void()> done)
{
    if (!m_compare->compareBase()) {
        done();
        return;
    }
    m_compare->refreshDiff(std::move(done));
}

// ---- Side chat and skills ------------------------------------------------------

QList<QDateTime> TimelineViewModel::searchHits() const
{
    QList<QDateTime> times;
    if (m_search->query().isEmpty())
        return times;
    for (const SearchHit& hit : m_search->allHits())
        times.append(hit.capturedAt);
    return times;
}

void TimelineViewModel::clearSearch()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_search->setQuery(QString());
    m_text->clearMatchBoxes();
}

QString TimelineViewModel::spanLabel(double seconds)
{
    return rewind::spanLabel(seconds);
}

QString TimelineViewModel::momentLabel(const QDateTime& at) const
{
    return rewind::momentLabel(at, calendar(), m_services.locale);
}

QString TimelineViewModel::lineTime(const QDateTime& at) const
{
    return rewind::lineTime(at, calendar(), m_services.locale);
}

QString TimelineViewModel::shortTime(const QDateTime& at) const
{
    return rewind::shortTime(at, calendar(), m_services.locale);
}

QString TimelineViewModel::compareLabel() const
{
    const std::optional<CompareBase>& base = m_compare->compareBase();
    return base ? rewind::compareLabel(base->at, m_playhead, calendar(), m_services.locale) : QString();
}

// ---- What the views read ---------------------------------------------------------

QVariantMap TimelineViewModel::entryMap() const
{
    if (!m_entry)
        return {};
    return {
        {QStringLiteral("id"), QVariant::fromValue(qint64(m_entry->id))},
        {QStringLiteral("capturedAt"), m_entry->capturedAt},
        {QStringLiteral("bundleID"), m_entry->bundleID},
        {QStringLiteral("appName"), m_entry->appName},
        {QStringLiteral("windowTitle"), m_entry->windowTitle},
        {QStringLiteral("url"), m_entry->url ? QVariant(*m_entry->url) : QVariant()},
        {QStringLiteral("segmentID"), QVariant::fromValue(qint64(m_entry->frame.segmentID))},
        {QStringLiteral("frameTime"), m_entry->frame.time},
    };
}

QVariantList TimelineViewModel::momentsList() const
{
    QVariantList list;
    for (const TimelineMoment& moment : m_moments) {
        list.append(QVariantMap{{QStringLiteral("id"), QVariant::fromValue(qint64(moment.id))},
                                {QStringLiteral("at"), moment.at},
                                {QStringLiteral("bundleID"), moment.bundleID},
                                {QStringLiteral("count"), moment.count}});
    }
    return list;
}

QVariantMap TimelineViewModel::appIcons() const
{
    QVariantMap icons;
    if (!m_services.appIcon)
        return icons;
    for (const TimelineMoment& moment : m_moments) {
        if (moment.bundleID.isEmpty() || icons.contains(moment.bundleID))
            continue;
        auto cached = m_appIcons.constFind(moment.bundleID);
        if (cached == m_appIcons.cend())
            cached = m_appIcons.insert(moment.bundleID, m_services.appIcon(moment.bundleID));
        if (!cached->isNull())
            icons.insert(moment.bundleID, *cached);
    }
    return icons;
}

QString TimelineViewModel::appName(const QString& bundleID) const
{
    if (!m_services.appName)
        return bundleID;
    const QString name = m_services.appName(bundleID);
    return name.isEmpty() ? bundleID : name;
}

QVariantList TimelineViewModel::meetingSpansList() const
{
    QVariantList list;
    for (const MeetingRecord& meeting : m_meetingSpans)
        list.append(QVariantMap{{QStringLiteral("start"), meeting.startedAt},
                                {QStringLiteral("end"), meeting.endedAt ? QVariant(*meeting.endedAt) : QVariant()}});
    return list;
}

QVariantList TimelineViewModel::searchHitsList() const
{
    QVariantList list;
    for (const QDateTime& at : searchHits())
        list.append(at);
    return list;
}

} // namespace tavrik
