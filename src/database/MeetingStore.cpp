// Meetings and their transcript lines.
//
// Live events leave only after their transaction has committed: a subscriber
// that reacts by reading the store finds the row, and a write that fails or
// rolls back announces nothing. They are published on the calling thread once
// the writer has been released, so a slow subscriber never holds up the next
// write.

#include "database/MeetingStore.h"

#include "common/DateForm.h"
#include "common/EventBus.h"
#include "common/Json.h"
#include "common/Text.h"
#include "database/Database.h"
#include "database/LikePattern.h"

#include <sqlite3.h>

#include <algorithm>

namespace tavrik {

namespace {

QList<MeetingRecord> readMeetings(Statement& statement)
{
    QList<MeetingRecord> meetings;
    while (statement.step())
        meetings.append(readRecord<MeetingRecord>(statement));
    return meetings;
}

QList<TranscriptSegment> readLines(Statement& statement)
{
    QList<TranscriptSegment> lines;
    while (statement.step())
        lines.append(readRecord<TranscriptSegment>(statement));
    return lines;
}

void publishMeetingEvent(std::int64_t id, const char* event, const QDateTime& at)
{
    EventBus::shared().publish(EventBus::Kind::meeting, {{"id", id}, {"event", event}, {"at", DateForm::toApiText(at).toStdString()}});
}

} // namespace

void MeetingStore::setCommitmentsRecorder(CommitmentsRecorder recorder)
{
    std::lock_guard lock(m_commitmentsMutex);
    m_commitmentsRecorder = std::move(recorder);
}

std::int64_t MeetingStore::insertMeeting(const QDateTime& startedAt, const QString& language, const std::optional<QString>& template_)
{
    MeetingRecord meeting;
    meeting.startedAt = startedAt;
    meeting.language = language;
    meeting.template_ = template_;
    const std::int64_t id = m_database.write([&](Connection& writer) {
        insertRecord(writer, meeting);
        return *meeting.id;
    });
    publishMeetingEvent(id, "started", startedAt);
    return id;
}

void MeetingStore::endMeeting(std::int64_t id, const QDateTime& endedAt)
{
    m_database.write([&](Connection& writer) { writer.execute("UPDATE meeting SET endedAt = ? WHERE id = ?", endedAt, id); });
    publishMeetingEvent(id, "ended", endedAt);
}

QList<std::int64_t> MeetingStore::endUnendedMeetings()
{
    QList<std::pair<std::int64_t, QDateTime>> ended = m_database.write([](Connection& writer) {
        QList<std::pair<std::int64_t, QDateTime>> rows;
        Statement open = writer.prepare("SELECT id, startedAt FROM meeting WHERE endedAt IS NULL ORDER BY id");
        while (open.step())
            rows.append({open.get<std::int64_t>(0), open.get<QDateTime>(1)});
        open.reset();
        for (auto& [id, end] : rows) {
            // The last line by start, as the transcript lists them.
            const auto lastLineEnd =
                writer.queryValue<QDateTime>("SELECT endAt FROM transcript WHERE meetingID = ? ORDER BY at DESC, id DESC LIMIT 1", id);
            if (lastLineEnd)
                end = *lastLineEnd;
            writer.execute("UPDATE meeting SET endedAt = ? WHERE id = ?", end, id);
        }
        return rows;
    });
    QList<std::int64_t> ids;
    for (const auto& [id, end] : ended) {
        publishMeetingEvent(id, "ended", end);
        ids.append(id);
    }
    return ids;
}

void MeetingStore::insertTranscriptSegment(const TranscriptSegment& line)
{
    insertTranscriptSegments({line});
}

void MeetingStore::insertTranscriptSegments(const QList<TranscriptSegment>& lines)
{
    if (lines.isEmpty())
        return;
    QList<TranscriptSegment> stored = lines;
    m_database.write([&](Connection& writer) {
        for (TranscriptSegment& line : stored) {
            line.id.reset();
            insertRecord(writer, line);
        }
    });
    // Announced only once committed, in the order written.
    EventBus& bus = EventBus::shared();
    if (!bus.hasSubscribers(EventBus::Kind::transcript))
        return;
    for (const TranscriptSegment& line : stored) {
        bus.publish(EventBus::Kind::transcript,
                    {{"id", *line.id},
                     {"meetingID", line.meetingID},
                     {"at", DateForm::toApiText(line.at).toStdString()},
                     {"speaker", line.speaker.toStdString()},
                     {"text", line.text.toStdString()}});
    }
}

void MeetingStore::saveMeetingSummary(std::int64_t id, const QString& title, const QString& summary, const QString& decisions,
                                      const QString& actionItems, const QString& requests, const Clock& clock)
{
    CommitmentsRecorder recorder;
    {
        std::lock_guard lock(m_commitmentsMutex);
        recorder = m_commitmentsRecorder;
    }
    if (!recorder)
        throw DatabaseError::misuse(QStringLiteral("no commitments recorder is wired to the database"));

    // An empty text gives one empty line, as the recorder expects.
    const QStringList decisionLines = decisions.split(u'\n');
    const QStringList promiseLines = actionItems.split(u'\n');
    const QStringList requestLines = requests.split(u'\n');

    m_database.write([&](Connection& writer) {
        writer.execute("UPDATE meeting SET title = ?, summary = ?, decisions = ?, actionItems = ? WHERE id = ?", title, summary, decisions,
                       actionItems, id);
        const QDateTime madeAt = writer.queryValue<QDateTime>("SELECT startedAt FROM meeting WHERE id = ?", id).value_or(clock.now());
        recorder(writer, id, title, madeAt, decisionLines, promiseLines, requestLines);
    });
}

void MeetingStore::renameSpeaker(std::int64_t meetingID, const QString& label, const QString& name)
{
    m_database.write([&](Connection& writer) {
        QMap<QString, QString> names;
        Statement row = writer.prepare("SELECT * FROM meeting WHERE id = ?");
        row.bindAll(meetingID);
        if (row.step())
            names = readRecord<MeetingRecord>(row).speakerNameMap();
        row.reset();

        const QString trimmed = trimmedSpacesAndTabs(name).toString();
        if (trimmed.isEmpty())
            names.remove(label);
        else
            names.insert(label, trimmed);

        writer.execute("UPDATE meeting SET speakerNames = ? WHERE id = ?", MeetingRecord::speakerNamesText(names), meetingID);
    });
}

void MeetingStore::setMeetingAudio(std::int64_t id, const std::optional<QString>& path, std::optional<std::int64_t> bytes)
{
    m_database.write(
        [&](Connection& writer) { writer.execute("UPDATE meeting SET audioPath = ?, audioBytes = ? WHERE id = ?", path, bytes, id); });
}

void MeetingStore::setMeetingNotes(std::int64_t id, const std::optional<QString>& notes)
{
    const std::optional<QString> stored = notes && !notes->isEmpty() ? notes : std::nullopt;
    m_database.write([&](Connection& writer) { writer.execute("UPDATE meeting SET userNotes = ? WHERE id = ?", stored, id); });
}

void MeetingStore::setMeetingTemplate(std::int64_t id, const std::optional<QString>& template_)
{
    m_database.write([&](Connection& writer) { writer.execute("UPDATE meeting SET template = ? WHERE id = ?", template_, id); });
}

void MeetingStore::renameMeeting(std::int64_t id, const QString& title)
{
    m_database.write([&](Connection& writer) { writer.execute("UPDATE meeting SET title = ? WHERE id = ?", title, id); });
}

std::optional<QString> MeetingStore::deleteMeeting(std::int64_t id)
{
    return m_database.write([&](Connection& writer) {
        std::optional<QString> path;
        Statement row = writer.prepare("SELECT audioPath FROM meeting WHERE id = ?");
        row.bindAll(id);
        if (row.step())
            path = row.get<std::optional<QString>>(0);
        row.reset();
        writer.execute("DELETE FROM meeting WHERE id = ?", id);
        return path;
    });
}

bool MeetingStore::deleteMeetingIfEmpty(std::int64_t id)
{
    return m_database.write([&](Connection& writer) {
        const auto count = writer.queryValue<std::int64_t>("SELECT count(*) FROM transcript WHERE meetingID = ?", id);
        if (count && *count > 0)
            return false;
        writer.execute("DELETE FROM meeting WHERE id = ?", id);
        return true;
    });
}

std::optional<MeetingRecord> MeetingStore::meeting(std::int64_t id)
{
    return m_database.read([&](Connection& reader) -> std::optional<MeetingRecord> {
        Statement statement = reader.prepare("SELECT * FROM meeting WHERE id = ?");
        statement.bindAll(id);
        if (!statement.step())
            return std::nullopt;
        return readRecord<MeetingRecord>(statement);
    });
}

std::optional<std::int64_t> MeetingStore::meetingID(const QDateTime& at)
{
    return m_database.read([&](Connection& reader) {
        return reader.queryValue<std::int64_t>("SELECT id FROM meeting WHERE startedAt BETWEEN ? AND ? LIMIT 1", at.addSecs(-1),
                                               at.addSecs(1));
    });
}

QList<MeetingRecord> MeetingStore::meetings(std::int64_t limit)
{
    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM meeting ORDER BY startedAt DESC LIMIT ?");
        statement.bindAll(std::max<std::int64_t>(limit, 0));
        return readMeetings(statement);
    });
}

QList<MeetingRecord> MeetingStore::meetingsOverlapping(const QDateTime& start, const QDateTime& end)
{
    return m_database.read([&](Connection& reader) {
        Statement statement =
            reader.prepare("SELECT * FROM meeting WHERE startedAt <= ? AND (endedAt IS NULL OR endedAt >= ?) ORDER BY startedAt");
        statement.bindAll(end, start);
        return readMeetings(statement);
    });
}

QList<TranscriptSegment> MeetingStore::transcript(std::int64_t meetingID)
{
    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM transcript WHERE meetingID = ? ORDER BY at");
        statement.bindAll(meetingID);
        return readLines(statement);
    });
}

QMap<std::int64_t, std::int64_t> MeetingStore::transcriptLineCounts()
{
    return m_database.read([](Connection& reader) {
        QMap<std::int64_t, std::int64_t> counts;
        Statement statement = reader.prepare("SELECT meetingID, COUNT(*) AS n FROM transcript GROUP BY meetingID");
        while (statement.step())
            counts.insert(statement.get<std::int64_t>(0), statement.get<std::int64_t>(1));
        return counts;
    });
}

QList<TranscriptSegment> MeetingStore::transcript(std::int64_t meetingID, std::int64_t afterID)
{
    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM transcript WHERE meetingID = ? AND id > ? ORDER BY at, id");
        statement.bindAll(meetingID, afterID);
        return readLines(statement);
    });
}

std::optional<TranscriptSegment> MeetingStore::transcriptLine(const QDateTime& at, double toleranceSeconds)
{
    const qint64 toleranceMs = qint64(toleranceSeconds * 1000.0);
    return m_database.read([&](Connection& reader) -> std::optional<TranscriptSegment> {
        Statement statement = reader.prepare("SELECT * FROM transcript WHERE at <= ? AND endAt >= ? ORDER BY at DESC LIMIT 1");
        statement.bindAll(at.addMSecs(toleranceMs), at.addMSecs(-toleranceMs));
        if (!statement.step())
            return std::nullopt;
        return readRecord<TranscriptSegment>(statement);
    });
}

std::int64_t MeetingStore::meetingAudioBytes()
{
    return m_database.read(
        [](Connection& reader) { return reader.queryValue<std::int64_t>("SELECT COALESCE(SUM(audioBytes), 0) FROM meeting").value_or(0); });
}

HeardLinesQuery MeetingStore::heardLinesQuery(const std::optional<QDateTime>& since, const std::optional<QString>& speaker,
                                              const QString& matching, std::int64_t limit)
{
    HeardLinesQuery query;
    query.sql = QStringLiteral("SELECT t.id, t.meetingID, t.at, t.endAt, t.speaker, t.text, m.title, m.speakerNames\n"
                               "FROM transcript t JOIN meeting m ON m.id = t.meetingID WHERE 1 = 1");
    if (since) {
        query.sql += QStringLiteral(" AND t.at >= ?");
        query.since = since;
    }
    // The labels are literals: only these two values filter.
    if (speaker == QStringLiteral("you"))
        query.sql += QStringLiteral(" AND t.speaker = 'you'");
    else if (speaker == QStringLiteral("others"))
        query.sql += QStringLiteral(" AND t.speaker != 'you'");
    const QStringView words = trimmedSpacesAndTabs(matching);
    if (!words.isEmpty()) {
        query.sql += QStringLiteral(" AND t.text LIKE ? ESCAPE '\\'");
        query.pattern = likeContainsPattern(words.toString());
    }
    query.sql += QStringLiteral(" ORDER BY t.at DESC LIMIT ?");
    query.limit = limit;
    return query;
}

QList<HeardLine> MeetingStore::heardLines(const std::optional<QDateTime>& since, const std::optional<QString>& speaker,
                                          const QString& matching, std::int64_t limit)
{
    const HeardLinesQuery query = heardLinesQuery(since, speaker, matching, limit);
    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare(query.sql.toStdString());
        int index = 1;
        if (query.since)
            statement.bind(index++, *query.since);
        if (query.pattern)
            statement.bind(index++, *query.pattern);
        statement.bind(index, query.limit);
        QList<HeardLine> lines;
        while (statement.step()) {
            HeardLine line;
            line.id = statement.get<std::int64_t>(0);
            line.meetingID = statement.get<std::int64_t>(1);
            line.at = statement.get<QDateTime>(2);
            line.endAt = statement.get<QDateTime>(3);
            line.speaker = statement.get<QString>(4);
            line.text = statement.get<QString>(5);
            line.meetingTitle = statement.get<QString>(6);
            // The meeting's own decoding: any other shape gives no names.
            MeetingRecord names;
            if (sqlite3_column_type(statement.handle(), 7) == SQLITE_TEXT)
                names.speakerNames = statement.get<QString>(7);
            line.names = names.speakerNameMap();
            lines.append(std::move(line));
        }
        return lines;
    });
}

} // namespace tavrik
