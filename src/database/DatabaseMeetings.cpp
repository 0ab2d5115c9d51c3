// Meetings and their transcript lines.
//
// Live events leave only after their transaction has committed: a subscriber
// that reacts by reading the store finds the row, and a write that fails or
// rolls back announces nothing. They are published on the calling thread once
// the writer has been released, so a slow subscriber never holds up the next
// write.

#include "database/Database.h"

#include "common/DateForm.h"
#include "common/Text.h"
#include "common/EventBus.h"
#include "common/Json.h"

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
    EventBus::shared().publish(EventBus::Kind::meeting,
                               {{"id", id}, {"event", event}, {"at", DateForm::toApiText(at).toStdString()}});
}

} // namespace

void Database::setCommitmentsRecorder(CommitmentsRecorder recorder)
{
    std::lock_guard lock(m_commitmentsMutex);
    m_commitmentsRecorder = std::move(recorder);
}

std::int64_t Database::insertMeeting(const QDateTime& startedAt, const QString& language,
                                     const std::optional<QString>& template_)
{
    MeetingRecord meeting;
    meeting.startedAt = startedAt;
    meeting.language = language;
    meeting.template_ = template_;
    const std::int64_t id = write([&](Connection& writer) {
        insertRecord(writer, meeting);
        return *meeting.id;
    });
    publishMeetingEvent(id, "started", startedAt);
    return id;
}

void Database::endMeeting(std::int64_t id, const QDateTime& endedAt)
{
    write([&](Connection& writer) { writer.execute("UPDATE meeting SET endedAt = ? WHERE id = ?", endedAt, id); });
    publishMeetingEvent(id, "ended", endedAt);
}

void Database::insertTranscriptSegment(const TranscriptSegment& line)
{
    TranscriptSegment stored = line;
    stored.id.reset();
    const std::int64_t id = write([&](Connection& writer) {
        insertRecord(writer, stored);
        return *stored.id;
    });
    EventBus& bus = EventBus::shared();
    if (!bus.hasSubscribers(EventBus::Kind::transcript))
        return;
    bus.publish(EventBus::Kind::transcript, {{"id", id},
                                             {"meetingID", stored.meetingID},
                                             {"at", DateForm::toApiText(stored.at).toStdString()},
                                             {"speaker", stored.speaker.toStdString()},
                                             {"text", stored.text.toStdString()}});
}

void Database::saveMeetingSummary(std::int64_t id, const QString& title, const QString& summary,
                                  const QString& decisions, const QString& actionItems, const QString& requests,
                                  const Clock& clock)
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

    write([&](Connection& writer) {
        writer.execute("UPDATE meeting SET title = ?, summary = ?, decisions = ?, actionItems = ? WHERE id = ?", title,
                       summary, decisions, actionItems, id);
        const QDateTime madeAt =
            writer.queryValue<QDateTime>("SELECT startedAt FROM meeting WHERE id = ?", id).value_or(clock.now());
        recorder(writer, id, title, madeAt, decisionLines, promiseLines, requestLines);
    });
}

void Database::renameSpeaker(std::int64_t meetingID, const QString& label, const QString& name)
{
    write([&](Connection& writer) {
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

        nlohmann::json object = nlohmann::json::object();
        for (auto it = names.constBegin(); it != names.constEnd(); ++it)
            object[it.key().toStdString()] = it.value().toStdString();
        const QString text = QString::fromStdString(Json::write(object));
        writer.execute("UPDATE meeting SET speakerNames = ? WHERE id = ?", text, meetingID);
    });
}

void Database::setMeetingAudio(std::int64_t id, const std::optional<QString>& path, std::optional<std::int64_t> bytes)
{
    write([&](Connection& writer) {
        writer.execute("UPDATE meeting SET audioPath = ?, audioBytes = ? WHERE id = ?", path, bytes, id);
    });
}

void Database::setMeetingNotes(std::int64_t id, const std::optional<QString>& notes)
{
    const std::optional<QString> stored = notes && !notes->isEmpty() ? notes : std::nullopt;
    write([&](Connection& writer) { writer.execute("UPDATE meeting SET userNotes = ? WHERE id = ?", stored, id); });
}

void Database::setMeetingTemplate(std::int64_t id, const std::optional<QString>& template_)
{
    write([&](Connection& writer) { writer.execute("UPDATE meeting SET template = ? WHERE id = ?", template_, id); });
}

void Database::renameMeeting(std::int64_t id, const QString& title)
{
    write([&](Connection& writer) { writer.execute("UPDATE meeting SET title = ? WHERE id = ?", title, id); });
}

std::optional<QString> Database::deleteMeeting(std::int64_t id)
{
    return write([&](Connection& writer) {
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

bool Database::deleteMeetingIfEmpty(std::int64_t id)
{
    return write([&](Connection& writer) {
        const auto count = writer.queryValue<std::int64_t>("SELECT count(*) FROM transcript WHERE meetingID = ?", id);
        if (count && *count > 0)
            return false;
        writer.execute("DELETE FROM meeting WHERE id = ?", id);
        return true;
    });
}

std::optional<MeetingRecord> Database::meeting(std::int64_t id)
{
    return read([&](Connection& reader) -> std::optional<MeetingRecord> {
        Statement statement = reader.prepare("SELECT * FROM meeting WHERE id = ?");
        statement.bindAll(id);
        if (!statement.step())
            return std::nullopt;
        return readRecord<MeetingRecord>(statement);
    });
}

QList<MeetingRecord> Database::meetings(std::int64_t limit)
{
    return read([&](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM meeting ORDER BY startedAt DESC LIMIT ?");
        statement.bindAll(std::max<std::int64_t>(limit, 0));
        return readMeetings(statement);
    });
}

QList<MeetingRecord> Database::meetingsOverlapping(const QDateTime& start, const QDateTime& end)
{
    return read([&](Connection& reader) {
        Statement statement = reader.prepare(
            "SELECT * FROM meeting WHERE startedAt <= ? AND (endedAt IS NULL OR endedAt >= ?) ORDER BY startedAt");
        statement.bindAll(end, start);
        return readMeetings(statement);
    });
}

QList<TranscriptSegment> Database::transcript(std::int64_t meetingID)
{
    return read([&](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM transcript WHERE meetingID = ? ORDER BY at");
        statement.bindAll(meetingID);
        return readLines(statement);
    });
}

QList<TranscriptSegment> Database::transcript(std::int64_t meetingID, std::int64_t afterID)
{
    return read([&](Connection& reader) {
        Statement statement =
            reader.prepare("SELECT * FROM transcript WHERE meetingID = ? AND id > ? ORDER BY at, id");
        statement.bindAll(meetingID, afterID);
        return readLines(statement);
    });
}

std::optional<TranscriptSegment> Database::transcriptLine(const QDateTime& at, double toleranceSeconds)
{
    const qint64 toleranceMs = qint64(toleranceSeconds * 1000.0);
    return read([&](Connection& reader) -> std::optional<TranscriptSegment> {
        Statement statement =
            reader.prepare("SELECT * FROM transcript WHERE at <= ? AND endAt >= ? ORDER BY at DESC LIMIT 1");
        statement.bindAll(at.addMSecs(toleranceMs), at.addMSecs(-toleranceMs));
        if (!statement.step())
            return std::nullopt;
        return readRecord<TranscriptSegment>(statement);
    });
}

std::int64_t Database::meetingAudioBytes()
{
    return read([](Connection& reader) {
        return reader.queryValue<std::int64_t>("SELECT COALESCE(SUM(audioBytes), 0) FROM meeting").value_or(0);
    });
}

} // namespace tavrik
