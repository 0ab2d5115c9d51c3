#include "api/APIObjects.h"

#include "common/DateForm.h"
#include "database/Database.h"
#include "database/Records.h"
#include "database/StorageStats.h"
#include "database/TimelineEntry.h"
#include "insights/Commitments.h"

namespace tavrik {

namespace {

nlohmann::json text(const QString& value)
{
    return value.toStdString();
}

nlohmann::json period(const QDateTime& from, const QDateTime& to)
{
    return {{"from", APIObjects::dateText(from)}, {"to", APIObjects::dateText(to)}};
}

} // namespace

nlohmann::json APIObjects::dateText(const QDateTime& at)
{
    if (!at.isValid())
        return nullptr;
    return DateForm::toApiText(at).toStdString();
}

nlohmann::json APIObjects::optionalText(const std::optional<QString>& value)
{
    return value ? text(*value) : nlohmann::json(nullptr);
}

QString APIObjects::kindOf(const SearchHit& hit)
{
    if (hit.bundleID == SearchHit::kMeetingBundleID)
        return QStringLiteral("transcript");
    if (hit.bundleID == SearchHit::kFileBundleID)
        return QStringLiteral("file");
    return QStringLiteral("screen");
}

std::int64_t APIObjects::recordID(const SearchHit& hit)
{
    if (hit.bundleID == SearchHit::kMeetingBundleID && hit.id < 0)
        return -hit.id;
    if (hit.bundleID == SearchHit::kFileBundleID && hit.id < 0)
        return -hit.id - SearchHit::kDocumentIDOffset;
    return hit.id;
}

nlohmann::json APIObjects::memoryJSON(const SearchHit& hit)
{
    QString snippet = hit.snippet;
    snippet.replace(QChar(SearchHit::kMatchStart), QStringLiteral("**"));
    snippet.replace(QChar(SearchHit::kMatchEnd), QStringLiteral("**"));
    return {
        {"id", recordID(hit)},
        {"at", dateText(hit.capturedAt)},
        {"app", text(hit.appName)},
        {"bundleID", text(hit.bundleID)},
        {"title", text(hit.windowTitle)},
        {"url", optionalText(hit.url)},
        {"snippet", text(snippet)},
        {"note", optionalText(hit.note)},
        {"related", hit.related},
        {"hasFrame", hit.segmentID.has_value() && hit.frameTime.has_value()},
        {"kind", text(kindOf(hit))},
    };
}

nlohmann::json APIObjects::memoryDetailJSON(std::int64_t id, const CaptureRecord& capture)
{
    return {
        {"id", id},
        {"text", text(capture.text)},
        {"at", dateText(capture.capturedAt)},
        {"app", text(capture.appName)},
        {"bundleID", text(capture.bundleID)},
        {"title", text(capture.windowTitle)},
        {"url", optionalText(capture.url)},
        {"source", text(rawValue(capture.source))},
        {"hasFrame", capture.segmentID.has_value()},
    };
}

nlohmann::json APIObjects::meetingJSON(const MeetingRecord& meeting)
{
    return {
        {"id", meeting.id.value_or(0)},
        {"startedAt", dateText(meeting.startedAt)},
        {"endedAt", meeting.endedAt ? dateText(*meeting.endedAt) : nlohmann::json(nullptr)},
        {"title", text(meeting.title)},
        {"language", text(meeting.language)},
        {"summary", optionalText(meeting.summary)},
        {"decisions", optionalText(meeting.decisions)},
        {"actionItems", optionalText(meeting.actionItems)},
        {"hasAudio", meeting.audioPath.has_value()},
    };
}

nlohmann::json APIObjects::transcriptLineJSON(const TranscriptSegment& line, const QMap<QString, QString>& names)
{
    return {
        {"at", dateText(line.at)},       {"endAt", dateText(line.endAt)},
        {"speaker", text(line.speaker)}, {"speakerName", text(MeetingRecord::speakerDisplayName(line.speaker, names))},
        {"text", text(line.text)},
    };
}

nlohmann::json APIObjects::digestJSON(const DigestRecord& digest)
{
    nlohmann::json highlights = nlohmann::json::array();
    for (const QString& line : digest.highlights.split(u'\n', Qt::SkipEmptyParts))
        highlights.push_back(text(line));
    return {
        {"day", dateText(digest.day)},
        {"headline", text(digest.headline)},
        {"summary", text(digest.summary)},
        {"highlights", highlights},
    };
}

nlohmann::json APIObjects::profileJSON(const ProfileNote& note)
{
    return {
        {"id", note.id.value_or(0)},
        {"text", text(note.text)},
        {"source", text(note.source)},
        {"createdAt", dateText(note.createdAt)},
    };
}

nlohmann::json APIObjects::workflowJSON(const WorkflowRecord& workflow, const QMap<std::int64_t, WorkflowRun>& runs)
{
    const auto run = runs.constFind(workflow.id.value_or(-1));
    const bool hasRun = run != runs.cend();
    return {
        {"id", workflow.id.value_or(0)},
        {"name", text(workflow.name)},
        {"prompt", text(workflow.prompt)},
        {"schedule", text(rawValue(workflow.schedule))},
        {"enabled", workflow.enabled},
        {"lastRunAt", workflow.lastRunAt ? dateText(*workflow.lastRunAt) : nlohmann::json(nullptr)},
        {"latestOutput", hasRun ? text(run->output) : nlohmann::json(nullptr)},
        {"latestPeriod", hasRun ? period(run->periodStart, run->periodEnd) : nlohmann::json(nullptr)},
    };
}

nlohmann::json APIObjects::appJSON(const AppEntry& app)
{
    return {{"bundleID", text(app.bundleID)}, {"name", text(app.appName)}};
}

nlohmann::json APIObjects::statsJSON(const StorageUsage& usage)
{
    return {
        {"memories", usage.rowCount},
        {"databaseBytes", usage.databaseBytes},
        {"segmentBytes", usage.segmentBytes},
        {"meetingAudioBytes", usage.meetingAudioBytes},
        {"oldest", usage.oldest ? dateText(*usage.oldest) : nlohmann::json(nullptr)},
    };
}

nlohmann::json APIObjects::commitmentJSON(const CommitmentRecord& commitment)
{
    return {
        {"kind", text(rawValue(commitment.kind))},
        {"text", text(commitment.text)},
        {"owner", optionalText(commitment.owner)},
        {"due", commitment.dueAt ? dateText(*commitment.dueAt) : nlohmann::json(nullptr)},
        {"done", commitment.isDone},
        {"meeting", text(commitment.meetingTitle)},
        {"meetingID", commitment.meetingID},
        {"madeAt", dateText(commitment.madeAt)},
    };
}

} // namespace tavrik
