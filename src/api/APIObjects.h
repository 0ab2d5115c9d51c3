#pragma once

#include "database/SearchHit.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavrik {

struct AppEntry;
struct CaptureRecord;
struct CommitmentRecord;
struct DigestRecord;
struct MeetingRecord;
struct ProfileNote;
struct StorageUsage;
struct TranscriptSegment;
struct WorkflowRecord;
struct WorkflowRun;

// The reply objects of the local API. Clients read these members by name, so
// names and JSON types are the wire format.
struct APIObjects {
    static nlohmann::json memoryJSON(const SearchHit& hit);
    static nlohmann::json memoryDetailJSON(std::int64_t id, const CaptureRecord& capture);
    static nlohmann::json meetingJSON(const MeetingRecord& meeting);
    static nlohmann::json transcriptLineJSON(const TranscriptSegment& line, const QMap<QString, QString>& names);
    static nlohmann::json digestJSON(const DigestRecord& digest);
    static nlohmann::json profileJSON(const ProfileNote& note);
    static nlohmann::json workflowJSON(const WorkflowRecord& workflow, const QMap<std::int64_t, WorkflowRun>& runs);
    static nlohmann::json appJSON(const AppEntry& app);
    static nlohmann::json statsJSON(const StorageUsage& usage);
    // Without the record's id and done date.
    static nlohmann::json commitmentJSON(const CommitmentRecord& commitment);
    // The hit's own record id: SearchHit keeps transcript and document ids in
    // ranges of their own, which the API does not show.
    static std::int64_t recordID(const SearchHit& hit);
    static QString kindOf(const SearchHit& hit); // "screen", "transcript" or "file"
    static nlohmann::json dateText(const QDateTime& at);
    static nlohmann::json optionalText(const std::optional<QString>& text);
};

} // namespace tavrik
