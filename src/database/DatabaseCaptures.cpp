// Capture rows one at a time: the writer's batch insert, the remembered moment,
// pins and notes. `pinned` and `note` are not fields of CaptureRecord, so only
// these operations set them; the empty note is never stored (NULL instead).

#include "database/Database.h"

#include "common/Text.h"

namespace tavrik {

namespace {

// White space and line breaks off both ends; the inner text stays as typed.
QString trimmedWhiteSpace(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isWhiteSpace(text[start].unicode()))
        ++start;
    while (end > start && isWhiteSpace(text[end - 1].unicode()))
        --end;
    return text.mid(start, end - start);
}

std::int64_t insertCaptureRow(Connection& writer, CaptureRecord record)
{
    insertRecord(writer, record);
    return *record.id;
}

} // namespace

QList<std::int64_t> Database::insertCapture(const QList<CaptureRecord>& records)
{
    if (records.isEmpty())
        return {};
    return write([&](Connection& writer) {
        QList<std::int64_t> ids;
        ids.reserve(records.size());
        for (const CaptureRecord& record : records)
            ids.append(insertCaptureRow(writer, record));
        return ids;
    });
}

std::int64_t Database::pinCapture(const CaptureRecord& record, const std::optional<QString>& note)
{
    std::optional<QString> trimmed;
    if (note) {
        trimmed = trimmedWhiteSpace(*note);
        if (trimmed->isEmpty())
            trimmed.reset();
    }
    return write([&](Connection& writer) {
        const std::int64_t id = insertCaptureRow(writer, record);
        writer.execute("UPDATE capture SET pinned = 1, note = ? WHERE id = ?", trimmed, id);
        return id;
    });
}

void Database::setPinned(std::int64_t id, bool pinned)
{
    write([&](Connection& writer) { writer.execute("UPDATE capture SET pinned = ? WHERE id = ?", pinned, id); });
}

bool Database::isPinned(std::int64_t id)
{
    return read([&](Connection& reader) {
        return reader.queryValue<std::optional<bool>>("SELECT pinned FROM capture WHERE id = ?", id)
            .value_or(std::nullopt)
            .value_or(false);
    });
}

void Database::setNote(std::int64_t id, const std::optional<QString>& note)
{
    // No trimming here: the note window trims before it saves.
    const std::optional<QString> stored = note && !note->isEmpty() ? note : std::nullopt;
    write([&](Connection& writer) { writer.execute("UPDATE capture SET note = ? WHERE id = ?", stored, id); });
}

std::optional<QString> Database::note(std::int64_t id)
{
    return read([&](Connection& reader) {
        return reader.queryValue<std::optional<QString>>("SELECT note FROM capture WHERE id = ?", id)
            .value_or(std::nullopt);
    });
}

std::optional<QString> Database::captureText(std::int64_t id)
{
    return read([&](Connection& reader) {
        return reader.queryValue<QString>("SELECT text FROM capture WHERE id = ?", id);
    });
}

std::optional<CaptureRecord> Database::capture(std::int64_t id)
{
    return read([&](Connection& reader) -> std::optional<CaptureRecord> {
        Statement statement = reader.prepare("SELECT * FROM capture WHERE id = ?");
        statement.bind(1, id);
        if (!statement.step())
            return std::nullopt;
        return readRecord<CaptureRecord>(statement);
    });
}

std::optional<QDateTime> Database::oldestCapture()
{
    return read([&](Connection& reader) {
        // MIN over no rows is one row holding NULL.
        return reader.queryValue<std::optional<QDateTime>>("SELECT MIN(capturedAt) FROM capture")
            .value_or(std::nullopt);
    });
}

void Database::allCaptures(const std::function<void(const CaptureRecord&)>& visit)
{
    // One read for the whole walk: the visitor sees one snapshot, one row at a time.
    read([&](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM capture ORDER BY id");
        while (statement.step())
            visit(readRecord<CaptureRecord>(statement));
    });
}

} // namespace tavrik
