// Removing remembered material: by age, by app, one capture, a time range, and
// everything. The database never deletes files: each bulk operation returns the
// paths of the files its removed rows owned, and the caller deletes them after
// the commit (then compacts). Full-text rows follow through the triggers and
// embeddings, transcripts and prints through the cascading foreign keys.

#include "database/RetentionStore.h"

#include "database/Database.h"
#include "database/Records.h"
#include "database/SearchRows.h"

namespace tavrik {

namespace {

struct DoomedSegments {
    std::vector<std::int64_t> ids;
    QStringList paths;
    std::int64_t bytes = 0;
};

DoomedSegments collectSegments(Statement& statement)
{
    DoomedSegments segments;
    while (statement.step()) {
        const SegmentRecord segment = readRecord<SegmentRecord>(statement);
        segments.ids.push_back(*segment.id);
        segments.paths.append(segment.path);
        segments.bytes += segment.bytes;
    }
    return segments;
}

QStringList readTexts(Statement& statement)
{
    QStringList texts;
    while (statement.step())
        texts.append(statement.get<QString>(0));
    return texts;
}

RetentionStore::DeletionResult resultFor(std::int64_t rows, const DoomedSegments& segments)
{
    return {rows, static_cast<std::int64_t>(segments.ids.size()), segments.bytes};
}

} // namespace

std::pair<RetentionStore::DeletionResult, QStringList> RetentionStore::purgeOlderThan(const QDateTime& cutoff)
{
    return m_database.write([&](Connection& writer) {
        Statement old = writer.prepare("SELECT * FROM segment WHERE endedAt IS NOT NULL AND endedAt < ?");
        old.bind(1, cutoff);
        const DoomedSegments segments = collectSegments(old);

        // Pinned moments outlive retention.
        const int rows = writer.execute("DELETE FROM capture WHERE capturedAt < ? AND pinned = 0", cutoff);
        writer.execute("DELETE FROM activityBlock WHERE \"end\" <= ?", cutoff);
        writer.execute("DELETE FROM seenError WHERE lastSeenAt < ?", cutoff);

        if (!segments.ids.empty()) {
            const std::string ids = detail::idList(segments.ids);
            // A pinned capture keeps its row but loses the frame its segment held.
            writer.prepareUncached("UPDATE capture SET segmentID = NULL, frameTime = NULL WHERE pinned = 1 AND segmentID IN (" + ids + ")")
                .run();
            writer.prepareUncached("DELETE FROM segment WHERE id IN (" + ids + ")").run();
        }

        // Meetings stay with their transcripts and summaries; only the audio goes.
        Statement audio =
            writer.prepare("SELECT audioPath FROM meeting WHERE audioPath IS NOT NULL AND endedAt IS NOT NULL AND endedAt < ?");
        audio.bind(1, cutoff);
        const QStringList audioPaths = readTexts(audio);
        if (!audioPaths.isEmpty()) {
            writer.execute("UPDATE meeting SET audioPath = NULL, audioBytes = NULL "
                           "WHERE audioPath IS NOT NULL AND endedAt IS NOT NULL AND endedAt < ?",
                           cutoff);
        }

        return std::pair{resultFor(rows, segments), segments.paths + audioPaths};
    });
}

std::int64_t RetentionStore::purgeApp(const QDateTime& cutoff, const QString& bundleID)
{
    // Rows only: the frames stay in their segments until age retention removes those.
    return m_database.write([&](Connection& writer) -> std::int64_t {
        return writer.execute("DELETE FROM capture WHERE capturedAt < ? AND bundleID = ? AND pinned = 0", cutoff, bundleID);
    });
}

bool RetentionStore::deleteCapture(std::int64_t id)
{
    return m_database.write([&](Connection& writer) { return writer.execute("DELETE FROM capture WHERE id = ?", id) > 0; });
}

std::pair<RetentionStore::DeletionResult, QStringList> RetentionStore::deleteRange(const QDateTime& start, const QDateTime& end)
{
    return m_database.write([&](Connection& writer) {
        // An open segment that started by the end overlaps too: it is the one being written.
        Statement overlapping = writer.prepare("SELECT * FROM segment WHERE startedAt <= ? AND (endedAt IS NULL OR endedAt >= ?)");
        overlapping.bindAll(end, start);
        const DoomedSegments segments = collectSegments(overlapping);

        std::int64_t rows = writer.execute("DELETE FROM capture WHERE capturedAt >= ? AND capturedAt <= ?", start, end);
        writer.execute("DELETE FROM activityBlock WHERE start <= ? AND \"end\" >= ?", end, start);
        writer.execute("DELETE FROM seenError WHERE lastSeenAt >= ? AND lastSeenAt <= ?", start, end);

        if (!segments.ids.empty()) {
            const std::string ids = detail::idList(segments.ids);
            // A segment file goes whole, so every moment whose frame it holds goes
            // with it, pinned or outside the range.
            rows += writer.prepareUncached("DELETE FROM capture WHERE segmentID IN (" + ids + ")").run();
            writer.prepareUncached("DELETE FROM segment WHERE id IN (" + ids + ")").run();
        }
        return std::pair{resultFor(rows, segments), segments.paths};
    });
}

std::pair<RetentionStore::DeletionResult, QStringList> RetentionStore::deleteEverything()
{
    return m_database.write([&](Connection& writer) {
        Statement all = writer.prepare("SELECT * FROM segment");
        const DoomedSegments segments = collectSegments(all);
        Statement audio = writer.prepare("SELECT audioPath FROM meeting WHERE audioPath IS NOT NULL");
        const QStringList audioPaths = readTexts(audio);
        Statement recordings = writer.prepare("SELECT path FROM recording");
        const QStringList recordingPaths = readTexts(recordings);

        const int rows = writer.execute("DELETE FROM capture");
        // Agents (workflow) and shared links stay; everything else is emptied here,
        // by a cascade or through the full-text triggers.
        for (const char* sql : {"DELETE FROM segment", "DELETE FROM meeting", "DELETE FROM voiceProfile", "DELETE FROM digest",
                                "DELETE FROM profileNote", "DELETE FROM userRules", "DELETE FROM activityBlock", "DELETE FROM indexedFile",
                                "DELETE FROM workflowRun", "DELETE FROM askHistory", "DELETE FROM skill", "DELETE FROM customTool",
                                "DELETE FROM recording", "DELETE FROM seenError", "DELETE FROM commitment"}) {
            writer.execute(sql);
        }
        return std::pair{resultFor(rows, segments), segments.paths + audioPaths + recordingPaths};
    });
}

void RetentionStore::compact()
{
    // Outside a transaction: VACUUM cannot run inside one. None of these steps
    // changes data, so stopping half-way leaves nothing inconsistent.
    m_database.writeOutsideTransaction([](Connection& writer) {
        writer.execute("INSERT INTO capture_ft(capture_ft) VALUES('optimize')");
        writer.execute("PRAGMA wal_checkpoint(TRUNCATE)");
        writer.execute("VACUUM");
    });
}

} // namespace tavrik
