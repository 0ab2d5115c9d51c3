#pragma once

#include "common/SecureBytes.h"
#include "database/ConnectionPool.h"
#include "database/Migrator.h"
// Used by the searches, capture rows, segments and retention below.
#include "common/Clock.h"
#include "database/Records.h"
#include "common/UserFacingError.h"
#include "database/SearchFilter.h"
#include "database/SearchHit.h"
// Used by the meetings ... what was learned block below.
#include "database/ActivityStats.h"
#include "database/IndexedFile.h"
#include "database/RecordingRecord.h"
#include "database/SeenErrorRecord.h"
#include "database/SkillRecord.h"
#include "database/SqlConsole.h"
#include "database/StorageStats.h"
#include "database/TimelineEntry.h"

#include <QHash>
#include <QLocale>
#include <QTimeZone>

#include <mutex>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace tavrik {

// The one handle on the encrypted store "tavrik.sqlite". Construction opens the
// pool (the key applied to every connection), proves the key with one read,
// converts a file that was never encrypted, and runs the migrations; afterwards
// the object only forwards reads and writes to its pool and is shared by every
// subsystem and thread.
class Database {
public:
    class OpenError : public std::exception, public UserFacingError {
    public:
        enum class Case { wrongKeyOrCorrupt };
        static constexpr Case wrongKeyOrCorrupt = Case::wrongKeyOrCorrupt;

        explicit OpenError(Case kind) : m_case(kind) {}
        Case kind() const noexcept { return m_case; }
        const char* what() const noexcept override { return "wrongKeyOrCorrupt"; }
        QString sentence() const override { return QStringLiteral("Tavrik can't open your memories"); }

    private:
        Case m_case;
    };

    static constexpr const char* kFileName = "tavrik.sqlite";

    // Without a key the file is opened as an ordinary SQLite database.
    // Throws OpenError (the key does not open the file and it is not plaintext),
    // or DatabaseError from a failed conversion, reopening or migration.
    Database(const QString& path, std::optional<SecureBytes> key);
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    const QString& path() const { return m_path; }
    ConnectionPool& pool() { return *m_pool; }

    template <class F>
    auto read(F&& fn)
    {
        return m_pool->read(std::forward<F>(fn));
    }
    template <class F>
    auto write(F&& fn)
    {
        return m_pool->write(std::forward<F>(fn));
    }
    template <class F>
    auto writeOutsideTransaction(F&& fn)
    {
        return m_pool->writeOutsideTransaction(std::forward<F>(fn));
    }

    // Whether the file starts with SQLite's unencrypted header, "SQLite format 3"
    // and a zero byte. Unreadable or shorter files count as not plaintext.
    static bool isPlaintextFile(const QString& path);

    // Replaces the unencrypted file at `path` by an encrypted copy with the same
    // content, by way of "plaintext-<name>" beside it. When the copy fails, the
    // plaintext file (with its -wal and -shm) is put back at `path` and the
    // half-filled encrypted file is removed before the error is thrown.
    static void encryptPlaintextFile(const QString& path, const SecureBytes& key);

    // The 27 schema migrations, in registration order.
    static Migrator migrator();

    // ---- Searches, capture rows, segments, retention ---------------------------
    // Defined in FtsQuery.cpp, DatabaseSearch.cpp, DatabaseEmbeddings.cpp,
    // DatabaseCaptures.cpp, DatabaseSegments.cpp and DatabaseRetention.cpp.
    // Every operation runs on the caller's thread: a read on a reader connection,
    // a write as one transaction on the writer. DatabaseError passes through.
    // A "now" (the filter's preset ranges) comes from `clock`.

    // What a bulk deletion removed. `bytes` is the recorded size of the removed
    // segments' files.
    struct DeletionResult {
        std::int64_t rows = 0;
        std::int64_t segments = 0;
        std::int64_t bytes = 0;

        bool operator==(const DeletionResult&) const = default;
    };

    // One row of `embedding` or `transcriptEmbedding`; for the latter `captureID`
    // holds the transcript line's id.
    struct EmbeddingRow {
        std::int64_t captureID = 0;
        QString model;
        float scale = 0;
        QByteArray vector;

        bool operator==(const EmbeddingRow&) const = default;
    };

    // A capture or transcript line waiting for a vector of the current model.
    struct EmbeddingSource {
        std::int64_t id = 0;
        QString title;
        QString text;

        bool operator==(const EmbeddingSource&) const = default;
    };

    // Full-text expressions (pure). The all-terms form ANDs quoted phrases, the last
    // one a prefix when typed and at least `minimumPrefixLength` characters long;
    // the any-term form ORs the meaningful words of a question. Nothing to search
    // for gives no expression.
    static std::optional<QString> ftsQuery(const QString& text, qint64 minimumPrefixLength);
    static std::optional<QString> ftsAnyTermQuery(const QString& text);
    // Runs of letters and digits; views into `text`, which must outlive them.
    static QList<QStringView> wordTokens(QStringView text);
    static const QSet<QString>& stopWords();

    // Typed words, all matching, newest first.
    QList<SearchHit> searchCaptures(const QString& text, const SearchFilter& filter, std::int64_t limit,
                                    const Clock& clock = Clock::system());
    // A question, any meaningful word matching, best first. Without words, the
    // newest captures since `from`; without either, nothing.
    QList<SearchHit> searchCapturesRanked(const QString& question, const std::optional<QDateTime>& from,
                                          const std::optional<QDateTime>& to, std::int64_t limit);
    // Newest first, without words.
    QList<SearchHit> recentCaptures(const SearchFilter& filter, std::int64_t limit,
                                    const Clock& clock = Clock::system());
    // The filter's period as an inclusive range of capture ids, or nothing when no
    // capture lies in it. Runs on the caller's open read.
    static std::optional<std::pair<std::int64_t, std::int64_t>>
    captureIDRange(Connection& reader, const SearchFilter& filter, const QDateTime& now);

    // Meeting transcript lines as hits (negated line ids, "tavrik.meeting").
    QList<SearchHit> searchTranscripts(const QString& text, const SearchFilter& filter, std::int64_t limit,
                                       const Clock& clock = Clock::system());
    QList<SearchHit> searchTranscriptsRanked(const QString& question, const SearchFilter& filter, std::int64_t limit,
                                             const Clock& clock = Clock::system());

    // Vectors: each batch is stored whole or not at all; storing replaces a row's
    // vector whatever its model.
    void saveEmbedding(const QList<EmbeddingRow>& rows);
    void saveTranscriptEmbedding(const QList<EmbeddingRow>& rows);
    QList<EmbeddingSource> embeddingSources(const QList<std::int64_t>& captureIDs, const QString& model);
    QList<EmbeddingSource> embeddingBacklog(const QString& model, std::int64_t limit);
    QList<EmbeddingSource> transcriptsNeedingEmbedding(const QString& model, std::int64_t limit);
    // (captures with a vector of `model`, all captures)
    std::pair<std::int64_t, std::int64_t> embeddingCounts(const QString& model);
    // Best first, `related` set; hits more than `margin` below the best are dropped.
    // Captures give one hit per window.
    QList<SearchHit> semanticSearchCaptures(std::span<const float> query, const QString& model,
                                            const SearchFilter& filter, std::int64_t limit, float minimumScore,
                                            float margin, const Clock& clock = Clock::system());
    QList<SearchHit> semanticSearchTranscripts(std::span<const float> query, const QString& model,
                                               const SearchFilter& filter, std::int64_t limit, float minimumScore,
                                               float margin, const Clock& clock = Clock::system());

    // Capture rows. The insert returns one new id per record, in order.
    QList<std::int64_t> insertCapture(const QList<CaptureRecord>& records);
    // Inserts and pins a moment the user asked to remember; the note is trimmed.
    std::int64_t pinCapture(const CaptureRecord& record, const std::optional<QString>& note);
    void setPinned(std::int64_t id, bool pinned);
    bool isPinned(std::int64_t id);
    // An absent or empty note is stored as NULL.
    void setNote(std::int64_t id, const std::optional<QString>& note);
    std::optional<QString> note(std::int64_t id);
    std::optional<QString> captureText(std::int64_t id);
    std::optional<CaptureRecord> capture(std::int64_t id);
    std::optional<QDateTime> oldestCapture();
    // Oldest first, one record at a time inside one read; an exception from
    // `visit` stops the walk and propagates.
    void allCaptures(const std::function<void(const CaptureRecord&)>& visit);

    // Segment rows. A new segment's file is "<database folder>/segments/<id>.mov".
    std::int64_t insertSegment(const QDateTime& startedAt, int width, int height, int displayID);
    void finishSegment(std::int64_t id, const QDateTime& endedAt, int frameCount, std::int64_t bytes);
    void markSegmentEncrypted(std::int64_t id, const QString& sealedPath, std::int64_t bytes);
    QList<SegmentRecord> unsealedSegments();
    std::optional<SegmentRecord> segment(std::int64_t id);
    // Finishes every row a stopped run left open, from its captures and file size.
    void closeOpenSegments();

    // Deletion. Bulk operations return the files of the removed rows for the
    // caller to delete after the commit; pinned captures survive age and per-app
    // retention only.
    std::pair<DeletionResult, QStringList> purgeOlderThan(const QDateTime& cutoff);
    std::int64_t purgeApp(const QDateTime& cutoff, const QString& bundleID);
    bool deleteCapture(std::int64_t id);
    // Both ends inclusive; a segment that overlaps goes whole, with its captures.
    std::pair<DeletionResult, QStringList> deleteRange(const QDateTime& start, const QDateTime& end);
    // Keeps agents and shared links.
    std::pair<DeletionResult, QStringList> deleteEverything();
    // Optimise the capture index, truncate the log, VACUUM.
    void compact();
    // ---- end of searches, capture rows, segments, retention --------------------

    // ---- Meetings, timeline, statistics and SQL console, activity, period
    // material, error memory, documents, recordings and shared links, agents,
    // skills and custom tools, ask history and what was learned --------------
    // Defined in DatabaseMeetings.cpp, DatabaseTimeline.cpp,
    // DatabaseStatistics.cpp, DatabaseActivity.cpp, DatabasePeriod.cpp,
    // DatabaseErrors.cpp, DatabaseDocuments.cpp, DatabaseRecordings.cpp,
    // DatabaseWorkflows.cpp, DatabaseSkills.cpp and DatabaseHistory.cpp. Same
    // rules as above: caller's thread, one read or one write transaction,
    // DatabaseError passes through. Local days and hours are taken in
    // `timeZone` (the user's); groupings in SQL use 'localtime', which is the
    // process's time zone, so the two must agree.
    using Moment = TimelineMoment;
    using AppRun = ::tavrik::AppRun;
    using StorageUsage = ::tavrik::StorageUsage;
    using StorageRate = ::tavrik::StorageRate;
    using QueryResult = ::tavrik::QueryResult;
    using CaptureDay = ::tavrik::CaptureDay;
    using ActivitySlot = ::tavrik::ActivitySlot;
    using LifeTotals = ::tavrik::LifeTotals;
    using ErrorOutcome = ::tavrik::ErrorOutcome;
    using FileStamp = ::tavrik::FileStamp;
    using FileToEmbed = ::tavrik::FileToEmbed;
    using FileStats = ::tavrik::FileStats;
    using LearnedCounts = ::tavrik::LearnedCounts;

    // Meetings and transcript lines. Meeting starts and ends, and stored lines
    // (when someone listens), are published on EventBus::shared() after the
    // commit, on the calling thread.
    //
    // The commitments of a summary belong to the answers subsystem, which sits
    // above the database: the application wires its recording pass here once,
    // after opening the store, and saveMeetingSummary runs it inside its own
    // write transaction, so a failure there rolls the summary back too. Saving
    // a summary before anything is wired throws (SQLITE_MISUSE) rather than
    // silently storing a summary without its commitments.
    using CommitmentsRecorder =
        std::function<void(Connection& writer, std::int64_t meetingID, const QString& meetingTitle,
                           const QDateTime& madeAt, const QStringList& decisions, const QStringList& promises,
                           const QStringList& requests)>;
    void setCommitmentsRecorder(CommitmentsRecorder recorder);

    std::int64_t insertMeeting(const QDateTime& startedAt, const QString& language,
                               const std::optional<QString>& template_ = std::nullopt);
    void endMeeting(std::int64_t id, const QDateTime& endedAt);
    void insertTranscriptSegment(const TranscriptSegment& line);
    void saveMeetingSummary(std::int64_t id, const QString& title, const QString& summary, const QString& decisions,
                            const QString& actionItems, const QString& requests, const Clock& clock = Clock::system());
    // A blank name (after trimming spaces and tabs) removes the label's entry.
    void renameSpeaker(std::int64_t meetingID, const QString& label, const QString& name);
    void setMeetingAudio(std::int64_t id, const std::optional<QString>& path, std::optional<std::int64_t> bytes);
    // An absent or empty note is stored as NULL.
    void setMeetingNotes(std::int64_t id, const std::optional<QString>& notes);
    void setMeetingTemplate(std::int64_t id, const std::optional<QString>& template_);
    void renameMeeting(std::int64_t id, const QString& title);
    // The deleted meeting's audio file, for the caller to remove.
    std::optional<QString> deleteMeeting(std::int64_t id);
    bool deleteMeetingIfEmpty(std::int64_t id);
    std::optional<MeetingRecord> meeting(std::int64_t id);
    QList<MeetingRecord> meetings(std::int64_t limit); // newest first
    // Every meeting overlapping [start, end], a running one open-ended; oldest first.
    QList<MeetingRecord> meetingsOverlapping(const QDateTime& start, const QDateTime& end);
    QList<TranscriptSegment> transcript(std::int64_t meetingID);
    // The lines stored after the line `afterID`.
    QList<TranscriptSegment> transcript(std::int64_t meetingID, std::int64_t afterID);
    // The latest-starting line overlapping [at - tolerance, at + tolerance] (seconds).
    std::optional<TranscriptSegment> transcriptLine(const QDateTime& at, double toleranceSeconds);
    std::int64_t meetingAudioBytes();

    // Timeline: captures that have a frame, one display at a time.
    QList<int> timelineDisplays(); // most entries first
    std::optional<std::pair<QDateTime, QDateTime>> timelineBounds(int displayID);
    // At or before `at`, else the first after it.
    std::optional<TimelineEntry> nearestTimelineEntry(const QDateTime& at, int displayID);
    // In row-id order: direction > 0 the next entry, otherwise the previous one.
    std::optional<TimelineEntry> adjacentTimelineEntry(std::int64_t captureID, int direction, int displayID);
    // Both ends inclusive; at most 1200 moments, earliest first.
    QList<Moment> timelineMoments(int displayID, const QDateTime& start, const QDateTime& end, double bucketSeconds);
    QList<AppRun> appRuns(int displayID, const QDateTime& start, const QDateTime& end, double maxGapSeconds);
    std::optional<TimelineEntry> timelineEntry(std::int64_t captureID);
    QList<AppEntry> recentApps(); // at most 100, most recently seen first

    // Storage statistics and the read-only SQL console.
    DatabaseStats stats();
    StorageUsage storageUsage();
    // The last seven days; nothing with less than ten minutes of finished video.
    std::optional<StorageRate> storageRate(const QDateTime& now,
                                           const QTimeZone& timeZone = QTimeZone::systemTimeZone());
    // One statement typed by the user on a read-only connection of its own
    // (see SqlConsole), stopped after SqlConsole::kTimeLimit of `clock`'s time.
    QueryResult runReadOnlyQuery(const QString& sql, int maxRows, const Clock& clock = Clock::system());

    // Activity statistics.
    // `days` local days ending with today, oldest first; clipboard captures
    // do not count.
    QList<CaptureDay> captureDays(int days, const QDateTime& now,
                                  const QTimeZone& timeZone = QTimeZone::systemTimeZone());
    // Seconds of display 0's video within [start, end]; an open segment lasts until now.
    double recordedSpans(const QDateTime& start, const QDateTime& end, const QDateTime& now);
    // Slots counted from `start`; empty when the window has no capture.
    QList<ActivitySlot> activitySlots(const QDateTime& start, const QDateTime& end, const QDateTime& now,
                                      double slotSeconds);
    LifeTotals lifeTotals(const QDateTime& since);
    // Most captures first, clipboard left out.
    QList<AppUsage> topApps(const QDateTime& start, const QDateTime& end, int limit);

    // Plain-text accounts of a period for the language-model features,
    // bounded by `maxCharacters` user-perceived characters; whole lines only.
    // Times are written in `locale` and `timeZone`.
    QString periodSample(const QDateTime& day, int maxCharacters,
                         const QTimeZone& timeZone = QTimeZone::systemTimeZone(), const QLocale& locale = QLocale());
    QString periodOverview(const QDateTime& start, const QDateTime& end, int maxCharacters,
                           const QTimeZone& timeZone = QTimeZone::systemTimeZone(),
                           const QLocale& locale = QLocale());
    bool hasCaptures(const QDateTime& day, const QTimeZone& timeZone = QTimeZone::systemTimeZone());

    // Error memory.
    ErrorOutcome recordError(const QString& signature, const QString& message, const QString& bundleID,
                             const QString& appName, const QDateTime& at, std::int64_t captureID);
    // Closes the app's open errors last seen within the two hours up to `at`.
    int markErrorsFixed(const QDateTime& at, std::int64_t captureID, const QString& bundleID);
    QList<SeenErrorRecord> seenErrors(const QString& filter, int limit); // latest sighting first
    std::optional<SeenErrorRecord> seenError(const QString& signature);
    bool deleteSeenError(std::int64_t id);
    QList<FixStep> fixSteps(const SeenErrorRecord& error);
    // In the engine's row order; unknown ids are left out.
    QList<CaptureRecord> captures(const QList<std::int64_t>& ids);

    // Indexed documents.
    void insertIndexedFile(const QString& path, const QString& name, const QString& kind, std::int64_t size,
                           const QDateTime& modifiedAt, const QString& text, const Clock& clock = Clock::system());
    void deleteIndexedFile(const QStringList& paths);
    void deleteAllIndexedFiles();
    // Keyed by path; only the folder and its subfolders when one is given.
    QHash<QString, FileStamp> fileStamps(const std::optional<QString>& folder);
    FileStats fileStats(const QString& model);
    QList<FileToEmbed> filesNeedingVectors(const QString& model, std::int64_t limit);
    // No vector marks the document as tried for `model`.
    void setFileVector(std::int64_t id, const QString& model, const std::optional<std::vector<float>>& vector);
    QList<SearchHit> searchFiles(const QString& text, const SearchFilter& filter, std::int64_t limit,
                                 const Clock& clock = Clock::system());
    QList<SearchHit> semanticSearchFiles(std::span<const float> query, const QString& model, std::int64_t limit,
                                         float minimumScore, float margin);
    // `length` user-perceived characters around the query's first word found.
    QString fileExcerpt(std::int64_t id, const QString& query, int length);

    // Screen recordings and shared links.
    RecordingRecord insertRecording(RecordingRecord recording);
    QList<RecordingRecord> recordings(); // newest first
    std::optional<RecordingRecord> recording(std::int64_t id);
    using SlugChange = RecordingSlugChange;
    void updateRecording(std::int64_t id, const std::optional<QString>& title,
                         const std::optional<SlugChange>& slugChange);
    // The deleted recording's file, for the caller to remove.
    std::optional<QString> deleteRecording(std::int64_t id);
    void saveSharedLink(const SharedLinkRecord& link);
    QList<SharedLinkRecord> allSharedLinks(); // newest first
    std::optional<SharedLinkRecord> latestSharedLink(std::int64_t meetingID);
    bool deleteSharedLink(const QString& slug);

    // Agents (workflows) and their runs. A stored run is published as an
    // `agent` event after the commit, when someone listens.
    QList<WorkflowRecord> workflows(); // oldest first
    std::optional<WorkflowRecord> workflow(std::int64_t id);
    WorkflowRecord saveWorkflow(WorkflowRecord record);
    void deleteWorkflow(std::int64_t id);
    // Keeps the agent's 30 runs with the latest ranAt.
    void recordWorkflowRun(WorkflowRun run);
    QList<WorkflowRun> workflowRuns(std::int64_t workflowID, std::int64_t limit); // newest first
    // Each run with its agent's name ("" when the agent is gone).
    QList<std::pair<WorkflowRun, QString>> recentWorkflowRuns(std::int64_t limit);
    // The last stored run of each agent, newest ranAt first.
    QList<WorkflowRun> latestWorkflowRuns();

    // Skills and custom tools.
    QList<SkillRecord> skills(); // most recently updated first
    std::optional<SkillRecord> skill(std::int64_t id);
    SkillRecord saveSkill(SkillRecord skill);
    void deleteSkill(std::int64_t id);
    QList<CustomToolRecord> customTools(); // oldest first
    std::optional<CustomToolRecord> customTool(std::int64_t id);
    CustomToolRecord saveCustomTool(CustomToolRecord tool);
    void deleteCustomTool(std::int64_t id);

    // Ask history, digests, profile notes, user rules, what was learned.
    // Keeps the 200 latest questions, one row per question text.
    void recordAsk(const QString& question, const QString& answer, const Clock& clock = Clock::system());
    QList<AskHistoryRecord> recentQuestions(); // at most 6, newest first
    void clearAskHistory();
    // Replaces the digest of the same day.
    void saveDigest(DigestRecord digest);
    // The digest stored for the start of the local day of `day`.
    std::optional<DigestRecord> digest(const QDateTime& day, const QTimeZone& timeZone = QTimeZone::systemTimeZone());
    QList<DigestRecord> digests(std::int64_t limit); // newest day first
    QList<ProfileNote> profileNotes(); // newest first
    // Trimmed notes of at least six characters not stored yet; returns how many were added.
    int addProfileNote(const QStringList& texts, const QString& source, const Clock& clock = Clock::system());
    void deleteProfileNote(std::int64_t id);
    QString userRules(); // "" without a row
    void saveUserRules(const QString& text, const Clock& clock = Clock::system());
    LearnedCounts learnedCounts();
    // Empties profile notes, digests, skills, agent runs, questions and
    // activity blocks, all or none.
    void forgetLearned();
    // ---- end of meetings ... what was learned -----------------------------------

private:
    QString m_path;
    std::unique_ptr<ConnectionPool> m_pool;

    // ---- meetings ... what was learned: private state --------------------------
    std::mutex m_commitmentsMutex;
    CommitmentsRecorder m_commitmentsRecorder;
    // Opened on first use; SqlConsole serialises its own runs.
    std::mutex m_sqlConsoleMutex;
    std::unique_ptr<SqlConsole> m_sqlConsole;
    // ---- end of meetings ... what was learned: private state -------------------
};

} // namespace tavrik
