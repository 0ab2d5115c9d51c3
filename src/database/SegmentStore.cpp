// Segment rows in step with the frame store's video files. A row moves only
// forward: open (endedAt NULL) -> finished -> sealed (encrypted, sealed path);
// rows leave the table only through the deletion queries.

#include "database/SegmentStore.h"

#include "database/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace tavrik {

namespace {

// Size of the file or 0: a missing or unreadable file never fails the repair.
std::int64_t fileSizeOrZero(const QString& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

QList<SegmentRecord> readSegments(Statement& statement)
{
    QList<SegmentRecord> segments;
    while (statement.step())
        segments.append(readRecord<SegmentRecord>(statement));
    return segments;
}

} // namespace

std::int64_t SegmentStore::insertSegment(const QDateTime& startedAt, int width, int height, int displayID)
{
    // "<data folder>/segments/<id>.mov"; the folder itself belongs to the data folder's layout.
    const QDir segments(QFileInfo(m_database.path()).absolutePath() + QStringLiteral("/segments"));
    return m_database.write([&](Connection& writer) {
        SegmentRecord record;
        record.startedAt = startedAt;
        record.width = width;
        record.height = height;
        record.displayID = displayID;
        insertRecord(writer, record);
        // Same transaction: no reader ever sees an open row without its path.
        const QString file = segments.filePath(QString::number(*record.id) + QStringLiteral(".mov"));
        writer.execute("UPDATE segment SET path = ? WHERE id = ?", file, *record.id);
        return *record.id;
    });
}

bool SegmentStore::finishSegment(std::int64_t id, const QDateTime& endedAt, int frameCount, std::int64_t bytes)
{
    return m_database.write([&](Connection& writer) {
        return writer.execute("UPDATE segment SET endedAt = ?, frameCount = ?, bytes = ? WHERE id = ?", endedAt, frameCount, bytes, id) > 0;
    });
}

void SegmentStore::markSegmentEncrypted(std::int64_t id, const QString& sealedPath, std::int64_t bytes)
{
    m_database.write([&](Connection& writer) {
        writer.execute("UPDATE segment SET encrypted = 1, path = ?, bytes = ? WHERE id = ?", sealedPath, bytes, id);
    });
}

QList<SegmentRecord> SegmentStore::unsealedSegments()
{
    return m_database.read([&](Connection& reader) {
        Statement statement = reader.prepare("SELECT * FROM segment WHERE endedAt IS NOT NULL AND encrypted = 0 ORDER BY id");
        return readSegments(statement);
    });
}

std::optional<SegmentRecord> SegmentStore::segment(std::int64_t id)
{
    return m_database.read([&](Connection& reader) -> std::optional<SegmentRecord> {
        Statement statement = reader.prepare("SELECT * FROM segment WHERE id = ?");
        statement.bind(1, id);
        if (!statement.step())
            return std::nullopt;
        return readRecord<SegmentRecord>(statement);
    });
}

void SegmentStore::closeOpenSegments()
{
    // Rows left open by a run that stopped while writing. Every display's open
    // rows are closed, so this must run before any frame store opens a segment.
    m_database.write([&](Connection& writer) {
        Statement open = writer.prepare("SELECT * FROM segment WHERE endedAt IS NULL");
        const QList<SegmentRecord> segments = readSegments(open);
        for (const SegmentRecord& segment : segments) {
            const std::optional<QDateTime> newest =
                writer.queryValue<std::optional<QDateTime>>("SELECT MAX(capturedAt) FROM capture WHERE segmentID = ?", *segment.id)
                    .value_or(std::nullopt);
            const std::int64_t frames =
                writer.queryValue<std::int64_t>("SELECT COUNT(*) FROM capture WHERE segmentID = ?", *segment.id).value_or(0);
            writer.execute("UPDATE segment SET endedAt = ?, frameCount = ?, bytes = ? WHERE id = ?", newest.value_or(segment.startedAt),
                           frames, fileSizeOrZero(segment.path), *segment.id);
        }
    });
}

} // namespace tavrik
