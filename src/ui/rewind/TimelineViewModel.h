#pragma once

#include "common/Calendar.h"
#include "common/Cancellation.h"
#include "common/Clock.h"
#include "database/Records.h"
#include "database/SearchHit.h"
#include "database/TimelineEntry.h"
#include "storage/SegmentCipher.h"
#include "meetings/audio/MeetingAudioPlayer.h"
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
#include <QUrl>
#include <QUuid>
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

// A closed stretch of time, both ends inclusive.
struct DateSpan {
    QDateTime start;
    QDateTime end;

    bool operator==(const DateSpan&) const = default;
};

// The one state object behind Rewind: which stretch of
// kept moments exists on the current display, where the playhead stands, the
// moment and frame picture shown, what the timeline bar draws, playback and
// the meeting at the playhead; the text side of the shown frame (text mode,
// match boxes, copying, the comparison with a base moment), the side panel's
// search and chat, and the actions on the shown moment.
//
// Each kind of background work (seek, runs, moments, picture, playback) keeps
// at most one job; starting a new one cancels the previous one, and a
// cancelled job publishes nothing. Pauses run on the injected clock; database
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
    Q_PROPERTY(QVariantList runs READ runsList NOTIFY runsChanged)
    Q_PROPERTY(QVariantList moments READ momentsList NOTIFY momentsChanged)
    // App id to icon picture for every app among `moments`.
    Q_PROPERTY(QVariantMap appIcons READ appIcons NOTIFY momentsChanged)
    Q_PROPERTY(QVariantList meetingSpans READ meetingSpansList NOTIFY meetingSpansChanged)
    Q_PROPERTY(QVariantMap transcriptLine READ transcriptLineMap NOTIFY transcriptLineChanged)
    Q_PROPERTY(QVariantMap currentMeeting READ currentMeetingMap NOTIFY currentMeetingChanged)
    Q_PROPERTY(QVariantList transcript READ transcriptList NOTIFY transcriptChanged)
    Q_PROPERTY(bool transcriptOpen READ transcriptOpen WRITE setTranscriptOpen NOTIFY transcriptOpenChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    // Positions in `transcript` whose span holds the meeting audio's playing
    // position (both ends included); empty while the audio is not playing.
    Q_PROPERTY(QList<int> playingLines READ playingLines NOTIFY playingLinesChanged)
    Q_PROPERTY(bool immersive READ immersive WRITE setImmersive NOTIFY immersiveChanged)
    Q_PROPERTY(bool panelOpen READ panelOpen WRITE setPanelOpen NOTIFY panelOpenChanged)
    Q_PROPERTY(bool textMode READ textMode NOTIFY textModeChanged)
    Q_PROPERTY(QVariantList textLines READ textLinesList NOTIFY textLinesChanged)
    Q_PROPERTY(QVariantList matchBoxes READ matchBoxesList NOTIFY matchBoxesChanged)
    Q_PROPERTY(QString copiedLine READ copiedLineText NOTIFY copiedLineChanged)
    // The last copy took the moment's whole text, not one line.
    Q_PROPERTY(bool copiedAll READ copiedAll NOTIFY copiedLineChanged)
    Q_PROPERTY(bool hasQuery READ hasQuery NOTIFY hasQueryChanged)
    Q_PROPERTY(QVariantList searchHits READ searchHitsList NOTIFY searchHitsChanged)
    Q_PROPERTY(QVariantList thread READ threadList NOTIFY threadChanged)
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)
    Q_PROPERTY(bool buildingSkill READ buildingSkill NOTIFY buildingSkillChanged)
    Q_PROPERTY(QString lastSkillName READ lastSkillNameText NOTIFY lastSkillNameChanged)
    Q_PROPERTY(bool canBuildSkills READ canBuildSkills CONSTANT)
    Q_PROPERTY(bool canNote READ canNote CONSTANT)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY recordingChanged)
    Q_PROPERTY(QString sourceAddress READ sourceAddressText NOTIFY entryChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(QDateTime selectionStart READ selectionStart NOTIFY selectionChanged)
    Q_PROPERTY(QDateTime selectionEnd READ selectionEnd NOTIFY selectionChanged)
    Q_PROPERTY(QString selectionLabel READ selectionLabelText NOTIFY selectionChanged)
    Q_PROPERTY(bool currentPinned READ currentPinned NOTIFY currentPinnedChanged)
    Q_PROPERTY(QString currentNote READ currentNoteText NOTIFY currentNoteChanged)
    Q_PROPERTY(SearchViewModel* search READ search CONSTANT)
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
    static constexpr Clock::Duration kMomentsPause{60};
    static constexpr Clock::Duration kRunsPause{80};
    static constexpr double kBucketThreshold = 0.01;
    static constexpr double kStretchAroundMoment = 900;
    static constexpr double kAppRunGap = 600;
    static constexpr double kTranscriptTolerance = 20;
    // Playback.
    static constexpr Clock::Duration kPlaybackStep{450};
    static constexpr Clock::Duration kAudioPoll{100};
    static constexpr int kAudioPolls = 40;
    // The side chat.
    static constexpr int kAskSeeds = 8;
    static inline const QString kNoModelAnswer =
        QStringLiteral("The local model is not available. Pick one in the search panel's model menu.");
    // Moment actions.
    static inline const QString kEditNote = QStringLiteral("Edit note");
    static inline const QString kEmptyRecordingOff =
        QStringLiteral("Turn Recording on. Every moment Tavrik keeps shows up here, on this computer only.");
    static inline const QString kEmptyRecordingOn =
        QStringLiteral("Recording is on; nothing has been kept yet. Every moment Tavrik keeps shows up here, on this computer only.");
    static inline const QString kAddNote = QStringLiteral("Add a note");

    using CompareBase = tavrik::CompareBase;

    // A diff row's kind (the `kind` of diffLines), for the diff panel's colours.
    enum class DiffKind { Same = int(TextDiff::Kind::same), Added = int(TextDiff::Kind::added), Removed = int(TextDiff::Kind::removed) };
    Q_ENUM(DiffKind)

    // One question about a stretch and its answer.
    struct ChatTurn {
        QUuid id;
        QString question; // trimmed
        std::optional<QString> answer; // nothing while pending
        QList<SearchHit> memories; // what the answer rests on
        // The stretch picked when asking, then the window the engine used.
        std::optional<DateSpan> window;

        bool operator==(const ChatTurn&) const = default;
    };

    using AskFunction = std::function<AskEngine::Outcome(const QString& question, const std::optional<AskEngine::Window>& window,
                                                         const QList<SearchHit>& seeds, Database& database, const QStringList& notes)>;
    // Builds a skill from the stretch's activity and stores it; the name of
    // the stored skill, or nothing when none came of it. Off the main thread.
    using SkillBuildFunction = std::function<std::optional<QString>(Database& database, const QDateTime& start, const QDateTime& end)>;
    // Points the note window at a moment and shows it; `saved` gets the
    // capture id and the note as saved (nothing when emptied).
    using OpenNoteFunction = std::function<void(std::int64_t captureID, const QString& appName, const QString& headline, bool isNew,
                                                std::function<void(std::int64_t, std::optional<QString>)> saved)>;

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
        std::function<std::shared_ptr<FrameReader>()> reader; // nothing while storage is closed
        Clock* clock = &Clock::system();
        std::function<Calendar()> calendar; // Calendar::current() when empty
        QLocale locale; // selectionLabel's formats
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
    const std::optional<TimelineMoment>& hovered() const { return m_hovered; }
    void setHovered(const std::optional<TimelineMoment>& moment);
    const std::optional<DateSpan>& selection() const { return m_selection; }
    bool currentPinned() const { return m_currentPinned; }
    const std::optional<QString>& currentNote() const { return m_currentNote; }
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
    QList<QDateTime> ticks() const;
    Q_INVOKABLE QVariantList tickTimes() const;
    // Whether a tick is a local midnight (the bar labels those with the day).
    Q_INVOKABLE bool isMidnight(const QDateTime& at) const;

    // ---- Playback, meeting transcript and audio ----
    bool isPlaying() const { return m_isPlaying; }
    Q_INVOKABLE void startPlayback();
    Q_INVOKABLE void stopPlayback();
    Q_INVOKABLE void togglePlayback() { m_isPlaying ? stopPlayback() : startPlayback(); }
    const QList<MeetingRecord>& meetingSpans() const { return m_meetingSpans; }
    const std::optional<MeetingRecord>& currentMeeting() const { return m_currentMeeting; }
    const QList<TranscriptSegment>& transcript() const { return m_transcript; }
    const std::optional<TranscriptSegment>& transcriptLine() const { return m_transcriptLine; }
    bool transcriptOpen() const { return m_transcriptOpen; }
    void setTranscriptOpen(bool open);
    MeetingAudioPlayer& audio() { return *m_audio; }
    void refreshCurrentMeeting();
    void playAudio(const TranscriptSegment& from);
    Q_INVOKABLE void playAudioFromLine(int index);
    const QList<int>& playingLines() const { return m_playingLines; }
    // A transcript row's button: pauses the audio while that line is playing,
    // else plays from the line.
    Q_INVOKABLE void toggleLineAudio(int index);

    // ---- Text mode, match boxes and copying ----
    bool textMode() const { return m_text->textMode(); }
    const std::vector<OCRTextReader::Line>& textLines() const { return m_text->textLines(); }
    std::optional<std::int64_t> textLinesForEntry() const { return m_text->textLinesForEntry(); }
    const QList<QRectF>& matchBoxes() const { return m_text->matchBoxes(); }
    const std::optional<QString>& copiedLine() const { return m_text->copiedLine(); }
    Q_INVOKABLE void toggleTextMode();
    void loadTextLines();
    // Follows the embedded search's query by itself; views need not call it.
    Q_INVOKABLE void updateMatchBoxes();
    void copyLine(const OCRTextReader::Line& line);
    Q_INVOKABLE void copyTextLine(int index); // of textLines
    Q_INVOKABLE void copyAllText();

    // ---- Compare with a base moment ----
    RewindCompare* compare() const { return m_compare.get(); }
    const std::optional<CompareBase>& compareBase() const { return m_compare->compareBase(); }
    const QList<TextDiff::Line>& diffLines() const { return m_compare->diffLines(); }
    bool diffOpen() const { return m_compare->diffOpen(); }
    void setDiffOpen(bool open) { m_compare->setDiffOpen(open); }
    Q_INVOKABLE void setCompareBase();
    // `done` runs once the result was applied, or dropped because the base
    // or the shown moment changed meanwhile.
    void refreshDiff(std::function<void()> done = {});
    // The diff panel's close: no base, no lines, panel closed.
    Q_INVOKABLE void closeCompare() { m_compare->close(); }

    // ---- Side chat and skills from a stretch ----
    SearchViewModel* search() { return m_search.get(); }
    bool panelOpen() const { return m_panelOpen; }
    void setPanelOpen(bool open);
    QList<QDateTime> searchHits() const;
    bool hasQuery() const;
    Q_INVOKABLE void clearSearch();
    const QList<ChatTurn>& thread() const { return m_thread; }
    void setThread(const QList<ChatTurn>& thread);
    Q_INVOKABLE void clearThread() { setThread({}); }
    bool asking() const { return m_asking; }
    Q_INVOKABLE void ask(const QString& question);
    bool buildingSkill() const { return m_buildingSkill; }
    const std::optional<QString>& lastSkillName() const { return m_lastSkillName; }
    bool canBuildSkills() const { return bool(m_services.buildSkill); }
    // Only with a note window to open.
    bool canNote() const { return bool(m_services.openNote); }
    // With nothing kept: what to do, as recording stands now.
    QString emptyMessage() const;
    // Whether recording is on; read for the empty message (off when unset).
    void setRecordingActive(std::function<bool()> active);
    void recordingDidChange() { emit recordingChanged(); }
    Q_INVOKABLE void buildSkill();
    // open(hit:) for a result of the side panel's search, by its id, and for
    // a memory an answer rests on.
    Q_INVOKABLE void openHit(qint64 id);
    Q_INVOKABLE void openMemory(int turn, int memory);
    // An answer as rich text: the text HTML-escaped, then inline **bold**,
    // *italic*, `code` and [label](address) links, the latter only for http
    // and https addresses (others stay as text).
    Q_INVOKABLE static QString answerHtml(const QString& answer);

    // ---- Moment actions ----
    Q_INVOKABLE void forgetMoment();
    Q_INVOKABLE void forgetSelection();
    Q_INVOKABLE void togglePin();
    Q_INVOKABLE void editNote();
    // The web page the shown moment came from (http or https only), for the
    // view to show before anything opens; nothing when it has none.
    std::optional<QUrl> sourceAddress() const;
    // Opens the page the user was shown and confirmed, only while it is
    // still the shown moment's http(s) address; a moment without one brings
    // its app forward, starting it when needed.
    void openSource(const std::optional<QUrl>& confirmed);
    Q_INVOKABLE void openSource(const QString& confirmed);
    // A link from the screen's text or an answer, once the user saw the full
    // address and confirmed it; only http and https addresses open.
    Q_INVOKABLE bool openLink(const QString& confirmed);
    Q_INVOKABLE static bool isOpenableLink(const QString& address);

    // The texts the views show.
    // The visible span: "20 min", "1.5 h", "2 d".
    Q_INVOKABLE static QString spanLabel(double seconds);
    // The moment shown: weekday, day, month and time with seconds; the year
    // only outside the current one.
    Q_INVOKABLE QString momentLabel(const QDateTime& at) const;
    Q_INVOKABLE QString appName(const QString& bundleID) const;
    QVariantMap appIcons() const;
    // A transcript line's time, "2:05:07 PM".
    Q_INVOKABLE QString lineTime(const QDateTime& at) const;
    // A time of day in the locale's short form.
    Q_INVOKABLE QString shortTime(const QDateTime& at) const;
    // The current meeting's times, "10:02–10:47", and a note when its audio
    // was not kept; empty without a meeting.
    Q_INVOKABLE QString meetingTimes() const;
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
    void hoveredChanged();
    void selectionChanged();
    void currentPinnedChanged();
    void currentNoteChanged();
    void meetingSpansChanged();
    void currentMeetingChanged();
    void transcriptChanged();
    void transcriptLineChanged();
    void transcriptOpenChanged();
    void isPlayingChanged();
    void textModeChanged();
    void textLinesChanged();
    void matchBoxesChanged();
    void copiedLineChanged();
    void panelOpenChanged();
    void hasQueryChanged();
    void searchHitsChanged();
    void threadChanged();
    void askingChanged();
    void buildingSkillChanged();
    void lastSkillNameChanged();
    void playingLinesChanged();

private:
    std::function<bool()> m_recordingActive;
    // One background job of a kind: cancelling it stops its pause and keeps
    // its result from being applied.
    struct Job {
        Cancellation cancellation;
        TimerHandle wait;
        void cancel()
        {
            cancellation.cancel();
            wait.cancel();
        }
        bool cancelled() const { return cancellation.isCancelled(); }
    };
    using JobPtr = std::shared_ptr<Job>;
    static void cancel(JobPtr& job);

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
    void setCurrentPinned(bool pinned);
    void setCurrentNote(const std::optional<QString>& note);
    void setMeetingSpans(const QList<MeetingRecord>& meetings);
    void setCurrentMeeting(const std::optional<MeetingRecord>& meeting);
    void setTranscript(const QList<TranscriptSegment>& lines);
    void setTranscriptLine(const std::optional<TranscriptSegment>& line);
    void setIsPlaying(bool playing);

    QDateTime clamped(const QDateTime& at) const; // into `range`
    void keepPlayheadVisible();
    void seek();
    void showPicture(const std::optional<TimelineEntry>& entry, std::function<void()> done);
    void warmNeighbours(const TimelineEntry& entry);
    void afterPicture(); // text mode, match boxes, the meeting
    void setAsking(bool asking);
    void setBuildingSkill(bool building);
    void setLastSkillName(const std::optional<QString>& name);
    void playbackStep(const JobPtr& job);
    void finishLoad();

    // Before the picture loads, while a base is set.
    void recomputeComparison(std::function<void()> done);

    QDateTime rangeStart() const { return m_range ? m_range->start : QDateTime(); }
    QDateTime rangeEnd() const { return m_range ? m_range->end : QDateTime(); }
    bool hasEntry() const { return m_entry.has_value(); }
    QVariantMap entryMap() const;
    QVariantList runsList() const;
    QVariantList momentsList() const;
    QVariantList meetingSpansList() const;
    QVariantMap transcriptLineMap() const;
    QVariantMap currentMeetingMap() const;
    QVariantList transcriptList() const;
    bool hasSelection() const { return m_selection.has_value(); }
    QDateTime selectionStart() const { return m_selection ? m_selection->start : QDateTime(); }
    QDateTime selectionEnd() const { return m_selection ? m_selection->end : QDateTime(); }
    QString selectionLabelText() const { return selectionLabel().value_or(QString()); }
    QString currentNoteText() const { return m_currentNote.value_or(QString()); }
    QVariantList textLinesList() const;
    QVariantList matchBoxesList() const;
    QString copiedLineText() const { return copiedLine().value_or(QString()); }
    bool copiedAll() const;
    QVariantList searchHitsList() const;
    QVariantList threadList() const;
    QString lastSkillNameText() const { return m_lastSkillName.value_or(QString()); }
    QString sourceAddressText() const;

    Services m_services;
    std::shared_ptr<MeetingAudioPlayer> m_audio;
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
    std::optional<TranscriptSegment> m_transcriptLine;
    bool m_isPlaying = false;
    bool m_immersive = false;
    QList<TimelineMoment> m_moments;
    // Icons looked up so far, kept across days: a lookup reads desktop files.
    mutable QHash<QString, QImage> m_appIcons;
    bool m_panelOpen = false;
    std::optional<MeetingRecord> m_currentMeeting;
    QList<TranscriptSegment> m_transcript;
    bool m_transcriptOpen = true;
    std::optional<TimelineMoment> m_hovered;
    double m_bucketSeconds = 60;
    QDateTime m_viewStart;
    int m_display = 0;
    QList<int> m_availableDisplays{0};
    std::optional<DateSpan> m_selection;
    JobPtr m_momentsJob;
    QDateTime m_playhead;
    double m_span = kInitialSpan;
    JobPtr m_seekJob;
    JobPtr m_runsJob;
    JobPtr m_imageJob;
    JobPtr m_playJob;
    bool m_currentPinned = false;
    std::optional<QString> m_currentNote;
    std::unique_ptr<RewindTextMode> m_text;
    std::unique_ptr<RewindCompare> m_compare;
    QList<ChatTurn> m_thread;
    bool m_asking = false;
    bool m_buildingSkill = false;
    std::optional<QString> m_lastSkillName;
    bool m_hadQuery = false; // hasQueryChanged only on a change
    struct PinWrites;
    std::shared_ptr<PinWrites> m_pinWrites; // shared with the pin writes still running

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
    TimerHandle m_audioWait; // playAudio(from:) waiting for the recording
    // Follows the audio's position while it plays; the player has no signals.
    TimerHandle m_audioWatch;
    QList<int> m_playingLines;
    void watchAudio();
    void refreshPlayingLines();

    Counters m_counters;
};

} // namespace tavrik
