#pragma once

#include "database/RecordingRecord.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavrik {

class Database;

// Screen recordings and the links of items shared on the sharing service. The
// store never touches the movie files: deleting a recording hands its path back
// to the caller. Caller's thread; DatabaseError passes through.
class RecordingStore {
public:
    using SlugChange = RecordingSlugChange;

    explicit RecordingStore(Database& database)
        : m_database(database)
    {
    }
    RecordingStore(const RecordingStore&) = delete;
    RecordingStore& operator=(const RecordingStore&) = delete;

    RecordingRecord insertRecording(RecordingRecord recording);
    QList<RecordingRecord> recordings(); // newest first
    std::optional<RecordingRecord> recording(std::int64_t id);
    void updateRecording(std::int64_t id, const std::optional<QString>& title, const std::optional<SlugChange>& slugChange);
    // The deleted recording's file, for the caller to remove.
    std::optional<QString> deleteRecording(std::int64_t id);
    void saveSharedLink(const SharedLinkRecord& link);
    QList<SharedLinkRecord> allSharedLinks(); // newest first
    std::optional<SharedLinkRecord> latestSharedLink(std::int64_t meetingID);
    bool deleteSharedLink(const QString& slug);

private:
    Database& m_database;
};

} // namespace tavrik
