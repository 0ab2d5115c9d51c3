// Capture rows one at a time: the writer's batch insert, the remembered moment,
// pins and notes. `pinned` and `note` are not fields of CaptureRecord, so only
// these operations set them; the empty note is never stored (NULL instead).

#include "database/CaptureStore.h"

#include "common/Text.h"
#include "database/Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace tavrik {

namespace {

std::int64_t insertCaptureRow(Connection& writer, CaptureRecord record)
{
    insertRecord(writer, record);
    return *record.id;
}

// Rows per multi-row INSERT: 12 bound values each stays far below SQLite's limit
// of 32766 parameters.
constexpr qsizetype kRowsPerStatement = 500;

// One INSERT statement for many rows. Every statement that fires the full-text
// trigger opens a statement savepoint, and FTS5 writes its pending terms out as a
// new index segment at each savepoint; row by row, a batch of 50 makes 50 tiny
// segments that must then be merged. One statement per batch makes one.
//
// The rows are processed in VALUES order and an AUTOINCREMENT key counts up by one,
// so the ids of one statement are consecutive and the lowest belongs to the first
// record; RETURNING reports them without relying on its own output order.
void insertCaptureRows(Connection& writer, const CaptureRecord* records, qsizetype count, QList<std::int64_t>& ids)
{
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> names = recordColumns<CaptureRecord>();
        std::erase(names, std::string("id"));
        return names;
    }();
    std::string sql = "INSERT INTO capture (";
    std::string row = "(";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? ", " : "") + detail::quotedName(columns[i]);
        row += i ? ", ?" : "?";
    }
    row += ")";
    sql += ") VALUES ";
    for (qsizetype r = 0; r < count; ++r)
        sql += (r ? ", " : "") + row;
    sql += " RETURNING id";

    Statement statement = writer.prepareUncached(sql);
    int index = 0;
    for (qsizetype r = 0; r < count; ++r) {
        CaptureRecord::columns(records[r], [&](const char* name, const auto& field) {
            if (std::string_view(name) != "id")
                statement.bind(++index, field);
        });
    }
    std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
    std::int64_t highest = std::numeric_limits<std::int64_t>::min();
    qsizetype returned = 0;
    while (statement.step()) {
        const auto id = statement.get<std::int64_t>(0);
        lowest = std::min(lowest, id);
        highest = std::max(highest, id);
        ++returned;
    }
    if (returned != count || highest - lowest != count - 1)
        throw DatabaseError(SQLITE_INTERNAL, SQLITE_INTERNAL, QStringLiteral("capture ids of one insert are not consecutive"));
    for (qsizetype r = 0; r < count; ++r)
        ids.append(lowest + r);
}

} // namespace

QList<std::int64_t> CaptureStore::insertCapture(const QList<CaptureRecord>& records)
{
    if (records.isEmpty())
        return {};
    return m_database.write([&](Connection& writer) {
        QList<std::int64_t> ids;
        ids.reserve(records.size());
        // A record that brings its own id (never the capture writer's) takes the
        // plain row-by-row path, where each insert reports its own id.
        const bool ownIDs = std::any_of(records.begin(), records.end(), [](const CaptureRecord& r) { return r.id.has_value(); });
        if (ownIDs) {
            for (const CaptureRecord& record : records)
                ids.append(insertCaptureRow(writer, record));
            return ids;
        }
        for (qsizetype start = 0; start < records.size(); start += kRowsPerStatement)
            insertCaptureRows(writer, records.constData() + start, std::min(kRowsPerStatement, records.size() - start), ids);
        return ids;
    });
}

std::int64_t CaptureStore::pinCapture(const CaptureRecord& record, const std::optional<QString>& note)
{
    std::optional<QString> trimmed;
    if (note) {
        trimmed = trimmedWhiteSpace(*note).toString();
        if (trimmed->isEmpty())
            trimmed.reset();
    }
    return m_database.write([&](Connection& writer) {
        const std::int64_t id = insertCaptureRow(writer, record);
        writer.execute("UPDATE capture SET pinned = 1, note = ? WHERE id = ?", trimmed, id);
        return id;
    });
}

void CaptureStore::setPinned(std::int64_t id, bool pinned)
{
    m_database.write([&](Connection& writer) { writer.execute("UPDATE capture SET pinned = ? WHERE id = ?", pinned, id); });
}

bool CaptureStore::isPinned(std::int64_t id)
{
    return m_database.read([&](Connection& reader) {
        return reader.queryValue<std::optional<bool>>("SELECT pinned FROM capture WHERE id = ?", id).value_or(std::nullopt).value_or(false);
    });
}

void CaptureStore::setNote(std::int64_t id, const std::optional<QString>& note)
{
    // No trimming here: the note window trims before it saves.
    const std::optional<QString> stored = note && !note->isEmpty() ? note : std::nullopt;
    m_database.write([&](Connection& writer) { writer.execute("UPDATE capture SET note = ? WHERE id = ?", stored, id); });
}

std::optional<QString> CaptureStore::note(std::int64_t id)
{
    return m_database.read([&](Connection& reader) {
        return reader.queryValue<std::optional<QString>>("SELECT note FROM capture WHERE id = ?", id).value_or(std::nullopt);
    });
}

std::optional<QString> CaptureStore::captureText(std::int64_t id)
{
    return m_database.read([&](Connection& reader) { return reader.queryValue<QString>("SELECT text FROM capture WHERE id = ?", id); });
}

std::optional<QString> CaptureStore::transcriptText(std::int64_t lineID)
{
    return m_database.read(
        [&](Connection& reader) { return reader.queryValue<QString>("SELECT text FROM transcript WHERE id = ?", lineID); });
}

std::optional<CaptureRecord> CaptureStore::capture(std::int64_t id)
{
    return m_database.read([&](Connection& reader) -> std::optional<CaptureRecord> {
        Statement statement = reader.prepare("SELECT * FROM capture WHERE id = ?");
        statement.bind(1, id);
        if (!statement.step())
            return std::nullopt;
        return readRecord<CaptureRecord>(statement);
    });
}

QList<CaptureRecord> CaptureStore::captures(const QList<std::int64_t>& ids)
{
    if (ids.isEmpty())
        return {};
    // One statement for any number of ids: the list travels as one bound
    // JSON array, so the statement text never changes.
    QString list = QStringLiteral("[");
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            list += u',';
        list += QString::number(ids[i]);
    }
    list += u']';
    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM capture WHERE id IN (SELECT value FROM json_each(?))");
        statement.bindAll(list);
        QList<CaptureRecord> records;
        while (statement.step())
            records.append(readRecord<CaptureRecord>(statement));
        return records;
    });
}

std::optional<QDateTime> CaptureStore::oldestCapture()
{
    return m_database.read([&](Connection& reader) {
        // MIN over no rows is one row holding NULL.
        return reader.queryValue<std::optional<QDateTime>>("SELECT MIN(capturedAt) FROM capture").value_or(std::nullopt);
    });
}

void CaptureStore::allCaptures(const std::function<void(const CaptureRecord&)>& visit)
{
    // One read for the whole walk: the visitor sees one snapshot, one row at a time.
    m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM capture ORDER BY id");
        while (statement.step())
            visit(readRecord<CaptureRecord>(statement));
    });
}

} // namespace tavrik
