#pragma once

#include "common/Calendar.h"
#include "common/Clock.h"
#include "database/Records.h"
#include "database/SearchHit.h"
#include "database/TimelineEntry.h"
#include "ui/rewind/DateSpan.h"
#include "ui/rewind/RewindChat.h"
#include "ui/rewind/RewindMoment.h"
#include "ui/rewind/RewindPlayback.h"
#include "ui/rewind/text/RewindCompare.h"
#include "ui/rewind/text/RewindTextMode.h"
#include "ui/search/SearchViewModel.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavrik {

class AppLauncher;
class ClipboardWriter;
class Database;
class FrameReader;
class RetentionManager;
class UrlOpener;

// The state object behind Rewind: which stretch of kept moments exists on the
// current display, where the playhead stands, the moment and frame picture
// shown, the picked stretch and what the timeline bar draws. The rest is in
// its parts, each bound by the view that shows it: `playback` (stepping and
// the meeting at the playhead), `chat` (the side panel's questions), `moment`
// (the actions on the shown moment), `text` (text mode on the frame),
// `compare` (the diff with a base moment) and `search` (the side panel's
// search). The parts reach the timeline through hooks this model gives them.
//
// Each kind of background work (seek, a jump's early decode, runs, moments,
// picture) keeps at most one job; starting a new one cancels the previous
// one, and a cancelled job publishes nothing. Pauses run on the injected clock; database
// reads and picture decoding run off the main thread and come back to it,
// where results tied to the shown moment are applied only while `entry` still
// names that capture.
//
// Main thread only.
class TimelineViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the window manager")
    Q_PROPERTY(bool hasRange READ hasRange NOTIFY rangeChanged)
    Q_PROPERTY(QDateTime rangeStart READ rangeStart NOTIFY rangeChanged)
    Q_PROPERTY(QDateTime rangeEnd READ rangeEnd NOTIFY rangeChanged)
    Q_PROPERTY(QDateTime playhead READ playhead NOTIFY playheadChanged)
    Q_PROPERTY(QDateTime viewStart READ viewStart NOTIFY viewStartChanged)
    Q_PROPERTY(double span READ span NOTIFY spanChanged)
    Q_PROPERTY(double bucketSeconds READ bucketSeconds WRITE setBucketSeconds NOTIFY bucketSecondsChanged)
    Q_PROPERTY(int display READ display WRITE selectDisplay NOTIFY displayChanged)
    Q_PROPERTY(QList<int> availableDisplays READ availableDisplays NOTIFY availableDisplaysChanged)
    Q_PROPERTY(QVariantMap entry READ entryMap NOTIFY entryChanged)
    Q_PROPERTY(bool hasEntry READ hasEntry NOTIFY entryChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    Q_PROPERTY(int imageToken READ imageToken NOTIFY imageChanged)
    Q_PROPERTY(QImage image READ image NOTIFY imageChanged)
    Q_PROPERTY(bool isThumbnail READ isThumbnail NOTIFY isThumbnailChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QVariantList moments READ momentsList NOTIFY momentsChanged)
    // App id to icon picture for every app among `moments`.
    Q_PROPERTY(QVariantMap appIcons READ appIcons NOTIFY momentsChanged)
    // start and end (null while it goes on) of each meeting in the loaded window
    Q_PROPERTY(QVariantList meetingSpans READ meetingSpansList NOTIFY meetingSpansChanged)
    Q_PROPERTY(bool immersive READ immersive WRITE setImmersive NOTIFY immersiveChanged)
    Q_PROPERTY(bool panelOpen READ panelOpen WRITE setPanelOpen NOTIFY panelOpenChanged)
    Q_PROPERTY(QVariantList searchHits READ searchHitsList NOTIFY searchHitsChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY recordingChanged)
    // The empty state offers "Turn Recording on" (recording off, a switch given).
    Q_PROPERTY(bool canTurnRecordingOn READ canTurnRecordingOn NOTIFY recordingChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(QDateTime selectionStart READ selectionStart NOTIFY selectionChanged)
    Q_PROPERTY(QDateTime selectionEnd READ selectionEnd NOTIFY selectionChanged)
    Q_PROPERTY(QString selectionLabel READ selectionLabelText NOTIFY selectionChanged)
    Q_PROPERTY(SearchViewModel* search READ search CONSTANT)
    // The side panel's questions and skills.
    Q_PROPERTY(RewindChat* chat READ chat CONSTANT)
    // Playback, and the meeting at the playhead with its transcript and audio.
    Q_PROPERTY(RewindPlayback* playback READ playback CONSTANT)
    // The actions on the shown moment and the picked stretch.
    Q_PROPERTY(RewindMoment* moment READ moment CONSTANT)
    // Text mode, match boxes and copying on the shown frame.
    Q_PROPERTY(RewindTextMode* text READ text CONSTANT)
    // The comparison with a base moment, which the diff panel shows.
    Q_PROPERTY(RewindCompare* compare READ compare CONSTANT)

public:
    // Navigation.
    static constexpr double kInitialSpan = 7200;
    static constexpr double kSmallestSpan = 300;
    static constexpr double kLargestSpan = 1'209'600; // fourteen days
    static constexpr double kZoomAnchorLow = 0.05;
    static constexpr double kZoomAnchorHigh = 0.95;
    static constexpr double kZoomIn = 1.6;
    static constexpr double kZoomOut = 0.625;
    static constexpr double kEdgeMargin = 0.06;
    static constexpr double kReanchorLeft = 0.3;
    static constexpr double kReanchorRight = 0.7;
    static constexpr double kLatestAnchor = 0.85;
    static constexpr double kDayStepAnchor = 0.5;
    static constexpr Clock::Duration kSeekPause{60};
    // Moments whose pictures were shown, for the preview while the playhead moves.
    static constexpr qsizetype kShownLimit = 32;
    static constexpr Clock::Duration kMomentsPause{60};
    static constexpr Clock::Duration kRunsPause{80};
    static constexpr double kBucketThreshold = 0.01;
    static constexpr double kAppRunGap = 600;
    static constexpr double kTranscriptTolerance = 20;
    // With nothing kept.
    static inline const QString kEmptyRecordingOff =
        QStringLiteral("Turn Recording on. Every moment Tavrik keeps shows up here, on this computer only.");
    static inline const QString kEmptyRecordingOn =
        QStringLiteral("Recording is on; nothing has been kept yet. Every moment Tavrik keeps shows up here, on this computer only.");

    static QString pausedEmptyMessage(const QString& pausedLine)
    {
        return pausedLine + QStringLiteral(": nothing new is kept until then. Every moment Tavrik keeps shows up here, on this computer only.");
    }

    // A diff row's kind (the `kind` of the compare part's diffLines), for the diff panel's colours.
    enum class DiffKind { Same = int(TextDiff::Kind::same), Added = int(TextDiff::Kind::added), Removed = int(TextDiff::Kind::removed) };
    Q_ENUM(DiffKind)

    using AskFunction = RewindChat::AskFunction;
    using SkillBuildFunction = RewindChat::SkillBuildFunction;
    using OpenNoteFunction = RewindMoment::OpenNoteFunction;

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
        std::function<std::shared_ptr<FrameReader>()> reader; // nothing while storage is closed
        Clock* clock = &Clock::system();
        std::function<Calendar()> calendar; // Calendar::current() when empty
        QLocale locale; // the formats of the texts the views show
        // Database reads and picture decoding off the main thread (a thread
        // pool by default).
        std::function<void(std::function<void()>)> background;
        // The neighbour warm-up, at lower priority (a low-priority pool job
        // by default).
        std::function<void(std::function<void()>)> utility;
        // Meeting audio; an EmptyMeetingAudioPlayer when absent.
        std::shared_ptr<MeetingAudioPlayer> audio;
        // The application's segment cipher, for sealed meeting audio.
        std::function<std::optional<SegmentCipher>()> segmentCipher;
        // The embedded search; its database, clock and background are this
        // model's when left empty.
        SearchViewModel::Services search;

        // Text mode's recogniser; the system's reader when absent.
        std::shared_ptr<const OCRTextReader> ocr;
        // Left empty, the four below are the embedded search's.
        std::shared_ptr<ClipboardWriter> clipboard;
        std::shared_ptr<UrlOpener> urls;
        std::shared_ptr<AppLauncher> apps;
        AskFunction ask; // off the main thread
        std::function<bool()> learnsAboutUser; // on when neither is set
        // Empty: skills cannot be built from Rewind.
        SkillBuildFunction buildSkill;
        OpenNoteFunction openNote;
        // The application's retention manager; nothing while storage is closed.
        std::function<RetentionManager*()> retention;
        // An app's icon for the timeline bar and its display name; with a
        // QGuiApplication, the desktop files' (AppIconCache) when left empty.
        // Without either, the bar draws no icons and a name is the app id.
        std::function<QImage(const QString& bundleID)> appIcon;
        std::function<QString(const QString& bundleID)> appName;
    };

    // What the model read and decoded, for tests and benchmarks.
    struct Counters {
        int boundsReads = 0; // load()
        int nearestReads = 0; // seeks and loads
        int runsReads = 0;
        int momentsReads = 0;
        int pictureLoads = 0; // FrameReader::image calls for the shown moment
        int previews = 0; // cached pictures painted while the exact one decodes
        int earlyDecodes = 0; // jumps whose picture was decoded during the pause
        int warmUps = 0;
    };

    explicit TimelineViewModel(Services services, QObject* parent = nullptr);
    ~TimelineViewModel() override;

    // ---- State and loading ----
    const std::optional<DateSpan>& range() const { return m_range; }
    bool hasRange() const { return m_range.has_value(); }
    const std::optional<QDateTime>& pendingJump() const { return m_pendingJump; }
    void setPendingJump(const std::optional<QDateTime>& jump);
    bool immersive() const { return m_immersive; }
    void setImmersive(bool immersive);

    // Reads the bounds and displays, then shows the latest moment or the
    // pending jump; `done` runs when the moment is shown (or nothing was).
    void load(std::function<void()> done = {});
    Q_INVOKABLE void reload() { load(); }
    void open(const QDateTime& at); // open(at:)
    void open(const SearchHit& hit); // open(hit:)
    void show(const DateSpan& range); // show(range:)
    // The window closed or Rewind was left: forget the jump, stop playback
    // and the meeting audio.
    Q_INVOKABLE void closed();

    // ---- Navigation and frame loading ----
    const QDateTime& playhead() const { return m_playhead; }
    const QDateTime& viewStart() const { return m_viewStart; }
    double span() const { return m_span; }
    double bucketSeconds() const { return m_bucketSeconds; }
    void setBucketSeconds(double seconds);
    int display() const { return m_display; }
    const QList<int>& availableDisplays() const { return m_availableDisplays; }
    const std::optional<TimelineEntry>& entry() const { return m_entry; }
    const QImage& image() const { return m_image; }
    bool hasImage() const { return !m_image.isNull(); }
    int imageToken() const { return m_imageToken; }
    bool isThumbnail() const { return m_isThumbnail; }
    bool loading() const { return m_loading; }
    const QList<AppRun>& runs() const { return m_runs; }
    const QList<TimelineMoment>& moments() const { return m_moments; }
    const std::optional<DateSpan>& selection() const { return m_selection; }
    // The loaded window: half a span beyond the visible one on each side.
    DateSpan loadedWindow() const;

    void movePlayhead(const QDateTime& to);
    Q_INVOKABLE void movePlayheadTo(const QDateTime& to) { movePlayhead(to); }
    Q_INVOKABLE void step(int by);
    Q_INVOKABLE void goToLatest();
    Q_INVOKABLE void goToDay(const QDateTime& day);
    Q_INVOKABLE void stepDay(int by);
    Q_INVOKABLE void zoom(double factor);
    Q_INVOKABLE void pan(double seconds);
    Q_INVOKABLE void selectDisplay(int display);
    void reloadRuns();
    void reloadMoments();
    // Shows one moment and loads its picture; `done` runs once the picture is
    // published, or when a newer moment took over.
    void show(const std::optional<TimelineEntry>& entry, std::function<void()> done = {});

    void setSelection(const std::optional<DateSpan>& selection);
    Q_INVOKABLE void markSelectionStart();
    Q_INVOKABLE void markSelectionEnd();
    Q_INVOKABLE void select(const QDateTime& around, double width);
    // The timeline bar's drag, in either order; clearSelection() drops it.
    Q_INVOKABLE void pickRange(const QDateTime& from, const QDateTime& to);
    Q_INVOKABLE void clearSelection() { setSelection(std::nullopt); }
    std::optional<QString> selectionLabel() const;

    // Local days for the timeline bar (the model side of its ticks): tick
    // times within [from, from + seconds], spaced by tickStep(seconds) and
    // counted from local midnight in the calendar's time zone, so a day tick
    // lands on midnight in every zone (half-hour ones included) and across
    // clock changes.
    static double tickStep(double span);
    static QList<QDateTime> ticks(const QDateTime& from, double seconds, const Calendar& calendar);

    // The meetings in the loaded window, which the bar draws.
    const QList<MeetingRecord>& meetingSpans() const { return m_meetingSpans; }

    // ---- The parts ----
    RewindPlayback* playback() const { return m_playback.get(); }
    RewindMoment* moment() const { return m_moment.get(); }
    RewindTextMode* text() const { return m_text.get(); }
    RewindCompare* compare() const { return m_compare.get(); }

    // ---- The side panel ----
    SearchViewModel* search() { return m_search.get(); }
    bool panelOpen() const { return m_panelOpen; }
    void setPanelOpen(bool open);
    QList<QDateTime> searchHits() const;
    Q_INVOKABLE void clearSearch();
    RewindChat* chat() const { return m_chat.get(); }
    // With nothing kept: what to do, as recording stands now.
    QString emptyMessage() const;
    // Whether recording is on; read for the empty message (off when unset).
    void setRecordingActive(std::function<bool()> active);
    // While recording is on but paused, the line that says so ("Paused until
    // 14:30"); empty while recording. Read for the empty message.
    void setRecordingPause(std::function<QString()> pausedLine);
    // Turns the recording switch on; unset hides the empty state's button.
    void setTurnRecordingOn(std::function<void()> turnOn);
    bool canTurnRecordingOn() const;
    Q_INVOKABLE void turnRecordingOn();
    void recordingDidChange() { emit recordingChanged(); }

    // The texts the views show.
    // The visible span: "20 min", "1.5 h", "2 d".
    Q_INVOKABLE static QString spanLabel(double seconds);
    // The moment shown: weekday, day, month and time with seconds; the year
    // only outside the current one.
    Q_INVOKABLE QString momentLabel(const QDateTime& at) const;
    Q_INVOKABLE QString appName(const QString& bundleID) const;
    QVariantMap appIcons() const;
    // A transcript line's time, "2:05:07 PM", for the playback part's rows.
    QString lineTime(const QDateTime& at) const;
    // A time of day in the locale's short form.
    Q_INVOKABLE QString shortTime(const QDateTime& at) const;
    // The comparison's two moments, the base and the playhead.
    Q_INVOKABLE QString compareLabel() const;

    Counters counters() const { return m_counters; }

signals:
    void recordingChanged();
    void rangeChanged();
    void pendingJumpChanged();
    void immersiveChanged();
    void playheadChanged();
    void viewStartChanged();
    void spanChanged();
    void bucketSecondsChanged();
    void displayChanged();
    void availableDisplaysChanged();
    void entryChanged();
    void imageChanged();
    void isThumbnailChanged();
    void loadingChanged();
    void runsChanged();
    void momentsChanged();
    void selectionChanged();
    void meetingSpansChanged();
    void panelOpenChanged();
    void searchHitsChanged();

private:
    std::function<bool()> m_recordingActive;
    std::function<QString()> m_recordingPause;
    std::function<void()> m_turnRecordingOn;
    using Job = rewind::Job;
    using JobPtr = rewind::JobPtr;

    std::shared_ptr<Database> database() const;
    std::shared_ptr<FrameReader> reader() const;
    Calendar calendar() const;
    void background(std::function<void()> work);
    // Runs `read` off the main thread (a throw counts as `fallback`) and
    // hands its value to `apply` on the main thread while this model exists.
    template <class T>
    void read(std::function<T(Database&)> read, T fallback, std::function<void(T)> apply);
    // `work` after `delay` on the injected clock, on the main thread.
    TimerHandle after(Clock::Duration delay, std::function<void()> work);

    void setRange(const std::optional<DateSpan>& range);
    void setPlayhead(const QDateTime& at);
    void setViewStart(const QDateTime& at);
    void setSpan(double span);
    void setDisplay(int display);
    void setAvailableDisplays(const QList<int>& displays);
    void setEntry(const std::optional<TimelineEntry>& entry);
    void setImage(const QImage& image);
    void setIsThumbnail(bool thumbnail);
    void setLoading(bool loading);
    void setRuns(const QList<AppRun>& runs);
    void setMoments(const QList<TimelineMoment>& moments);
    void setMeetingSpans(const QList<MeetingRecord>& meetings);

    QDateTime clamped(const QDateTime& at) const; // into `range`
    void keepPlayheadVisible();
    void seek();
    void decodeEarly();
    // While the playhead moves, the nearest moment's picture still cached,
    // until the exact one is decoded.
    void showPreview();
    void showPicture(const std::optional<TimelineEntry>& entry, std::function<void()> done);
    void warmNeighbours(const TimelineEntry& entry);
    void afterPicture(); // text mode, match boxes, the meeting
    void finishLoad();

    // Before the picture loads, while a base is set.
    void recomputeComparison(std::function<void()> done);
    // Match boxes for the embedded search's query as it is now.
    void updateMatchBoxes();

    QDateTime rangeStart() const { return m_range ? m_range->start : QDateTime(); }
    QDateTime rangeEnd() const { return m_range ? m_range->end : QDateTime(); }
    bool hasEntry() const { return m_entry.has_value(); }
    QVariantMap entryMap() const;
    QVariantList momentsList() const;
    QVariantList meetingSpansList() const;
    bool hasSelection() const { return m_selection.has_value(); }
    QDateTime selectionStart() const { return m_selection ? m_selection->start : QDateTime(); }
    QDateTime selectionEnd() const { return m_selection ? m_selection->end : QDateTime(); }
    QString selectionLabelText() const { return selectionLabel().value_or(QString()); }
    QVariantList searchHitsList() const;

    Services m_services;
    std::unique_ptr<SearchViewModel> m_search;

    // The state, in the order views read it.
    std::optional<DateSpan> m_range;
    std::optional<QDateTime> m_pendingJump;
    std::optional<TimelineEntry> m_entry;
    QImage m_image;
    int m_imageToken = 0;
    bool m_isThumbnail = false;
    bool m_loading = false;
    QList<AppRun> m_runs;
    QList<MeetingRecord> m_meetingSpans;
    bool m_immersive = false;
    QList<TimelineMoment> m_moments;
    // Icons looked up so far, kept across days: a lookup reads desktop files.
    mutable QHash<QString, QImage> m_appIcons;
    bool m_panelOpen = false;
    double m_bucketSeconds = 60;
    QDateTime m_viewStart;
    int m_display = 0;
    QList<int> m_availableDisplays{0};
    std::optional<DateSpan> m_selection;
    JobPtr m_momentsJob;
    QDateTime m_playhead;
    double m_span = kInitialSpan;
    JobPtr m_seekJob;
    JobPtr m_earlyJob; // the decode started by a jump, until a newer move
    JobPtr m_runsJob;
    JobPtr m_imageJob;
    QList<std::pair<int, TimelineEntry>> m_shown; // with their display, oldest first
    std::unique_ptr<RewindTextMode> m_text;
    std::unique_ptr<RewindCompare> m_compare;
    std::unique_ptr<RewindChat> m_chat;
    std::unique_ptr<RewindMoment> m_moment;
    std::unique_ptr<RewindPlayback> m_playback;

    // open(hit:) racing load(): loads still reading their bounds, and the
    // hit whose time those loads must land on instead of their own target.
    struct HitLanding {
        enum class State { reading, found, none };
        QDateTime at; // the hit's capture time, also the pending jump
        State state = State::reading;
        std::optional<TimelineEntry> entry;
    };
    int m_loadsRunning = 0;
    int m_hitGeneration = 0;
    std::optional<HitLanding> m_hitLanding;

    Counters m_counters;
};

} // namespace tavrik
