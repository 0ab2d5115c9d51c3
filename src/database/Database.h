#pragma once

#include "common/SecureBytes.h"
#include "database/ConnectionPool.h"
#include "database/Migrator.h"
// Used by the searches, capture rows, segments and retention below.
#include "common/Clock.h"
#include "database/Records.h"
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

class CaptureStore;
class EmbeddingStore;
class RetentionStore;
class SegmentStore;

// The one handle on the encrypted store "tavrik.sqlite". Construction opens the
// pool (the key applied to every connection), proves the key with one read,
// converts a file that was never encrypted, and runs the migrations; afterwards
// the object only forwards reads and writes to its pool and is shared by every
// subsystem and thread.
class Database {
public:
    // Carries no sentence: the application state and the storage-problem window
    // choose the user's text.
    class OpenError : public std::exception {
    public:
        enum class Case { wrongKeyOrCorrupt };
        static constexpr Case wrongKeyOrCorrupt = Case::wrongKeyOrCorrupt;

        explicit OpenError(Case errorCase) : m_case(errorCase) {}
        Case errorCase() const noexcept { return m_case; }
        const char* what() const noexcept override { return "wrongKeyOrCorrupt"; }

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

    // The queries, one store per area; include a store's header to use it.
    CaptureStore& captures() { return *m_captures; }       // capture rows, pins, notes, word searches
    SegmentStore& segments() { return *m_segments; }       // video segment rows
    EmbeddingStore& embeddings() { return *m_embeddings; } // vectors and the searches by meaning
    RetentionStore& retention() { return *m_retention; }   // deleting by age, app, range or all; compacting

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
    std::unique_ptr<CaptureStore> m_captures;
    std::unique_ptr<SegmentStore> m_segments;
    std::unique_ptr<EmbeddingStore> m_embeddings;
    std::unique_ptr<RetentionStore> m_retention;

    // ---- meetings ... what was learned: private state --------------------------
    std::mutex m_commitmentsMutex;
    CommitmentsRecorder m_commitmentsRecorder;
    // Opened on first use; SqlConsole serialises its own runs.
    std::mutex m_sqlConsoleMutex;
    std::unique_ptr<SqlConsole> m_sqlConsole;
    // ---- end of meetings ... what was learned: private state -------------------
};

} // namespace tavrik
