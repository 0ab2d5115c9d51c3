#pragma once

#include "database/Records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavrik {

class Database;

// Segment rows, in step with the frame store's video files. A new segment's
// file is "<database folder>/segments/<id>.mov". Caller's thread, one read or
// one write transaction; DatabaseError passes through.
class SegmentStore {
public:
    explicit SegmentStore(Database& database)
        : m_database(database)
    {
    }
    SegmentStore(const SegmentStore&) = delete;
    SegmentStore& operator=(const SegmentStore&) = delete;

    std::int64_t insertSegment(const QDateTime& startedAt, int width, int height, int displayID);
    // False when the row is gone (its time was deleted while it was written).
    bool finishSegment(std::int64_t id, const QDateTime& endedAt, int frameCount, std::int64_t bytes);
    void markSegmentEncrypted(std::int64_t id, const QString& sealedPath, std::int64_t bytes);
    QList<SegmentRecord> unsealedSegments();
    std::optional<SegmentRecord> segment(std::int64_t id);
    // Finishes every row a stopped run left open, from its captures and file size.
    void closeOpenSegments();

private:
    Database& m_database;
};

} // namespace tavrik
