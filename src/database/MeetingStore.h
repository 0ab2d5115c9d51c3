#pragma once

#include "common/Clock.h"
#include "database/Records.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace tavrik {

class Connection;
class Database;

// One transcript line with what the page of everything heard needs of its
// meeting: its title and its speaker-name map.
struct HeardLine {
    std::int64_t id = 0;
    std::int64_t meetingID = 0;
    QString meetingTitle;
    QDateTime at;
    QDateTime endAt;
    QString speaker;
    QString text;
    QMap<QString, QString> names; // empty when the column is NULL or not a JSON object of texts

    bool operator==(const HeardLine&) const = default;
};

// The statement of heardLines and its arguments, in the order they bind:
// `since` when present, then `pattern` when present, then `limit`.
struct HeardLinesQuery {
    QString sql;
    std::optional<QDateTime> since;
    std::optional<QString> pattern;
    std::int64_t limit = 0;
};

// Meetings and their transcript lines. Caller's thread, one read or one write
// transaction; DatabaseError passes through. Meeting starts and ends, and
// stored lines (when someone listens), are published on EventBus::shared()
// after the commit, on the calling thread.
class MeetingStore {
public:
    // The commitments of a summary belong to the answers subsystem, which sits
    // above the database: the application wires its recording pass here once,
    // after opening the store, and saveMeetingSummary runs it inside its own
    // write transaction, so a failure there rolls the summary back too. Saving
    // a summary before anything is wired throws (SQLITE_MISUSE) rather than
    // silently storing a summary without its commitments.
    using CommitmentsRecorder =
        std::function<void(Connection& writer, std::int64_t meetingID, const QString& meetingTitle, const QDateTime& madeAt,
                           const QStringList& decisions, const QStringList& promises, const QStringList& requests)>;

    explicit MeetingStore(Database& database)
        : m_database(database)
    {
    }
    MeetingStore(const MeetingStore&) = delete;
    MeetingStore& operator=(const MeetingStore&) = delete;

    void setCommitmentsRecorder(CommitmentsRecorder recorder);

    std::int64_t insertMeeting(const QDateTime& startedAt, const QString& language, const std::optional<QString>& template_ = std::nullopt);
    void endMeeting(std::int64_t id, const QDateTime& endedAt);
    // Ends every meeting still without an end, as a recording cut off by a
    // crash leaves it: at its last transcript line's end, else at its start.
    // For start-up, before anything records. Returns the ids it ended.
    QList<std::int64_t> endUnendedMeetings();
    void insertTranscriptSegment(const TranscriptSegment& line);
    // The lines of one chunk of speech in one transaction: all of them or, on a
    // failure, none. One commit instead of one a line is most of a chunk's cost
    // on an encrypted store.
    void insertTranscriptSegments(const QList<TranscriptSegment>& lines);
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
    // A meeting that started within one second of `at`, both ends included:
    // how an imported phone recording finds the meeting it already became.
    std::optional<std::int64_t> meetingID(const QDateTime& at);
    QList<MeetingRecord> meetings(std::int64_t limit); // newest first
    // Every meeting overlapping [start, end], a running one open-ended; oldest first.
    QList<MeetingRecord> meetingsOverlapping(const QDateTime& start, const QDateTime& end);
    QList<TranscriptSegment> transcript(std::int64_t meetingID);
    // The number of transcript lines of every meeting that has any, in one read.
    QMap<std::int64_t, std::int64_t> transcriptLineCounts();
    // The lines stored after the line `afterID`.
    QList<TranscriptSegment> transcript(std::int64_t meetingID, std::int64_t afterID);
    // The latest-starting line overlapping [at - tolerance, at + tolerance] (seconds).
    std::optional<TranscriptSegment> transcriptLine(const QDateTime& at, double toleranceSeconds);
    std::int64_t meetingAudioBytes();

    // Transcript lines of every meeting, newest first: from `since` on, of the
    // speaker "you" or "others" (every label but "you"; any other value does
    // not filter), whose text holds `matching` trimmed of spaces and tabs
    // (literally: its %, _ and backslash are no wildcards), at most `limit`.
    QList<HeardLine> heardLines(const std::optional<QDateTime>& since, const std::optional<QString>& speaker, const QString& matching,
                                std::int64_t limit);
    static HeardLinesQuery heardLinesQuery(const std::optional<QDateTime>& since, const std::optional<QString>& speaker,
                                           const QString& matching, std::int64_t limit);

private:
    Database& m_database;
    std::mutex m_commitmentsMutex;
    CommitmentsRecorder m_commitmentsRecorder;
};

} // namespace tavrik
