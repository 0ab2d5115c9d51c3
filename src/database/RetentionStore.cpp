// Removing remembered material: by age, by app, one capture, a time range, and
// everything. The database never deletes files: each bulk operation returns the
// paths of the files its removed rows owned, and the caller deletes them after
// the commit (then compacts). Full-text rows follow through the triggers and
// embeddings, transcripts and prints through the cascading foreign keys.

#include "database/RetentionStore.h"

#include "database/Database.h"
#include "database/HistoryStore.h"
#include "database/LikePattern.h"
#include "database/Records.h"
#include "database/SearchRows.h"

#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace tavrik {

namespace {

// The captures a deletion is about to remove, as far as what was written
// from them cares: their span, their local days and their apps' names.
struct Forgotten {
    std::optional<QDateTime> first;
    std::optional<QDateTime> last;
    QSet<QDate> days;
    QSet<QString> appNames;

    void add(const QDateTime& at)
    {
        first = first ? std::min(*first, at) : at;
        last = last ? std::max(*last, at) : at;
        days.insert(at.toTimeZone(QTimeZone::systemTimeZone()).date());
    }
};

// Reads capturedAt and appName of each row.
void collectForgotten(Statement& statement, Forgotten& forgotten)
{
    while (statement.step()) {
        forgotten.add(statement.get<QDateTime>(0));
        forgotten.appNames.insert(statement.get<QString>(1));
    }
}

enum class Reach { anyApp, theirApps };

// Marks a day whose digest went for the digest scheduler to write again. An
// app whose older text goes hour by hour (its own retention window) keeps
// the mark waiting until none of its text is left on that day, so the digest
// is written once without it rather than once an hour.
void markForRewrite(Connection& writer, const QDateTime& start, const QDateTime& end, bool digestWent,
                    const std::optional<QString>& bundleID)
{
    if (!bundleID) {
        if (digestWent)
            writer.execute("INSERT OR IGNORE INTO digestRewrite (day) VALUES (?)", start);
        return;
    }
    const bool appLeft = writer.queryValue<bool>("SELECT EXISTS(SELECT 1 FROM capture WHERE bundleID = ? AND pinned = 0 "
                                                 "AND capturedAt >= ? AND capturedAt < ?)",
                                                 *bundleID, start, end)
                             .value_or(false);
    if (digestWent) {
        writer.execute("INSERT OR REPLACE INTO digestRewrite (day, waitsFor) VALUES (?, ?)", start,
                       appLeft ? std::optional<QString>(*bundleID) : std::nullopt);
    } else if (!appLeft) {
        writer.execute("UPDATE digestRewrite SET waitsFor = NULL WHERE day = ? AND waitsFor = ?", start, *bundleID);
    }
}

// Removes what was written from the forgotten captures. With `theirApps`
// (one app's text going, `bundleID`) blocks and skills go only when they
// name one of the apps; a digest of the day goes either way, since its text
// mixes them.
RetentionStore::Derived forgetDerived(Connection& writer, const Forgotten& forgotten, Reach reach,
                                      const std::optional<QString>& bundleID = std::nullopt)
{
    RetentionStore::Derived derived;
    if (!forgotten.first)
        return derived;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (const QDate& day : forgotten.days) {
        const QDateTime start = day.startOfDay(zone);
        derived.facts += writer.execute("DELETE FROM profileNote WHERE source = ?", HistoryStore::digestFactSource(day));
        const bool digestWent = writer.execute("DELETE FROM digest WHERE day = ?", start) > 0;
        if (digestWent)
            ++derived.digests;
        markForRewrite(writer, start, day.addDays(1).startOfDay(zone), digestWent, bundleID);
    }

    const auto spanning = [&](const char* table, const char* from, const char* to) {
        const std::string where = std::string("DELETE FROM ") + table + " WHERE " + from + " <= ? AND " + to + " >= ?";
        if (reach == Reach::anyApp)
            return std::int64_t(writer.prepareUncached(where).bindAll(*forgotten.last, *forgotten.first).run());
        std::int64_t removed = 0;
        for (const QString& name : forgotten.appNames) {
            if (name.isEmpty())
                continue;
            removed += writer.prepareUncached(where + " AND apps LIKE ? ESCAPE '\\'")
                           .bindAll(*forgotten.last, *forgotten.first, likeContainsPattern(name))
                           .run();
        }
        return removed;
    };
    derived.blocks = spanning("activityBlock", "start", "\"end\"");
    derived.skills = spanning("skill", "sourceStart", "sourceEnd");
    return derived;
}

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

std::int64_t RetentionStore::purgeApp(const QDateTime& cutoff, const QString& bundleID, Derived* derived)
{
    // Rows only: the frames stay in their segments until age retention removes those.
    return m_database.write([&](Connection& writer) -> std::int64_t {
        Statement doomed = writer.prepare("SELECT capturedAt, appName FROM capture WHERE capturedAt < ? AND bundleID = ? AND pinned = 0");
        doomed.bindAll(cutoff, bundleID);
        Forgotten forgotten;
        collectForgotten(doomed, forgotten);
        const std::int64_t rows =
            writer.execute("DELETE FROM capture WHERE capturedAt < ? AND bundleID = ? AND pinned = 0", cutoff, bundleID);
        const Derived removed = forgetDerived(writer, forgotten, Reach::theirApps, bundleID);
        if (derived)
            *derived = removed;
        return rows;
    });
}

bool RetentionStore::deleteCapture(std::int64_t id, Derived* derived)
{
    return m_database.write([&](Connection& writer) {
        Statement doomed = writer.prepare("SELECT capturedAt, appName FROM capture WHERE id = ?");
        doomed.bindAll(id);
        Forgotten forgotten;
        collectForgotten(doomed, forgotten);
        const bool removed = writer.execute("DELETE FROM capture WHERE id = ?", id) > 0;
        const Derived written = forgetDerived(writer, forgotten, Reach::anyApp);
        if (derived)
            *derived = written;
        return removed;
    });
}

std::pair<RetentionStore::DeletionResult, QStringList> RetentionStore::deleteRange(const QDateTime& start, const QDateTime& end)
{
    return m_database.write([&](Connection& writer) {
        // An open segment that started by the end overlaps too: it is the one being written.
        Statement overlapping = writer.prepare("SELECT * FROM segment WHERE startedAt <= ? AND (endedAt IS NULL OR endedAt >= ?)");
        overlapping.bindAll(end, start);
        const DoomedSegments segments = collectSegments(overlapping);

        // The range itself counts as forgotten even where it held no capture,
        // so a block or digest written for it goes too.
        Forgotten forgotten;
        forgotten.add(start);
        forgotten.add(end);
        Statement inRange = writer.prepare("SELECT capturedAt, appName FROM capture WHERE capturedAt >= ? AND capturedAt <= ?");
        inRange.bindAll(start, end);
        collectForgotten(inRange, forgotten);
        const std::string ids = segments.ids.empty() ? std::string() : detail::idList(segments.ids);
        if (!ids.empty()) {
            Statement inSegments = writer.prepareUncached("SELECT capturedAt, appName FROM capture WHERE segmentID IN (" + ids + ")");
            collectForgotten(inSegments, forgotten);
        }

        std::int64_t rows = writer.execute("DELETE FROM capture WHERE capturedAt >= ? AND capturedAt <= ?", start, end);
        writer.execute("DELETE FROM seenError WHERE lastSeenAt >= ? AND lastSeenAt <= ?", start, end);

        if (!ids.empty()) {
            // A segment file goes whole, so every moment whose frame it holds goes
            // with it, pinned or outside the range.
            rows += writer.prepareUncached("DELETE FROM capture WHERE segmentID IN (" + ids + ")").run();
            writer.prepareUncached("DELETE FROM segment WHERE id IN (" + ids + ")").run();
        }
        RetentionStore::DeletionResult result = resultFor(rows, segments);
        result.derived = forgetDerived(writer, forgotten, Reach::anyApp);
        return std::pair{result, segments.paths};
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
                                "DELETE FROM recording", "DELETE FROM seenError", "DELETE FROM commitment",
                                "DELETE FROM digestRewrite"}) {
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
